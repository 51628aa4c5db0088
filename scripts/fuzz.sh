#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ (or
# $FUZZ_BUILD_DIR) and runs each for the given seconds (default 60) on its seed corpus.
# New inputs the fuzzer finds go to a scratch corpus beside the build, never into the
# repository; a crash leaves its input in the build folder and fails the script.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(JpegFrameFuzz IniFilesFuzz CombineFrameFuzz StatusBlockFuzz UpdatePackageFuzz MountTableFuzz)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_UNITY_BUILD=ON -DKADRIX_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# fuzz_one TARGET: runs it, leaves its log beside it and fails where the fuzzer failed.
fuzz_one() {
  local target="$1" found="$build/fuzz/found/$1"
  mkdir -p "$found"
  (cd "$build/fuzz" && "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$found" "$root/fuzz/corpus/$target" 2>"$build/fuzz/$target.log")
}

# One target a core at a time; the results are printed in order once each round is done.
status=0
for ((first = 0; first < ${#targets[@]}; first += $(nproc))); do
  round=("${targets[@]:first:$(nproc)}")
  pids=()
  for target in "${round[@]}"; do
    echo "== $target: $seconds s"
    fuzz_one "$target" &
    pids+=($!)
  done
  for i in "${!round[@]}"; do
    target="${round[$i]}"
    if ! wait "${pids[$i]}"; then
      status=1
      tail -n 40 "$build/fuzz/$target.log"
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz/$target.log" | sed "s/^/$target /" || true
  done
done
exit $status
