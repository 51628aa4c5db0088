#!/usr/bin/env bash
# Installs what is missing, builds Kadrix and starts it on the virtual digitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
BUILD_TARGETS=programs "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/kadrix" --virtual-digitizer "$@"
