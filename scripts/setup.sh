#!/usr/bin/env bash
# Installs, from Debian 12's packages, what the build needs and, unless --demo is given, what
# the tests need besides (and the one tool of theirs Debian lacks, from Python's index).
#
#   scripts/setup.sh          everything: the demo's packages and the tests'
#   scripts/setup.sh --demo   only what building the plug-ins and vekt-render needs
#   scripts/setup.sh --list [--demo]   prints those packages, one a line, and installs nothing
#
# Further arguments name more packages to install.
set -euo pipefail
list_only=false
if [ "${1:-}" = "--list" ]; then
  list_only=true
  shift
fi

# The compiler, CMake and ccache; the OpenCL headers, the ICD loader and PoCL (OpenCL on the
# CPU); OpenImageIO and CLI11; cpp-httplib and nlohmann's JSON for the preview server, and
# OpenColorIO for its displays; help2man, which makes vekt-render's manual page from its help;
# libdeflate, over which PNG files are read and written (and zlib, for huge ones).
demo_packages=(
  build-essential cmake pkg-config binutils ccache help2man
  opencl-headers ocl-icd-opencl-dev pocl-opencl-icd
  libopenimageio-dev libcli11-dev
  libcpp-httplib-dev nlohmann-json3-dev
  libopencolorio-dev
  libdeflate-dev zlib1g-dev
)
# GoogleTest and Google Benchmark; Chromium, in which the tests open the demo's contact sheet,
# with ChromeDriver, Selenium and Pillow, with which they drive the preview page and read its
# images, and OpenColorIO's Python module, whose processors check its displays;
# clang with its sanitizer runtimes, libFuzzer and symbolizer for the fuzz build; clinfo and
# the OpenImageIO tools for looking into failures; Python's headers, venv, numpy, OpenImageIO's
# Python module and pytest, with which the Python package is built and tested; the peers the
# benchmark times vekt-render against (ffmpeg, ImageMagick; oiiotool is among the OpenImageIO
# tools), with perf and GNU time for its profiles and peaks; lintian, which checks the Debian
# packages; Slurm's controller, node and accounting daemons, its MySQL plug-in and client, with
# MUNGE and MariaDB, for the render farm test (tests/farm/cluster_test.sh, which installs them
# itself when run on its own); what the OpenFX standard's sample plug-ins, which the tests build
# and run, need (expat, CImg, spdlog, OpenGL's headers); libpng, with which the tests read back
# the PNG files vekt-render writes.
test_packages=(
  clinfo openimageio-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev
  chromium
  chromium-driver python3-selenium python3-pil
  python3-pyopencolorio
  clang-14 libclang-rt-14-dev llvm-14
  python3-dev python3-venv python3-numpy python3-openimageio python3-pytest
  python3-mypy
  ffmpeg imagemagick linux-perf time
  lintian
  slurmctld slurmd slurmdbd slurm-wlm-mysql-plugin slurm-client munge mariadb-server
  libexpat1-dev cimg-dev libspdlog-dev libgl-dev
  pipx
)
# From Python's package index, which Debian has no package of, each installed by pipx into a
# venv of its own with its program in ~/.local/bin: lizard, which measures every function for
# the tests' check of their length (tools/function_length.py).
test_python_tools=(lizard)

packages=("${demo_packages[@]}")
python_tools=()
if [ "${1:-}" = "--demo" ]; then
  shift
else
  packages+=("${test_packages[@]}")
  python_tools+=("${test_python_tools[@]}")
fi
packages+=("$@")
if $list_only; then
  printf '%s\n' "${packages[@]}" "${python_tools[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for tool in "${python_tools[@]}"; do
  command -v "$tool" >/dev/null || [ -x "$HOME/.local/bin/$tool" ] || pipx install "$tool"
done
