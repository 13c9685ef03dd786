#!/usr/bin/env bash
# A Slurm array job of vekt-render: each task renders its own chunk of the job's frames.
#
#   sbatch --array=0-5 vekt-render-array.sh --frames 1-48 --chunk 8 \
#       Mirror -i shot.####.exr -o out.####.exr --set Angle=30
#
# --frames is the whole job's range and --chunk the frames a task renders; task N renders the
# N-th chunk, counted from 0, with `vekt-render render ARGUMENTS... --frames A-B`. The rest of
# the arguments are those of `vekt-render render` (a leading "render" may be given), passed on
# as they are. The task's exit status is the render's, so that Slurm's retries and requeues
# (scontrol requeue) redo exactly the chunk that failed. vekt-render is $VEKT_RENDER if set,
# else the one on the PATH of the job (sbatch passes on the submitting shell's environment).
#
#SBATCH --job-name=vekt-render
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail

usage_error() {
  echo "vekt-render-array: $*" >&2
  echo "usage: sbatch --array=0-N vekt-render-array.sh --frames FIRST-LAST --chunk FRAMES" \
    "PLUGIN [vekt-render render options...]" >&2
  exit 2
}

range=''
chunk=''
while (($# > 0)); do
  case "$1" in
    --frames) (($# >= 2)) || usage_error "--frames needs FIRST-LAST"; range="$2"; shift 2 ;;
    --frames=*) range="${1#--frames=}"; shift ;;
    --chunk) (($# >= 2)) || usage_error "--chunk needs a number of frames"; chunk="$2"; shift 2 ;;
    --chunk=*) chunk="${1#--chunk=}"; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# > 0)) && [[ "$1" == render ]]; then shift; fi
(($# > 0)) || usage_error "no vekt-render arguments: give the plug-in and its options"
for argument in "$@"; do
  case "$argument" in
    --frames | --frames=*) usage_error "give the job's --frames before the render's arguments" ;;
  esac
done

# Only text these patterns have checked reaches the shell's arithmetic, in base 10 (a leading
# zero does not make it octal).
decimal() {
  if [[ "$1" == -* ]]; then echo $((-10#${1#-})); else echo $((10#$1)); fi
}
[[ "$range" =~ ^(-?[0-9]{1,9})-(-?[0-9]{1,9})$ ]] ||
  usage_error "--frames '$range': give the job's FIRST-LAST, such as 1-48"
first=$(decimal "${BASH_REMATCH[1]}")
last=$(decimal "${BASH_REMATCH[2]}")
((last >= first)) || usage_error "--frames '$range': the last frame comes before the first"
if ! [[ "$chunk" =~ ^[0-9]{1,9}$ ]] || ((10#$chunk == 0)); then
  usage_error "--chunk '$chunk': give the number of frames each task renders, such as 8"
fi
chunk=$((10#$chunk))
chunks=$(((last - first) / chunk + 1))

task="${SLURM_ARRAY_TASK_ID:-}"
[[ "$task" =~ ^[0-9]{1,9}$ ]] ||
  usage_error "not an array task: submit with sbatch --array=0-$((chunks - 1))"
task=$((10#$task))
if ((task >= chunks)); then
  echo "vekt-render-array: task $task has no frames: the job's $((last - first + 1)) frames" \
    "make $chunks chunks of $chunk (--array=0-$((chunks - 1)))" >&2
  exit 0
fi
from=$((first + task * chunk))
to=$((from + chunk - 1 < last ? from + chunk - 1 : last))

echo "vekt-render-array: task $task of $chunks renders frames $from-$to" >&2
exec "${VEKT_RENDER:-vekt-render}" render "$@" --frames "$from-$to"
