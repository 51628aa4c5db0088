#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# By default the whole suite runs once, under ASan and UBSan (scripts/sanitize.sh, which also
# runs the threaded suites under TSan and the fuzz targets); before that the programs and the
# benchmarks are built as the start command builds them (Release, warnings as errors).
# KADRIX_SANITIZERS=0 runs the suite in a plain Release build instead.
# KADRIX_UVCVM=1 adds the real-driver guest suite (two to five minutes of emulated guest).
# GUI tests need an X server: without a display one is started with Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" --test

export LC_ALL=C.UTF-8
# Tests keep their settings, logs and plans out of the real home folder.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

with_display() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
  else
    "$@"
  fi
}

if [ "${KADRIX_SANITIZERS:-1}" != 0 ]; then
  BUILD_DIR="$build" BUILD_TARGETS="programs benchmarks" "$root/scripts/build.sh" "$@"
  started=$SECONDS
  with_display "$root/scripts/sanitize.sh"
  echo "== the sanitizer run took $((SECONDS - started)) s"
  exit 0
fi

BUILD_DIR="$build" "$root/scripts/build.sh" "$@"
run_ctest=(ctest --output-on-failure --timeout 600 -j "$(nproc)")
[ "${KADRIX_UVCVM:-0}" = 1 ] || run_ctest+=(-LE uvcvm)
cd "$build"
with_display "${run_ctest[@]}"
