#!/usr/bin/env bash
# Installs, from Debian 12's packages, everything the build, the tests and vekt-render need:
# the compiler and CMake, the OpenCL headers, the ICD loader and PoCL (OpenCL on the CPU),
# OpenImageIO, CLI11, GoogleTest and Google Benchmark, Chromium, in which the tests open the
# demo's contact sheet, and clang with its sanitizer runtimes, libFuzzer and symbolizer for the
# fuzz build; Python's headers, venv, numpy, OpenImageIO's Python module and pytest, with which
# the Python package is built and tested, and ccache, which lets its build reuse the main one's.
set -euo pipefail

packages=(
  build-essential cmake pkg-config binutils
  opencl-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo
  libopenimageio-dev openimageio-tools libcli11-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium
  clang-14 libclang-rt-14-dev llvm-14
  python3-dev python3-venv python3-numpy python3-openimageio python3-pytest ccache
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
