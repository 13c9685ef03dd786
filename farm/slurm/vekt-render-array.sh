#!/usr/bin/env bash
# A Slurm array job of vekt-render: each task renders its own chunk of the job's frames.
#
#   sbatch --array=0-5 --cpus-per-task=4 vekt-render-array.sh --frames 1-48 --chunk 8 \
#       Mirror -i shot.####.exr -o out.####.exr --set Angle=30
#   sbatch --array=1-48:8 --cpus-per-task=4 vekt-render-array.sh --frames 1-48 \
#       Mirror -i shot.####.exr -o out.####.exr --set Angle=30
#
# --frames is the whole job's range. With --chunk, the task ids are chunk numbers: task N
# renders the N-th chunk of that many frames, counted from 0. Without it, the task ids are
# frame numbers and the array's step is the chunk: task F renders frames F to F+STEP-1 (a
# stepped array, --array=1-48:8; one frame a task without a step). --step gives that chunk
# when the array's own step is not it, as when one task is resubmitted (--array=33 --step 8). Either way the task runs
# `vekt-render render ARGUMENTS... --frames A-B`; the rest of the arguments are those of
# `vekt-render render` (a leading "render" may be given), passed on as they are.
#
# Every task checks that the array covers every frame of the job, and fails, naming the
# frames and tasks left out, when it does not; --resubmit leaves that check out for an array
# that redoes some chunks only (sbatch --array=4 ... --resubmit). A task with no frames (an
# array larger than the job) fails too, unless --spare-tasks says the array is larger by
# design (one array size for jobs of different lengths); such a task then ends at once, 0.
#
# The render records the job in a manifest beside its frames (--manifest: a second job writing
# the same names with other settings fails, exit 2, unless its arguments give --replace). It
# gets --threads from the task's CPUs (sbatch --cpus-per-task), and, when Slurm
# runs the task again (a requeue: SLURM_RESTART_COUNT above 0), --skip-existing, so that the
# frames a killed or failed run wrote whole are kept. The task's exit status is the
# render's: 1 bad input or a failed render, 2 bad usage (this script's too), 3 this machine
# cannot render (RequeueExit=3 in slurm.conf sends the task to be run again). vekt-render
# is $VEKT_RENDER if set, else the one on the PATH of the job (sbatch passes on the
# submitting shell's environment).
#
#SBATCH --job-name=vekt-render
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail

usage_error() {
  echo "vekt-render-array: $*" >&2
  echo "usage: sbatch --array=0-N vekt-render-array.sh --frames FIRST-LAST --chunk FRAMES" \
    "[--resubmit] [--spare-tasks] PLUGIN [vekt-render render options...]" >&2
  echo "   or: sbatch --array=FIRST-LAST:FRAMES vekt-render-array.sh --frames FIRST-LAST [--step FRAMES]" \
    "[--resubmit] [--spare-tasks] PLUGIN [vekt-render render options...]" >&2
  exit 2
}

range=''
chunk=''
step_given=''
resubmit=false
spare_tasks=false
while (($# > 0)); do
  case "$1" in
    --frames) (($# >= 2)) || usage_error "--frames needs FIRST-LAST"; range="$2"; shift 2 ;;
    --frames=*) range="${1#--frames=}"; shift ;;
    --chunk) (($# >= 2)) || usage_error "--chunk needs a number of frames"; chunk="$2"; shift 2 ;;
    --chunk=*) chunk="${1#--chunk=}"; shift ;;
    --step) (($# >= 2)) || usage_error "--step needs a number of frames"; step_given="$2"; shift 2 ;;
    --step=*) step_given="${1#--step=}"; shift ;;
    --resubmit) resubmit=true; shift ;;
    --spare-tasks) spare_tasks=true; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# > 0)) && [[ "$1" == render ]]; then shift; fi
