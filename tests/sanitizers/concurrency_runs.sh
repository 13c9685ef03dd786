#!/usr/bin/env bash
# Runs the concurrency tests of a ThreadSanitizer build RUNS times in a row (default 20) and
# stops at the first failure, printing its whole output; scripts/test.sh runs them once.
#
#   tests/sanitizers/concurrency_runs.sh [BUILD [RUNS]]     BUILD defaults to build-thread
#
# Build the tree as scripts/test.sh does:
#   cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKT_SANITIZE=thread \
#     -DVEKT_BUILD_BENCH=OFF -DVEKT_BUILD_CLI=OFF
#   tests/sanitizers/without_aslr.sh cmake --build build-thread --target reliability_concurrency_tests
# Every run counts: a failed run is reported as failed, never run again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=${1:-build-thread}
runs=${2:-20}
binary="$build/tests/reliability/reliability_concurrency_tests"
[ -x "$binary" ] || { echo "concurrency_runs.sh: no $binary; build it first (see the script's head)" >&2; exit 2; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "concurrency_runs.sh: RUNS must be a positive whole number, not '$runs'" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for ((run = 1; run <= runs; run++)); do
  started=$SECONDS
  status=0
  TSAN_OPTIONS="halt_on_error=1" "$here/without_aslr.sh" "$binary" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "concurrency_runs.sh: run $run of $runs failed with exit status $status" >&2
    exit 1
  fi
  echo "run $run of $runs passed ($(grep -o '[0-9]* tests from [0-9]* test suites\? ran' "$log"), $((SECONDS - started)) s)"
done
echo "all $runs runs passed"
