#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then the
# sanitizer run (scripts/sanitize.sh; KADRIX_SANITIZERS=0 leaves it out).
# GUI tests need an X server: without a display one is started with Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" --test
BUILD_DIR="$build" "$root/scripts/build.sh" "$@"

export LC_ALL=C.UTF-8
# Tests keep their settings, logs and plans out of the real home folder.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

cd "$build"
run_ctest=(ctest --output-on-failure --timeout 600 -j "$(nproc)")
# The real-driver guest suite adds two to five minutes of emulated guest; it joins the
# default run once its capture case has held over many runs. KADRIX_UVCVM=1 runs it.
if [ "${KADRIX_UVCVM:-0}" != 1 ]; then
  run_ctest+=(-LE uvcvm)
fi
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1200x24" "${run_ctest[@]}"
else
  "${run_ctest[@]}"
fi

if [ "${KADRIX_SANITIZERS:-1}" != 0 ]; then
  started=$SECONDS
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "$root/scripts/sanitize.sh"
  else
    "$root/scripts/sanitize.sh"
  fi
  echo "== the sanitizer run took $((SECONDS - started)) s"
fi