(($# > 0)) || usage_error "no vekt-render arguments: give the plug-in and its options"
threads_given=false
skip_given=false
manifest_given=false
for argument in "$@"; do
  case "$argument" in
    --frames | --frames=*) usage_error "give the job's --frames before the render's arguments" ;;
    --threads | --threads=*) threads_given=true ;;
    --skip-existing) skip_given=true ;;
    --manifest) manifest_given=true ;;
  esac
done

# Only text these patterns have checked reaches the shell's arithmetic, in base 10 (a leading
# zero does not make it octal).
decimal() {
  if [[ "$1" == -* ]]; then echo $((-10#${1#-})); else echo $((10#$1)); fi
}
# A count Slurm gives in the environment, or the default when it gives none.
slurm_count() {
  local value="${!1:-}"
  if [[ -z "$value" ]]; then echo "$2"; return; fi
  [[ "$value" =~ ^[0-9]{1,9}$ ]] || usage_error "$1 '$value' is not a number"
  echo $((10#$value))
}
[[ "$range" =~ ^(-?[0-9]{1,9})-(-?[0-9]{1,9})$ ]] ||
  usage_error "--frames '$range': give the job's FIRST-LAST, such as 1-48"
first=$(decimal "${BASH_REMATCH[1]}")
last=$(decimal "${BASH_REMATCH[2]}")
((last >= first)) || usage_error "--frames '$range': the last frame comes before the first"
frames=$((last - first + 1))
by_chunk=false
if [[ -n "$chunk" ]]; then
  if ! [[ "$chunk" =~ ^[0-9]{1,9}$ ]] || ((10#$chunk == 0)); then
    usage_error "--chunk '$chunk': give the number of frames each task renders, such as 8"
  fi
  chunk=$((10#$chunk))
  by_chunk=true
fi

task="${SLURM_ARRAY_TASK_ID:-}"
if ! [[ "$task" =~ ^[0-9]{1,9}$ ]]; then
  if $by_chunk; then
    usage_error "not an array task: submit with sbatch --array=0-$(((frames - 1) / chunk))"
  fi
  usage_error "not an array task: submit with sbatch --array=$first-$last:8 (8 frames a task)"
fi
task=$((10#$task))
# The array as Slurm describes it; a task of an older Slurm that tells none checks nothing.
step=$(slurm_count SLURM_ARRAY_TASK_STEP 1)
((step > 0)) || step=1
lowest=$(slurm_count SLURM_ARRAY_TASK_MIN "$task")
highest=$(slurm_count SLURM_ARRAY_TASK_MAX "$task")
count=$(slurm_count SLURM_ARRAY_TASK_COUNT 1)
described=false
[[ -n "${SLURM_ARRAY_TASK_MIN:-}" && -n "${SLURM_ARRAY_TASK_MAX:-}" ]] && described=true

if [[ -n "$step_given" ]]; then
  if ! [[ "$step_given" =~ ^[0-9]{1,9}$ ]] || ((10#$step_given == 0)); then
    usage_error "--step '$step_given': give the number of frames each task renders, such as 8"
  fi
  $by_chunk && usage_error "give either --chunk (task ids are chunk numbers) or --step" \
    "(task ids are first frames), not both"
  step_given=$((10#$step_given))
  if ((count > 1 && step != step_given)); then
    usage_error "--step $step_given, but the array's step is $step: submit with" \
      "--array=$first-$last:$step_given"
  fi
  step=$step_given
fi

# "5", "5-7"
span() { if (($1 == $2)); then echo "$1"; else echo "$1-$2"; fi; }

if $by_chunk; then
  chunks=$(((frames - 1) / chunk + 1))
  if ((step > 1)); then
    usage_error "--array with a step of $step gives tasks $lowest, $((lowest + step)), ...," \
      "but with --chunk the task ids are chunk numbers: submit with --array=0-$((chunks - 1))" \
      "--frames $first-$last --chunk $chunk, or with --array=$first-$last:$chunk" \
      "--frames $first-$last and no --chunk"
  fi
  if $described && ! $resubmit; then
    missing=()
    ((lowest > 0)) && missing+=("$(span 0 $((lowest - 1)))")
    ((highest < chunks - 1)) && missing+=("$(span $((highest + 1)) $((chunks - 1)))")
    if ((count < highest - lowest + 1)); then
      missing+=("some of $(span "$lowest" "$highest") (the array has $count tasks)")
    fi
    if ((${#missing[@]} > 0)); then
      echo "vekt-render-array: the job's $frames frames make $chunks chunks of $chunk," \
        "tasks 0-$((chunks - 1)), but the array leaves out task(s) ${missing[*]}: their frames" \
        "would be rendered by no task. Submit with --array=0-$((chunks - 1)), or give" \
        "--resubmit to redo some chunks only" >&2
      exit 2
    fi
  fi
  if ((task >= chunks)); then
    message="task $task has no frames: the job's $frames frames make $chunks chunks of $chunk"
    if $spare_tasks; then
      echo "vekt-render-array: $message (a spare task, as --spare-tasks allows)" >&2
      exit 0
    fi
    usage_error "$message; submit with --array=0-$((chunks - 1)), or give --spare-tasks" \
      "when the array is larger by design"
  fi
  from=$((first + task * chunk))
  to=$((from + chunk - 1 < last ? from + chunk - 1 : last))
  what="chunk $task of $chunks"
else
  # Task ids are frame numbers, each the first of a chunk of the array's step.
  if $described && ! $resubmit; then
    missing=()
    covered_to=$((highest + step - 1))
    ((lowest > first)) && missing+=("$(span "$first" $((lowest - 1 < last ? lowest - 1 : last)))")
    ((covered_to < last)) && missing+=("$(span $((covered_to + 1 > first ? covered_to + 1 : first)) "$last")")
    if ((count < (highest - lowest) / step + 1)); then
      missing+=("some of $(span "$lowest" "$covered_to") (the array has $count tasks)")
    fi
    if ((${#missing[@]} > 0)); then
      echo "vekt-render-array: the array (tasks $lowest-$highest, a step of $step) leaves" \
        "frame(s) ${missing[*]} of the job's $first-$last to no task. Submit with" \
        "--array=$first-$last:$step, or give --resubmit to redo some chunks only" >&2
      exit 2
    fi
  fi
  from=$((task > first ? task : first))
  to=$((task + step - 1 < last ? task + step - 1 : last))
  if ((from > to)); then
    message="task $task has no frames: the job's frames are $first-$last"
    if $spare_tasks; then
      echo "vekt-render-array: $message (a spare task, as --spare-tasks allows)" >&2
      exit 0
    fi
    usage_error "$message; submit with --array=$first-$last:$step, or give --spare-tasks" \
      "when the array is larger by design"
  fi
  what="task $task (a step of $step)"
fi

# The job's run recorded beside its frames: another job writing the same names with other
# settings is refused (unless the render's arguments give --replace).
options=(--frames "$from-$to")
$manifest_given || options+=(--manifest)
if ! $threads_given && [[ -n "${SLURM_CPUS_PER_TASK:-}" ]]; then
  cpus=$(slurm_count SLURM_CPUS_PER_TASK 1)
  # vekt-render takes 1 to 256 workers.
  ((cpus < 1)) && cpus=1
  ((cpus > 256)) && cpus=256
  options+=(--threads "$cpus")
  what="$what, $cpus thread$( ((cpus == 1)) || echo s)"
fi
restarts=$(slurm_count SLURM_RESTART_COUNT 0)
if ((restarts > 0)) && ! $skip_given; then
  options+=(--skip-existing)
  what="$what, run $((restarts + 1)), keeping the frames already whole"
fi

echo "vekt-render-array: $what renders frames $from-$to" >&2
exec "${VEKT_RENDER:-vekt-render}" render "$@" "${options[@]}"
