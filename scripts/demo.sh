#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the plug-ins and vekt-render, and renders the demo
# gallery through our own host on the default OpenCL device: every effect at useful settings,
# written to demo/ with a contact sheet, demo/index.html.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
build/cli/vekt-render demo demo
