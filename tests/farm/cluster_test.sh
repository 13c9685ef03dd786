#!/usr/bin/env bash
# A render farm on a real one-node Slurm cluster on this machine, with accounting (slurmdbd on
# a MariaDB of its own): a 48-frame 1920x1080 job rendered in one process, then as a stepped
# array job (--array=1-48:8) through the installed job script, the way an administrator runs
# it (CPUs per task, requeue on exit status 3, the node health check), while things go wrong:
# one task finds the node without OpenCL and is requeued by Slurm, one has its render killed
# with SIGKILL halfway and is requeued, keeping the frames it wrote, one is cancelled and
# resubmitted, one fails on a hidden input frame and is requeued once the frame is back.
# Every frame of the farm must be the same file, to the byte, as the one-process render,
# nothing else may be left beside the frames, and sacct must tell each task's story. Arrays
# that do not cover the job, the health check, another machine's partial file on the shared
# folder and a second job writing the same frames with other settings are tried too.
#
#   tests/farm/cluster_test.sh [BUILD_DIR]       (as root; default BUILD_DIR: build)
#
# Installs slurmctld, slurmd, slurmdbd, slurm-client, munge and MariaDB where missing, waiting
# for another apt-get or dpkg to finish first. Slurm's daemons use their fixed ports
# (127.0.0.1:6817, :6818 and :6819), so this runs on its own, never beside another cluster;
# MariaDB listens on a socket in the test's folder only. Every daemon it starts is stopped, by
# process id, however it ends. The last line says "N passed, M failed"; the exit status is 0
# only when nothing failed.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd) || exit 2
frames=48
step=8
passed=0
failed=0

pass() {
  passed=$((passed + 1))
  echo "PASS $*"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL $*"
}
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# A failure that leaves nothing further to test.
give_up() {
  fail "$*"
  exit 1
}

