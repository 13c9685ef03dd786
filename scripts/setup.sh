#!/usr/bin/env bash
# Installs, from Debian 12's packages, everything the build, the tests and vekt-render need:
# the compiler and CMake, the OpenCL headers, the ICD loader and PoCL (OpenCL on the CPU),
# OpenImageIO, CLI11, GoogleTest and Google Benchmark, Chromium, in which the tests open the
# demo's contact sheet, clang with its sanitizer runtimes, libFuzzer and symbolizer for the
# fuzz build, and the peers the benchmark times vekt-render against (ffmpeg, OpenImageIO's
# oiiotool, ImageMagick) with perf for its profiles.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  opencl-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo
  libopenimageio-dev openimageio-tools libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium
  clang-14 libclang-rt-14-dev llvm-14
  ffmpeg imagemagick linux-perf time
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
