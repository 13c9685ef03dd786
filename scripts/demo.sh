#!/usr/bin/env bash
# Sets up a Debian 12 machine with what the build needs, builds only the plug-ins and
# vekt-render, and renders the demo gallery through our own host on the default OpenCL device:
# every effect at useful settings, written to demo/ with a contact sheet, demo/index.html.
#
# The build folder and its flags are those of scripts/test.sh, which then builds only the tests
# and benchmarks on top.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEKT_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DVEKT_BUILD_TESTS=OFF -DVEKT_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
build/cli/vekt-render demo demo
cat <<EOF

vekt-render is $PWD/build/cli/vekt-render. To call it by name, as the README's
commands do, put its folder on this shell's PATH:
  export PATH="$PWD/build/cli:\$PATH"
or install it: see "Installing" in README.md.
EOF
