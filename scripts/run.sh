#!/usr/bin/env bash
# Installs what is missing, builds Kadrix and starts it on the virtual digitizer, filming
# the scene reel of data/scene-reel.ini unless a --virtual-digitizer option is given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
BUILD_TARGETS=programs "$root/scripts/build.sh"
reel="--virtual-digitizer=$root/data/scene-reel.ini"
for arg in "$@"; do
  [[ "$arg" == --virtual-digitizer* ]] && reel=""
done
exec "${BUILD_DIR:-$root/build}/kadrix" ${reel:+"$reel"} "$@"
