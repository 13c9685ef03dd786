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
# Each step says when it starts, counted from the start of this script, so that a slow run
# shows where its time went.
step() { echo "test.sh: $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
# Every build below goes through ccache, which shares objects between build trees.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
sanitizers="$PWD/tests/sanitizers"

step "the main build and its tests"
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
step "the render farm on a Slurm cluster"
tests/farm/cluster_test.sh build

# The Python package: a wheel built by pip from this checkout mounted read-only (it builds in a
# folder of its own outside the tree), installed from the file into a fresh venv of Debian's
# Python, checked for what another Debian 12 machine would need (stripped binaries, runtime
# packages only, the licence), and its suite, which compares it with the vekt-render just built.
step "the Python wheel and its suite"
python_env="$PWD/build-python-env"
rm -rf "$python_env"
/usr/bin/python3 -m venv --system-site-packages "$python_env"
wheels=$(mktemp -d)
tests/install/read_only_tree.sh . env CMAKE_ARGS="-DVEKT_WARNINGS_AS_ERRORS=ON" \
  CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$python_env/bin/pip" wheel --quiet --no-deps -w "$wheels" .
"$python_env/bin/pip" install --quiet --no-index "$wheels"/vekt-*.whl
rm -rf "$wheels"
(cd "$python_env" && env -u OFX_PLUGIN_PATH bin/python "$OLDPWD/tests/install/wheel_check.py")
python_status=0
(cd "$python_env" && VEKT_RENDER="$OLDPWD/build/cli/vekt-render" \
  VEKT_BROKEN_BUILD_SHIM="$OLDPWD/build/tests/cli/libvekt_broken_build_shim.so" \
  VEKT_OPENFX_SAMPLES="$OLDPWD/build/tests/openfx_samples/plugins" \
  bin/python -m pytest -q -p no:cacheprovider "$OLDPWD/tests/python") || python_status=$?
# pytest says 5 when it collected no tests, which is no pass.
[ "$python_status" -ne 5 ] || { echo "the Python suite collected no tests" >&2; exit 1; }
[ "$python_status" -eq 0 ] || exit "$python_status"
(cd "$python_env" && bin/python -m mypy.stubtest vekt --allowlist "$OLDPWD/python/stubtest_allowlist.txt")

# The Debian packages: made by CPack from the main build, installed with apt-get, used from
# /usr/bin, then removed again, leaving nothing of theirs behind.
step "the Debian packages"
rm -f build/vekt-*.deb
(cd build && cpack -G DEB)
# lintian: no error and no warning, but for those the OpenFX folder forces, which the package
# overrides with the reason (packaging/debian/).
lintian --pedantic --fail-on error,warning build/vekt-ofx-plugins_*.deb build/vekt-render_*.deb
package_root=()
[ "$(id -u)" -eq 0 ] || package_root=(sudo)
package_check=$(mktemp -d)
DEBIAN_FRONTEND=noninteractive "${package_root[@]}" apt-get install -y -q \
  ./build/vekt-ofx-plugins_*.deb ./build/vekt-render_*.deb
package_files=$(dpkg-query -L vekt-ofx-plugins vekt-render | while read -r f; do
  [ -d "$f" ] || echo "$f"; done)
listed=$(env -u OFX_PLUGIN_PATH /usr/bin/vekt-render list | tail -n +2 | wc -l)
[ "$listed" -eq 18 ] || { echo "/usr/bin/vekt-render lists $listed plug-ins, not 18" >&2; exit 1; }
env -u OFX_PLUGIN_PATH /usr/bin/vekt-render describe Invert | grep -q "/usr/OFX/Plugins/vekt.Invert.ofx.bundle"
build/cli/vekt-render render TestPattern --size 96x54 -o "$package_check/bars.png"
env -u OFX_PLUGIN_PATH /usr/bin/vekt-render render Invert -i "$package_check/bars.png" \
  -o "$package_check/installed.png"
build/cli/vekt-render render Invert -i "$package_check/bars.png" -o "$package_check/built.png"
idiff -a "$package_check/built.png" "$package_check/installed.png"
DEBIAN_FRONTEND=noninteractive "${package_root[@]}" apt-get purge -y -q vekt-render vekt-ofx-plugins
left=$(while read -r f; do [ ! -e "$f" ] || echo "$f"; done <<<"$package_files")
[ -z "$left" ] || { echo "the removed packages left: $left" >&2; exit 1; }
[ ! -e /usr/OFX/Plugins ] || [ -z "$(ls -A /usr/OFX/Plugins)" ] ||
  { echo "/usr/OFX/Plugins still holds: $(ls /usr/OFX/Plugins)" >&2; exit 1; }
rm -rf "$package_check"

# AddressSanitizer's record of dynamic thread-local storage goes wrong once PoCL has loaded its
# compiler, and the leak check then crashes reading it; the threads' static storage is still
# scanned. The leak check leaves out only what is PoCL's own (tests/sanitizers/lsan.supp).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Sanitizer code is built (test discovery runs it) and run without address-space randomisation,
# which can take the sanitizers' fixed shadow addresses (tests/sanitizers/without_aslr.sh).
no_aslr="$sanitizers/without_aslr.sh"

# Each fuzzer starts from its kept seeds and writes what it finds under build-fuzz; an input
# that crashes it or breaks a rule belongs in tests/fuzz/regressions (the render fuzzer's) or
# tests/fuzz/command_line_regressions (vekt-render's files and options), which every build
# replays.
step "the fuzzers"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launchers[@]}" -DVEKT_WARNINGS_AS_ERRORS=ON \
  -DVEKT_SANITIZE=address,undefined,fuzzer-no-link \
  -DVEKT_BUILD_FUZZERS=ON -DVEKT_BUILD_BENCH=OFF -DVEKT_BUILD_CLI=ON
