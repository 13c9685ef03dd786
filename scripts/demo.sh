#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the plug-ins and vekt-render, and renders a sample image
# through Invert on the default OpenCL device, writing demo/invert.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target vekt-render vekt.Invert

mkdir -p demo
oiiotool --pattern fill:topleft=1,0.5,0:topright=0,0.6,1:bottomleft=0.1,0.9,0.2:bottomright=1,1,1 \
  640x360 4 --ch R,G,B,A=1.0 -d uint8 -o demo/source.png
build/cli/vekt-render render Invert -i demo/source.png -o demo/invert.png
echo "wrote demo/source.png and demo/invert.png"
