#!/usr/bin/env bash
# A render farm on a real one-node Slurm cluster on this machine: a 48-frame 1920x1080 job
# rendered in one process, then as a six-task array job through the installed array-job script,
# with one task cancelled midway and resubmitted and one failed by a hidden input frame and
# requeued once the frame is back. Every frame of the farm must be the same file, to the byte,
# as the one-process render, and nothing else may be left beside the frames.
#
#   tests/farm/cluster_test.sh [BUILD_DIR]       (as root; default BUILD_DIR: build)
#
# Installs slurmctld, slurmd, slurm-client and munge where missing. Slurm's daemons use their
# fixed ports (127.0.0.1:6817 and :6818), so this runs on its own, never beside another
# cluster. Every daemon it starts is stopped, by process id, however it ends. The last line
# says "N passed, M failed"; the exit status is 0 only when nothing failed.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd) || exit 2
frames=48
chunk=8
tasks=$((frames / chunk))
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
  # The newest first: slurmd, slurmctld, then munged. slurmctld saves its state before it
  # exits, which takes a few seconds; waiting on the id keeps the ports from staying taken.
  local index
  for ((index = ${#daemons[@]} - 1; index >= 0; index--)); do
    local pid=${daemons[index]}
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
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

[[ $EUID -eq 0 ]] || give_up "runs as root (it starts munged and a Slurm cluster)"
[[ -x "$build/cli/vekt-render" ]] || give_up "a built vekt-render in $build/cli"

missing=()
for program in slurmctld:slurmctld slurmd:slurmd sbatch:slurm-client munged:munge; do
  command -v "${program%%:*}" >/dev/null || missing+=("${program#*:}")
done
if ((${#missing[@]} > 0)); then
  echo "installing ${missing[*]}"
  if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"; } >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    give_up "installing ${missing[*]}"
  fi
fi

# The program and its job script, installed as a user would have them.
mkdir -p "$work/logs" "$work/state" "$work/spool" "$work/input" "$work/reference" "$work/farm"
cmake --install "$build" --component program --prefix "$work/prefix" >"$work/logs/install.log" ||
  give_up "installing the program"
export PATH="$work/prefix/bin:$PATH"
unset VEKT_RENDER
script="$work/prefix/share/vekt/slurm/vekt-render-array.sh"
[[ -x "$script" ]] || give_up "the installed job script $script"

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

memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.8) }' /proc/meminfo)
export SLURM_CONF="$work/slurm.conf"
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
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SchedulerParameters=sched_interval=1,bf_interval=1
MinJobAge=600
NodeName=localhost CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=render Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -f "$SLURM_CONF" >>"$work/logs/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N localhost -f "$SLURM_CONF" >>"$work/logs/slurmd.out" 2>&1 &
daemons+=($!)
node_idle() { [[ "$(sinfo -h -N -o %T 2>/dev/null)" == idle ]]; }
for _ in $(seq 300); do node_idle && break; sleep 0.1; done
node_idle || give_up "the node comes up idle"
pass "a one-node cluster on localhost"
# The listening sockets on Slurm's ports, from the kernel's tables (state 0A), in hex:
# 0100007F:1AA1 is 127.0.0.1:6817.
listening=$(awk '$4 == "0A" && $2 ~ /:1AA[12]$/ { print FILENAME, $2 }' /proc/net/tcp /proc/net/tcp6 |
  sort -u | tr '\n' ' ')
check "the daemons listen on the loopback address only ($listening)" \
  test "$listening" == "/proc/net/tcp 0100007F:1AA1 /proc/net/tcp 0100007F:1AA2 "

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
  local what=$1 limit=$2
  shift 2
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

# The chunk that fails: one of its input frames hidden until it is requeued.
failing=2
hidden=$((failing * chunk + 3))
hidden_file=$(printf '%s/input/in.%04d.exr' "$work" "$hidden")
mv "$hidden_file" "$work/hidden.exr"
# The chunk that is cancelled once its first frame exists.
cancelled=4

submit() {
  sbatch --parsable --array="$1" --output="$work/logs/task-%A_%a.log" "$script" \
    --frames "1-$frames" --chunk "$chunk" "${job[@]}" -o "$work/farm/out.####.exr"
}
started=$SECONDS
array=$(submit "0-$((tasks - 1))") || give_up "submitting the array job"
jobs_submitted+=("$array")
pass "an array job of $tasks tasks submitted ($array)"

first_of_cancelled=$(output_of $((cancelled * chunk + 1)))
if wait_for "the first frame of task $cancelled" 120 test -e "$first_of_cancelled"; then
  scancel "${array}_$cancelled"
  wait_for "task $cancelled to end" 60 job_gone "${array}_$cancelled"
  written=0
  for ((frame = cancelled * chunk + 1; frame <= (cancelled + 1) * chunk; frame++)); do
    [[ -e "$(output_of "$frame")" ]] && written=$((written + 1))
  done
  check "task $cancelled cancelled midway ($written of $chunk frames written)" \
    test "$(field "${array}_$cancelled" JobState)" == CANCELLED -a "$written" -lt "$chunk"
else
  fail "the first frame of task $cancelled appears"
fi

wait_for "task $failing to fail" 120 state_is "${array}_$failing" FAILED
check "task $failing fails on its hidden input frame $hidden (exit $(field "${array}_$failing" ExitCode))" \
  test "$(field "${array}_$failing" ExitCode)" == 1:0
check "the failed task names the missing frame" \
  grep -q "in.$(printf %04d "$hidden").exr" "$work/logs/task-${array}_$failing.log"

mv "$work/hidden.exr" "$hidden_file"
scontrol requeue "${array}_$failing" || fail "requeueing task $failing"
resubmitted=$(submit "$cancelled") || give_up "resubmitting task $cancelled"
jobs_submitted+=("$resubmitted")
pass "task $cancelled resubmitted ($resubmitted)"

wait_for "every task" 150 job_gone "$array" && wait_for "the resubmitted task" 150 job_gone "$resubmitted"
check "the requeued task $failing completes (restarts $(field "${array}_$failing" Restarts))" \
  test "$(field "${array}_$failing" JobState)" == COMPLETED -a "$(field "${array}_$failing" Restarts)" -ge 1
check "the resubmitted task $cancelled completes" state_is "${resubmitted}_$cancelled" COMPLETED
for ((task = 0; task < tasks; task++)); do
  ((task == cancelled || task == failing)) && continue
  check "task $task completes" state_is "${array}_$task" COMPLETED
done
echo "the farm's render took $((SECONDS - started)) s"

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
left=$(cd "$work/farm" && find . -mindepth 1 ! -regex '\./out\.[0-9][0-9][0-9][0-9]\.exr' | head)
check "nothing but the frames is left in the output folder${left:+: $left}" test -z "$left"