fuzz_targets=(render_fuzzer command_line_fuzzer png_fuzzer preview_request_fuzzer
  viewer_request_fuzzer plugin_search_fuzzer manifest_fuzzer)
"$no_aslr" cmake --build build-fuzz -j"$jobs" --target "${fuzz_targets[@]}"
# They run side by side, each from its kept seeds for so many seconds, its corpus and output in
# build-fuzz/ (render_fuzzer's corpus is build-fuzz/corpus). Each starts from a fixed seed, so
# that what CI finds depends on the code rather than on the run; run a fuzzer without -seed for
# new ground.
fuzz() {
  local name=$1 seeds=$2 seconds=$3 corpus
  shift 3
  corpus="build-fuzz/${name%_fuzzer}_corpus"
  [ "$name" != render_fuzzer ] || corpus=build-fuzz/corpus
  mkdir -p "$corpus"
  "$no_aslr" "build-fuzz/tests/fuzz/$name" -seed=20270104 -max_total_time="$seconds" \
    -print_final_stats=1 \
    -artifact_prefix="build-fuzz/${name%_fuzzer}-" "$@" "$corpus" "$seeds" \
    >"build-fuzz/$name.log" 2>&1 &
  fuzz_pids+=("$!")
  fuzz_names+=("$name")
}
fuzz_pids=()
fuzz_names=()
fuzz render_fuzzer tests/fuzz/seeds 60 -timeout=30
# Its leak check unwinds fully, so that the image library's own leak is matched by name.
ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
  fuzz command_line_fuzzer tests/fuzz/command_line_seeds 60 -timeout=30 -rss_limit_mb=4096
# The PNG reader alone, from the PNG files among the command line's seeds.
fuzz png_fuzzer tests/fuzz/command_line_seeds 30 -timeout=30 -rss_limit_mb=2048
# The preview's requests, the plug-in search and the run manifest are cheap to drive: half a
# minute each covers them.
fuzz preview_request_fuzzer tests/fuzz/preview_request_seeds 30 -timeout=10
fuzz viewer_request_fuzzer tests/fuzz/viewer_request_seeds 30 -timeout=10
fuzz plugin_search_fuzzer tests/fuzz/plugin_search_seeds 30 -timeout=10
fuzz manifest_fuzzer tests/fuzz/manifest_seeds 30 -timeout=10
fuzz_failed=0
for i in "${!fuzz_names[@]}"; do
  fuzzer=${fuzz_names[$i]}
  status=0
  wait "${fuzz_pids[$i]}" || status=$?
  if [ "$status" -eq 0 ]; then
    tail -n 12 "build-fuzz/$fuzzer.log"
  else
    cat "build-fuzz/$fuzzer.log"
    echo "test.sh: $fuzzer failed with exit status $status" >&2
    fuzz_failed=1
  fi
done
[ "$fuzz_failed" -eq 0 ] || exit 1

step "the ThreadSanitizer build and its tests"
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKT_WARNINGS_AS_ERRORS=ON \
  "${launchers[@]}" -DVEKT_SANITIZE=thread -DVEKT_BUILD_BENCH=OFF -DVEKT_BUILD_CLI=OFF
"$no_aslr" cmake --build build-thread -j"$jobs" --target reliability_concurrency_tests
# Once here; tests/sanitizers/concurrency_runs.sh build-thread 20 runs it twenty times in a row.
"$sanitizers/concurrency_runs.sh" build-thread 1

step "the AddressSanitizer build and every test under it"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEKT_WARNINGS_AS_ERRORS=ON \
  "${launchers[@]}" -DVEKT_SANITIZE=address,undefined,float-cast-overflow -DVEKT_BUILD_BENCH=OFF
"$no_aslr" cmake --build build-sanitize -j"$jobs"
"$no_aslr" ctest --test-dir build-sanitize -j"$jobs" --output-on-failure
step "done"
