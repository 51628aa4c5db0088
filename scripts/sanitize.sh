#!/usr/bin/env bash
# The sanitizer run: every suite under ASan and UBSan (library, virtual digitizer, engine,
# program and window suites; the window runs start this build's kadrix, which inherits the
# sanitizer settings, and fail on any report of it), the threaded suites under TSan, each
# sanitizer in a build folder of its own, then every fuzz target briefly on its seed corpus.
# Prints the time each step took. scripts/test.sh runs it.
#   ASAN_BUILD_DIR, TSAN_BUILD_DIR, FUZZ_BUILD_DIR: the build folders; FUZZ_SECONDS: per target.
#   ASAN_SUITES, TSAN_SUITES: space-separated suites instead of the defaults, named after
#   their test folders (lenscore_core is tests/lenscore/core); ASAN_SUITES=all is every suite.
#   KADRIX_UVCVM=1 adds the real-driver guest suite to the ASan run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan="${ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"

# shellcheck disable=SC2206  # split on white space, suite names hold none of *?[
asan_suites=(${ASAN_SUITES:-all})
# GLib and GTK are not built for TSan and synchronise through atomics and futexes it cannot
# see, so window suites under TSan would report races that are none.
# shellcheck disable=SC2206
tsan_suites=(${TSAN_SUITES:-capture movie update lenscore_frames lenscore_v4l2 restore})

step() {
  local started=$SECONDS
  "$@"
  echo "== sanitizer step done in $((SECONDS - started)) s: ${*:0:3}"
}

configure() {  # folder sanitizers
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_UNITY_BUILD=ON -DKADRIX_BUILD_BENCHMARKS=OFF \
    -DKADRIX_SANITIZE="$2" >/dev/null
}

build_suites() {  # folder suite...: the suites' targets and the programs their tests start
  local folder="$1"
  shift
  if [ "$*" = all ]; then
    cmake --build "$folder" -j "$jobs"
    return
  fi
  local targets=("${@/%/_tests}")
  case " $* " in *" gui "* | *" lenscore_dialog "*) targets+=(kadrix catalogs) ;; esac
  cmake --build "$folder" -j "$jobs" --target "${targets[@]}"
}

run_suites() {  # folder parallel-tests suite...
  local folder="$1" parallel="$2"
  shift 2
  local select=(-LE uvcvm)
  [ "${KADRIX_UVCVM:-0}" = 1 ] && select=()
  if [ "$*" != all ]; then
    local labels
    labels="$(printf '%s|' "${@//_//}")"
    select=(-L "^(${labels%|})\$")
  fi
  (cd "$folder" && ctest --output-on-failure --timeout 900 -j "$parallel" ${select[@]+"${select[@]}"})
}

export LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

step configure "$asan" address,undefined
step build_suites "$asan" "${asan_suites[@]}"
# Most of the whole suite's time is the window and capture runs waiting on the virtual
# digitizer's pace and on the X server, so twice as many run as there are cores.
step run_suites "$asan" "$((jobs * 2))" "${asan_suites[@]}"
step configure "$tsan" thread
step build_suites "$tsan" "${tsan_suites[@]}"
step run_suites "$tsan" "$jobs" "${tsan_suites[@]}"
step "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-15}"
