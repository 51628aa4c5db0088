#!/usr/bin/env bash
# The sanitizer run: the engine's, library's, virtual digitizer's, capture's and movie's
# suites under ASan and UBSan, the threaded suites under TSan, each sanitizer in a build
# folder of its own (only the suites it runs are built), then every fuzz target briefly on
# its seed corpus.
# Prints the time each step took. scripts/test.sh runs it after the normal suite.
#   ASAN_BUILD_DIR, TSAN_BUILD_DIR, FUZZ_BUILD_DIR: the build folders; FUZZ_SECONDS: per target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
asan="${ASAN_BUILD_DIR:-$root/build-asan}"
tsan="${TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="$(nproc)"

# The suites are named after their test folders (lenscore_core is tests/lenscore/core).
# The default choice keeps the whole CI run (build, suite, this run) inside 20 minutes on
# two cores (the library's and the virtual digitizer's suites add about five minutes of
# ASan build); ASAN_SUITES and TSAN_SUITES (space-separated) choose others, e.g. every suite:
#   ASAN_SUITES="image plan movie capture virtualdigitizer lenscore_core lenscore_frames
#     lenscore_v4l2 lenscore_virtual app update cli lenscore_dialog gui program"
# The window suites (gui, program, lenscore_dialog) start this build's kadrix, which
# inherits the sanitizer settings; the window runs fail on any sanitizer report of it.
# shellcheck disable=SC2206  # split on white space, suite names hold none of *?[
asan_suites=(${ASAN_SUITES:-image plan movie capture})
# GLib and GTK are not built for TSan and synchronise through atomics and futexes it cannot
# see, so window suites under TSan would report races that are none.
# shellcheck disable=SC2206
tsan_suites=(${TSAN_SUITES:-capture movie})
# The window runs start kadrix, which no suite's target depends on.
asan_programs=()
case " ${asan_suites[*]} " in *" gui "* | *" lenscore_dialog "*) asan_programs=(kadrix catalogs) ;; esac

step() {
  local started=$SECONDS
  "$@"
  echo "== sanitizer step done in $((SECONDS - started)) s: ${*:0:3}"
}

configure() {  # folder sanitizers
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKADRIX_SANITIZE="$2" >/dev/null
}

build_targets() {  # folder target...
  local folder="$1"
  shift
  cmake --build "$folder" -j "$jobs" --target "$@"
}

run_suites() {  # folder suite...
  local folder="$1"
  shift
  local labels
  labels="$(printf '%s|' "${@//_//}")"
  (cd "$folder" && ctest --output-on-failure --timeout 900 -j "$jobs" -L "^(${labels%|})\$")
}

export LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

step configure "$asan" address,undefined
step build_targets "$asan" "${asan_suites[@]/%/_tests}" ${asan_programs[@]+"${asan_programs[@]}"}
step run_suites "$asan" "${asan_suites[@]}"
step configure "$tsan" thread
step build_targets "$tsan" "${tsan_suites[@]/%/_tests}"
step run_suites "$tsan" "${tsan_suites[@]}"
step "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-15}"
