#!/usr/bin/env bash
# Runs a command with a folder mounted read-only at its own path, in a mount namespace of the
# command's own, so that nothing else on the machine sees the change:
#
#   tests/install/read_only_tree.sh FOLDER COMMAND [ARGUMENTS...]
#
# scripts/test.sh builds the Python wheel this way from the checkout, which shows that the build
# writes nothing into it. It needs root (as scripts/test.sh runs in CI); anyone else runs the
# command on the folder as it is, with a note.
set -euo pipefail
folder=$(cd "$1" && pwd)
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "read_only_tree.sh: not root, so $folder stays writable for: $*" >&2
  exec "$@"
fi
# The command enters its working folder again once the mount is made, so as to see the folder
# through the read-only mount and not the writable one beneath it.
exec unshare --mount --propagation private -- sh -c '
  mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && cd -P -- "$PWD" && shift &&
  exec "$@"' read_only_tree "$folder" "$@"