work=$(mktemp -d /tmp/vekt-cluster-test.XXXXXX)
steps_running() {
  local stepd exe
  stepd=$(readlink -f "$(command -v slurmstepd)") || return 1
  for exe in /proc/[0-9]*/exe; do
    [[ "$(readlink "$exe" 2>/dev/null)" == "$stepd" ]] && return 0
  done
  return 1
}
daemons=()
jobs_submitted=()
stop_daemon() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
finish() {
  local status=$?
  # Jobs still running would outlive the daemons in their step processes.
  if ((${#jobs_submitted[@]} > 0)); then
    scancel "${jobs_submitted[@]}" 2>/dev/null
    for _ in $(seq 100); do
      [[ -z "$(squeue -h -j "$(IFS=,; echo "${jobs_submitted[*]}")" 2>/dev/null)" ]] && break
      sleep 0.1
    done
  fi
  # Job steps' processes end on their own once their jobs have, a moment after squeue stops
  # listing them; slurmd must outlive them. (They are this cluster's: no other runs beside it.)
  for _ in $(seq 150); do steps_running || break; sleep 0.1; done
  # The newest first: slurmd, slurmctld, slurmdbd, MariaDB, then munged. slurmctld saves its
  # state before it exits, which takes a few seconds; waiting on the id keeps the ports from
  # staying taken.
  local index
  for ((index = ${#daemons[@]} - 1; index >= 0; index--)); do stop_daemon "${daemons[index]}"; done
  if ((failed > 0)) && [[ -d "$work/logs" ]]; then
    echo "--- the daemons' and tasks' logs"
    tail -n 30 "$work"/logs/* 2>/dev/null
  fi
  rm -rf "$work"
  echo "$passed passed, $failed failed"
  if ((status == 0 && failed > 0)); then status=1; fi
  exit "$status"
}
trap finish EXIT
trap 'fail "interrupted"; exit 130' INT
trap 'fail "interrupted"; exit 143' TERM HUP

[[ $EUID -eq 0 ]] || give_up "runs as root (it starts munged, MariaDB and a Slurm cluster)"
[[ -x "$build/cli/vekt-render" ]] || give_up "a built vekt-render in $build/cli"

# apt-get and dpkg run one at a time: wait (up to 5 minutes) for another to finish.
apt_waiting() {
  local tries
  for ((tries = 0; tries < 60; tries++)); do
    if apt-get -o DPkg::Lock::Timeout=300 "$@"; then return 0; fi
    # Only a held lock is worth waiting for.
    grep -q "Could not get lock\|Unable to acquire\|is another process using it" "$work/apt.log" ||
      return 1
    sleep 5
  done
  return 1
}
missing=()
for program in slurmctld:slurmctld slurmd:slurmd slurmdbd:slurmdbd sbatch:slurm-client \
  munged:munge mariadbd:mariadb-server; do
  command -v "${program%%:*}" >/dev/null || missing+=("${program#*:}")
done
[[ -e /usr/lib/x86_64-linux-gnu/slurm-wlm/accounting_storage_mysql.so ||
  -n "$(find /usr/lib -name accounting_storage_mysql.so -print -quit 2>/dev/null)" ]] ||
  missing+=(slurm-wlm-mysql-plugin)
if ((${#missing[@]} > 0)); then
  echo "installing ${missing[*]}"
  mkdir -p "$work"
  if ! { apt_waiting update -qq && DEBIAN_FRONTEND=noninteractive apt_waiting install -y -qq \
    --no-install-recommends "${missing[@]}"; } >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    give_up "installing ${missing[*]}"
  fi
fi

# The program and its job scripts, installed as a user would have them.
mkdir -p "$work/logs" "$work/state" "$work/spool" "$work/input" "$work/reference" "$work/farm" \
  "$work/small"
cmake --install "$build" --component program --prefix "$work/prefix" >"$work/logs/install.log" ||
  give_up "installing the program"
export PATH="$work/prefix/bin:$PATH"
unset VEKT_RENDER
script="$work/prefix/share/vekt/slurm/vekt-render-array.sh"
node_check="$work/prefix/share/vekt/slurm/vekt-node-check.sh"
[[ -x "$script" ]] || give_up "the installed job script $script"
[[ -x "$node_check" ]] || give_up "the installed health check $node_check"

# The node's faults, as the tasks and the health check see them: no OpenCL runtime while
# $work/no-opencl exists (the administrator mends it by removing it), or for the first run
# of task N while $work/no-opencl.N does. exec keeps the process id: the render is the task's,
# written down for the test to kill.
node_render="$work/vekt-render-on-the-node"
cat >"$node_render" <<EOF
#!/bin/sh
if [ -e "$work/no-opencl" ]; then export OCL_ICD_VENDORS=/nonexistent; fi
if [ -n "\${SLURM_ARRAY_TASK_ID:-}" ] && [ -e "$work/no-opencl.\$SLURM_ARRAY_TASK_ID" ]; then
  rm -f "$work/no-opencl.\$SLURM_ARRAY_TASK_ID"
  export OCL_ICD_VENDORS=/nonexistent
fi
[ -n "\${SLURM_ARRAY_TASK_ID:-}" ] && echo \$\$ >"$work/render.\$SLURM_ARRAY_TASK_ID"
exec "$work/prefix/bin/vekt-render" "\$@"
EOF
# The health check as slurm.conf runs it, with this node's name and program.
health_check="$work/health-check"
cat >"$health_check" <<EOF
#!/bin/sh
export VEKT_RENDER="$node_render" SLURMD_NODENAME=localhost
exec "$node_check"
EOF
chmod +x "$node_render" "$health_check"

# munged, unless one already answers on the usual socket.
if ! { munge -n | unmunge; } >/dev/null 2>&1; then
  install -d -o munge -g munge -m 0755 /run/munge
  [[ -s /etc/munge/munge.key ]] || give_up "munge's key /etc/munge/munge.key"
  setpriv --reuid=munge --regid=munge --init-groups munged --foreground \
    >"$work/logs/munged.log" 2>&1 &
  daemons+=($!)
  for _ in $(seq 50); do { munge -n | unmunge; } >/dev/null 2>&1 && break; sleep 0.1; done
fi
check "munge credentials" bash -c 'munge -n | unmunge >/dev/null 2>&1'

# MariaDB for slurmdbd, on a socket of the test's folder only (no network), root by the
# socket's credentials.
mariadb-install-db --no-defaults --user=root --datadir="$work/db" --skip-test-db \
  --auth-root-authentication-method=socket >"$work/logs/mariadb-install.log" 2>&1 ||
  give_up "making MariaDB's data folder"
export MYSQL_UNIX_PORT="$work/mysql.sock"
mariadbd --no-defaults --user=root --datadir="$work/db" --socket="$MYSQL_UNIX_PORT" \
  --skip-networking --pid-file="$work/mysql.pid" --innodb-buffer-pool-size=32M \
  --log-error="$work/logs/mariadb.log" >>"$work/logs/mariadb.out" 2>&1 &
daemons+=($!)
for _ in $(seq 100); do [[ -S "$MYSQL_UNIX_PORT" ]] && break; sleep 0.1; done
[[ -S "$MYSQL_UNIX_PORT" ]] || give_up "MariaDB answers on $MYSQL_UNIX_PORT"

memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.8) }' /proc/meminfo)
export SLURM_CONF="$work/slurm.conf"
# slurmdbd reads slurmdbd.conf beside slurm.conf, which must be its user's alone.
install -m 0600 /dev/null "$work/slurmdbd.conf"
cat >"$work/slurmdbd.conf" <<EOF
AuthType=auth/munge
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=6819
SlurmUser=root
StorageType=accounting_storage/mysql
StorageHost=localhost
StorageUser=root
StorageLoc=vekt_test_accounting
LogFile=$work/logs/slurmdbd.log
PidFile=$work/slurmdbd.pid
EOF
cat >"$SLURM_CONF" <<EOF
ClusterName=vekt-test
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
SlurmctldPort=6817
SlurmdPort=6818
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=cred_expire=5
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/logs/slurmctld.log
SlurmdLogFile=$work/logs/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=localhost
AccountingStoragePort=6819
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SchedulerParameters=sched_interval=1,bf_interval=1
MinJobAge=600
# What an administrator of vekt-render sets: a task whose machine cannot render (exit 3) is
# run again, and a node that cannot render is drained.
RequeueExit=3
HealthCheckProgram=$health_check
HealthCheckInterval=3600
NodeName=localhost CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=render Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

slurmdbd -D >>"$work/logs/slurmdbd.out" 2>&1 &
daemons+=($!)
for _ in $(seq 200); do sacctmgr -n list cluster >/dev/null 2>&1 && break; sleep 0.1; done
sacctmgr -i add cluster vekt-test >"$work/logs/sacctmgr.log" 2>&1 &&
  sacctmgr -i add account vekt Cluster=vekt-test >>"$work/logs/sacctmgr.log" 2>&1 &&
  sacctmgr -i add user root Account=vekt Cluster=vekt-test >>"$work/logs/sacctmgr.log" 2>&1 ||
  give_up "slurmdbd takes the cluster, an account and its user"
pass "slurmdbd keeps the accounts, in MariaDB"

slurmctld -D -f "$SLURM_CONF" >>"$work/logs/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N localhost -f "$SLURM_CONF" >>"$work/logs/slurmd.out" 2>&1 &
daemons+=($!)
node_state() { sinfo -h -N -o %T 2>/dev/null; }
node_idle() { [[ "$(node_state)" == idle ]]; }
for _ in $(seq 300); do node_idle && break; sleep 0.1; done
node_idle || give_up "the node comes up idle"
pass "a one-node cluster on localhost"
# The listening sockets on Slurm's ports, from the kernel's tables (state 0A), in hex:
# 0100007F:1AA1 is 127.0.0.1:6817.
listening=$(awk '$4 == "0A" && $2 ~ /:1AA[123]$/ { print FILENAME, $2 }' /proc/net/tcp /proc/net/tcp6 |
  sort -u | tr '\n' ' ')
# slurmdbd (22.05) cannot be bound to one address: it listens on every one, and answers only
# munge-signed requests.
check "slurmctld and slurmd listen on the loopback address only ($listening)" \
  test "$listening" == "/proc/net/tcp 00000000:1AA3 /proc/net/tcp 0100007F:1AA1 /proc/net/tcp 0100007F:1AA2 "

# The health check: a node that cannot render is drained, with the reason; mended, resumed.
touch "$work/no-opencl"
"$health_check" >"$work/logs/health-check.log" 2>&1
check_status=$?
reason=$(sinfo -h -N -o %E 2>/dev/null)
check "the health check drains a node without OpenCL (status $check_status, $(node_state): $reason)" \
  test "$check_status" -eq 3 -a "$(node_state)" == drained -a "${reason#*no OpenCL device}" != "$reason"
rm "$work/no-opencl"
"$health_check" >>"$work/logs/health-check.log" 2>&1
check_status=$?
scontrol update NodeName=localhost State=RESUME
for _ in $(seq 50); do node_idle && break; sleep 0.1; done
check "the health check passes once the node is mended (status $check_status), and it is resumed" \
  test "$check_status" -eq 0 -a "$(node_state)" == idle

# The input: a 48-frame 1920x1080 sequence; the job: keyframed, so that every frame differs.
plugins="$build/plugins"
vekt-render render TestPattern --size 1920x1080 --depth half --frames 1-$frames \
  --set "Type=SMPTE Bars (NTSC)" -o "$work/input/in.####.exr" --plugin-path "$plugins" -q \
  >"$work/logs/input.log" 2>&1 || give_up "rendering the input sequence"
job=(Mirror -i "$work/input/in.####.exr" --set "Angle@1=0" --set "Angle@$frames=90"
  --set "Center=0.4,0.5" --plugin-path "$plugins")

started=$SECONDS
vekt-render render "${job[@]}" -o "$work/reference/out.####.exr" >"$work/logs/reference.log" 2>&1 ||
  give_up "the one-process render"
pass "the one-process render of $frames frames ($((SECONDS - started)) s)"

# Only the job's own state words: "scontrol show job" lists a finished job for MinJobAge.
field() { scontrol show job "$1" 2>/dev/null | tr ' ' '\n' | sed -n "s/^$2=//p" | head -n 1; }
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
  return 0
}
job_gone() { [[ -z "$(squeue -h -j "$1" 2>/dev/null)" ]]; }
state_is() { [[ "$(field "$1" JobState)" == "$2" ]]; }
output_of() { printf '%s/farm/out.%04d.exr' "$work" "$1"; }
# Every run of each task of a job as sacct keeps it: "TASK STATE EXIT" lines, runs in order.
runs_of() {
  sacct -n -X -D -P -j "$1" --format=JobID,State,ExitCode 2>/dev/null |
    sed -n 's/^[0-9]*_\([0-9]*\)|\([A-Z_]*\)[^|]*|\(.*\)$/\1 \2 \3/p'
}
# The runs of one task, "STATE EXIT,STATE EXIT".
task_runs() { runs_of "$1" | awk -v task="$2" '$1 == task { printf "%s%s %s", sep, $2, $3; sep = "," }'; }
# sacct hears of the last run of a job a moment after it ends.
sacct_says() { [[ "$(task_runs "$1" "$2")" == "$3" ]]; }
check_runs() {
  local what=$1 job=$2 task=$3 expected=$4
  wait_for 30 sacct_says "$job" "$task" "$expected"
  check "$what: sacct says $(task_runs "$job" "$task")" sacct_says "$job" "$task" "$expected"
}

# One CPU a task, so that a chunk takes long enough to be killed or cancelled midway.
cpus=1
# A job of tiny frames into a folder of its own.
small_job() {
  mkdir -p "$work/small/$1"
  sbatch --parsable "--array=$2" --cpus-per-task=1 --output="$work/logs/small-%A_%a.log" "$script" \
    "${@:3}" TestPattern --size 16x16 -o "$work/small/$1/bars.####.png" --plugin-path "$plugins" -q
}

# Arrays that do not cover the job fail every task, naming what is left out; a task beyond
# the job fails unless the array is larger by design.
short=$(small_job short 0-4 --frames 1-48 --chunk 8) || give_up "submitting a short array"
jobs_submitted+=("$short")
larger=$(small_job larger 0-6 --frames 1-48 --chunk 8) || give_up "submitting a larger array"
jobs_submitted+=("$larger")
spare=$(small_job spare 0-6 --frames 1-48 --chunk 8 --spare-tasks) || give_up "submitting spare tasks"
jobs_submitted+=("$spare")
wait_for 120 job_gone "$short" && wait_for 120 job_gone "$larger" && wait_for 120 job_gone "$spare"
check_runs "a task of an array short of the chunks fails" "$short" 0 "FAILED 2:0"
check "it names the chunk no task renders" \
  grep -q "leaves out task(s) 5" "$work/logs/small-${short}_0.log"
check "the short array renders nothing" test -z "$(ls -A "$work/small/short")"
check_runs "a task beyond the job fails" "$larger" 6 "FAILED 2:0"
check "it says it has no frames" grep -q "task 6 has no frames" "$work/logs/small-${larger}_6.log"
check_runs "the others complete" "$larger" 5 "COMPLETED 0:0"
check_runs "a spare task completes" "$spare" 6 "COMPLETED 0:0"
rm -rf "$work/small"

# The tasks of the main job, by their ids (first frames): one finds the node without OpenCL,
# one is killed with SIGKILL, one cancelled, one fails on a hidden input frame.
no_opencl=9
killed=17
cancelled=33
failing=41
hidden=$((failing + 3))
hidden_file=$(printf '%s/input/in.%04d.exr' "$work" "$hidden")
mv "$hidden_file" "$work/hidden.exr"
touch "$work/no-opencl.$no_opencl"
# Another machine's partial file of a frame of the job, on the shared folder: its writer may
# be alive, so it is left alone.
elsewhere=$(printf '%s/farm/.out.%04d.exr.render-node-7~0123abcd.4242-0.vekt-partial' "$work" 2)
echo "half a frame" >"$elsewhere"

submit() {
  sbatch --parsable "--array=$1" "--cpus-per-task=$cpus" --output="$work/logs/task-%A_%a.log" \
    --export="ALL,VEKT_RENDER=$node_render" "$script" --frames "1-$frames" "${@:2}" "${job[@]}" \
    -o "$work/farm/out.####.exr"
}
started=$SECONDS
array=$(submit "1-$frames:$step") || give_up "submitting the array job"
jobs_submitted+=("$array")
pass "a stepped array job (--array=1-$frames:$step) submitted ($array)"

frames_written() {
  local count=0 frame
  for ((frame = $1; frame < $1 + step; frame++)); do
    [[ -e "$(output_of "$frame")" ]] && count=$((count + 1))
  done
  echo "$count"
}

# Both at once, as soon as each task's first frame is on disk: a chunk takes about a second.
pid=''
cancel_sent=false
deadline=$((SECONDS + 120))
while [[ -z "$pid" ]] || ! $cancel_sent; do
  if [[ -z "$pid" && -e "$(output_of "$killed")" ]]; then
    pid=$(cat "$work/render.$killed")
    [[ "$pid" =~ ^[0-9]+$ ]] && kill -KILL "$pid"
  fi
  if ! $cancel_sent && [[ -e "$(output_of "$cancelled")" ]]; then
    scancel "${array}_$cancelled"
    cancel_sent=true
  fi
  ((SECONDS < deadline)) || break
  sleep 0.01
done

if [[ -n "$pid" ]]; then
  wait_for 60 job_gone "${array}_$killed"
  kept=$(frames_written "$killed")
  check "task $killed's render (process $pid) killed with SIGKILL midway ($kept of $step frames written)" \
    test "$kept" -lt "$step"
  # What the kill left: a partial file of the frame being written, named with this machine
  # (its host and boot id, as vekt-render names them) and the process's id.
  machine="$(hostname | cut -d. -f1 | tr -c 'A-Za-z0-9_\n-' _ | cut -c1-32)~$(
    tr -dc 0-9a-f </proc/sys/kernel/random/boot_id | cut -c1-8)"
  partials=("$work"/farm/.out.*."$machine.$pid"-*.vekt-partial)
  if [[ ! -e "${partials[0]}" ]]; then
    # The kill came between two frames: put one where it would have been.
    partials=("$(printf '%s/farm/.out.%04d.exr.%s.%s-0.vekt-partial' "$work" \
      $((killed + kept)) "$machine" "$pid")")
    echo "half a frame" >"${partials[0]}"
  fi
  scontrol requeue "${array}_$killed" || fail "requeueing task $killed"
else
  fail "the first frame of task $killed appears"
fi

if $cancel_sent; then
  wait_for 60 job_gone "${array}_$cancelled"
  written=$(frames_written "$cancelled")
  check "task $cancelled cancelled midway ($written of $step frames written)" \
    test "$(field "${array}_$cancelled" JobState)" == CANCELLED -a "$written" -lt "$step"
else
  fail "the first frame of task $cancelled appears"
fi

wait_for 120 state_is "${array}_$failing" FAILED
check "task $failing fails on its hidden input frame $hidden (exit $(field "${array}_$failing" ExitCode))" \
  test "$(field "${array}_$failing" ExitCode)" == 1:0
check "the failed task names the missing frame" \
  grep -q "in.$(printf %04d "$hidden").exr" "$work/logs/task-${array}_$failing.log"
mv "$work/hidden.exr" "$hidden_file"
scontrol requeue "${array}_$failing" || fail "requeueing task $failing"
resubmitted=$(submit "$cancelled" --step "$step" --resubmit) || give_up "resubmitting task $cancelled"
jobs_submitted+=("$resubmitted")
pass "task $cancelled resubmitted ($resubmitted)"

wait_for 240 job_gone "$array" && wait_for 150 job_gone "$resubmitted"
echo "the farm's render took $((SECONDS - started)) s"

log_of() { cat "$work/logs/task-${array}_$1.log"; }
check_runs "task $no_opencl, on a node without OpenCL, exits 3 and Slurm runs it again" \
  "$array" "$no_opencl" "REQUEUED 3:0,COMPLETED 0:0"
check "task $no_opencl's log says the machine cannot render" \
  grep -q "needs an OpenCL device, and this machine has none" "$work/logs/task-${array}_$no_opencl.log"
check_runs "task $killed, killed, then requeued" "$array" "$killed" "REQUEUED 0:9,COMPLETED 0:0"
check "the requeued task keeps the $kept frames the killed render wrote whole" \
  grep -q "Kept $kept frames\? already whole" "$work/logs/task-${array}_$killed.log"
check "the requeued task removes the killed render's partial file, and says so" \
  bash -c "[[ ! -e '${partials[0]}' ]] && grep -qF 'Removed ${partials[0]}, a partial file left by process $pid on this machine, which has ended' '$work/logs/task-${array}_$killed.log'"
check_runs "task $cancelled is cancelled" "$array" "$cancelled" "CANCELLED 0:0"
check_runs "the resubmitted task $cancelled completes" "$resubmitted" "$cancelled" "COMPLETED 0:0"
check_runs "task $failing fails, then, requeued, completes" "$array" "$failing" "REQUEUED 1:0,COMPLETED 0:0"
for task in 1 25; do
  check_runs "task $task completes" "$array" "$task" "COMPLETED 0:0"
done
check "each task renders with the CPUs it asked for" \
  grep -q ", $cpus threads\? renders frames 1-8$" "$work/logs/task-${array}_1.log"
check "the logs tell the time of each frame written" \
  grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12}[+-][0-9]{4} frame 25 written in ' \
  "$work/logs/task-${array}_25.log"

# A second job writing the same frames with another setting is refused, naming both.
other_job=("${job[@]}")
other_job[${#other_job[@]} - 3]="Center=0.6,0.5"
other=$(sbatch --parsable --array=1-$frames:$frames --output="$work/logs/other-%A_%a.log" "$script" \
  --frames "1-$frames" "${other_job[@]}" -o "$work/farm/out.####.exr") ||
  give_up "submitting a second job"
jobs_submitted+=("$other")
wait_for 120 job_gone "$other"
check_runs "a second job writing the same frames with other settings fails" "$other" 1 "FAILED 2:0"
check "it names both renders' settings" grep -q \
  "that one has set Center=0.4,0.5; this one has set Center=0.6,0.5" \
  "$work/logs/other-${other}_1.log"

same=0
for ((frame = 1; frame <= frames; frame++)); do
  name=$(printf 'out.%04d.exr' "$frame")
  if cmp -s "$work/reference/$name" "$work/farm/$name"; then
    same=$((same + 1))
  else
    echo "  $name differs from the one-process render, or is missing"
  fi
done
check "every frame of the farm is the one-process render's, byte for byte ($same of $frames)" \
  test "$same" -eq "$frames"
check "another machine's partial file on the shared folder is left alone" test -e "$elsewhere"
rm -f "$elsewhere"
check "the job's manifest records every frame" \
  grep -qx "frames: 1-$frames" "$work/farm/out.####.exr.vekt-manifest"
left=$(cd "$work/farm" && find . -mindepth 1 ! -regex '\./out\.[0-9][0-9][0-9][0-9]\.exr' \
  ! -name 'out.####.exr.vekt-manifest' | head)
check "nothing but the frames and their manifest is left in the output folder${left:+: $left}" \
  test -z "$left"
