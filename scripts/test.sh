#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# By default the whole suite runs once, under ASan and UBSan (scripts/sanitize.sh, which also
# runs the threaded suites under TSan and the fuzz targets); before that the programs and the
# benchmarks are built as the start command builds them (Release, warnings as errors).
# KADRIX_SANITIZERS=0 runs the suite in a plain Release build instead.
# The real-driver guest suite (two to four minutes of emulated guest) runs too;
# KADRIX_UVCVM=0 leaves it out.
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
  targets="programs benchmarks"
  [ "${KADRIX_UVCVM:-1}" = 0 ] || targets+=" uvcvm_tests"
  BUILD_DIR="$build" BUILD_TARGETS="$targets" "$root/scripts/build.sh" "$@"
  # The guest suite is one emulated CPU that mostly waits on the guest's pace, so it runs
  # beside the sanitizer run, on the Release programs.
  guest=""
  if [ "${KADRIX_UVCVM:-1}" != 0 ]; then
    (cd "$build" && ctest --output-on-failure --timeout 600 -L uvcvm) >"$build/uvcvm.log" 2>&1 &
    guest=$!
  fi
  started=$SECONDS
  status=0
  KADRIX_UVCVM=0 with_display "$root/scripts/sanitize.sh" || status=$?
  echo "== the sanitizer run took $((SECONDS - started)) s"
  if [ -n "$guest" ]; then
    wait "$guest" || status=1
    echo "== the guest suite (ended $((SECONDS - started)) s after the sanitizer run began):"
    cat "$build/uvcvm.log"
  fi
  exit $status
fi

BUILD_DIR="$build" "$root/scripts/build.sh" "$@"
run_ctest=(ctest --output-on-failure --timeout 600 -j "$(nproc)")
[ "${KADRIX_UVCVM:-1}" != 0 ] || run_ctest+=(-LE uvcvm)
cd "$build"
with_display "${run_ctest[@]}"
