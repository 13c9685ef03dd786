#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything with warnings as errors and runs every test,
# then a render farm on a one-node Slurm cluster; runs the render fuzzer and the command-line
# fuzzer for a minute each in a clang build, and the concurrency tests in a ThreadSanitizer
# build; then builds everything again with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)
sanitizers="$PWD/tests/sanitizers"

# The build folder and flags of scripts/demo.sh, with the tests and benchmarks: what the demo
# built is reused. ccache serves every build here, the sanitizer builds' repeated runs too.
launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKT_WARNINGS_AS_ERRORS=ON \
  "${launchers[@]}" -DVEKT_BUILD_TESTS=ON -DVEKT_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

# A render farm on a real one-node Slurm cluster on this machine, which the script sets up and
# stops again: a job split into array tasks, one cancelled and resubmitted, one failed and
# requeued, every frame compared byte for byte with a one-process render. It runs as root on
# Slurm's fixed ports, so it is a step of its own rather than a test beside others.
tests/farm/cluster_test.sh build

# AddressSanitizer's record of dynamic thread-local storage goes wrong once PoCL has loaded its
# compiler, and the leak check then crashes reading it; the threads' static storage is still
# scanned. The leak check leaves out only what is PoCL's own (tests/sanitizers/lsan.supp).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Each fuzzer starts from its kept seeds and writes what it finds under build-fuzz; an input
# that crashes it or breaks a rule belongs in tests/fuzz/regressions (the render fuzzer's) or
# tests/fuzz/command_line_regressions (vekt-render's files and options), which every build
# replays.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launchers[@]}" -DVEKT_WARNINGS_AS_ERRORS=ON \
  -DVEKT_SANITIZE=address,undefined,fuzzer-no-link \
  -DVEKT_BUILD_FUZZERS=ON -DVEKT_BUILD_BENCH=OFF -DVEKT_BUILD_CLI=ON
cmake --build build-fuzz -j"$jobs" --target render_fuzzer command_line_fuzzer
mkdir -p build-fuzz/corpus build-fuzz/command_line_corpus
build-fuzz/tests/fuzz/render_fuzzer -max_total_time=60 -timeout=30 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/seeds
# Its leak check unwinds fully, so that the image library's own leak is matched by name.
ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
  build-fuzz/tests/fuzz/command_line_fuzzer -max_total_time=60 -timeout=30 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/command_line- build-fuzz/command_line_corpus \
  tests/fuzz/command_line_seeds

cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKT_WARNINGS_AS_ERRORS=ON \
  "${launchers[@]}" -DVEKT_SANITIZE=thread -DVEKT_BUILD_BENCH=OFF -DVEKT_BUILD_CLI=OFF
cmake --build build-thread -j"$jobs" --target reliability_concurrency_tests
TSAN_OPTIONS="halt_on_error=1" build-thread/tests/reliability/reliability_concurrency_tests

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEKT_WARNINGS_AS_ERRORS=ON \
  "${launchers[@]}" -DVEKT_SANITIZE=address,undefined,float-cast-overflow -DVEKT_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize -j"$jobs" --output-on-failure
