#!/usr/bin/env bash
# Runs a command, and every process it starts, without address-space randomisation.
#
#   tests/sanitizers/without_aslr.sh COMMAND [ARGUMENTS...]
#
# The sanitizers map their shadow memory at fixed addresses; on kernels that randomise with
# many bits, a library or the stack may already sit there, and the run dies at start-up
# ("ThreadSanitizer failed to allocate ... bytes at address ..."), about one run in a dozen.
# Without randomisation the layout is the one the sanitizers were made for, so every step of
# scripts/test.sh that builds or runs sanitizer code (test discovery runs the binaries at build
# time) goes through here.
set -euo pipefail
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
echo "without_aslr.sh: this machine does not let a process turn address-space randomisation" \
  "off (setarch -R); running with it, so a sanitizer may fail to map its shadow memory" >&2
exec "$@"
