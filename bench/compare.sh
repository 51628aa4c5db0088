#!/usr/bin/env bash
# The three speed figures in one run: the captured-still path against a bare JPEG encode of
# its crop, the UYVY grabber against a plain copy of the frame, and the movie combine
# against ffmpeg. With a second build folder (an older version) both are measured in the
# same run, alternating, and printed side by side.
#   bench/compare.sh [BUILD_DIR] [OLD_BUILD_DIR]
# REPS (default 5) repetitions per benchmark; medians are printed. METRIC cpu (default:
# the thread's CPU time, steadier on a busy machine) or real. FRAMES (default 300)
# frames for the combine; COMBINE=0 leaves the combine out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
builds=("${1:-$root/build}")
[ -n "${2:-}" ] && builds+=("$2")
reps="${REPS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "load: $(uptime)"
# bench_run TAG BINARY FILTER: median real times in ms, one "name value" line each.
bench_run() {
  local tag="$1" binary="$2" filter="$3"
  [ -x "$binary" ] || { echo "missing $binary" >&2; return 0; }
  "$binary" --benchmark_filter="$filter" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null >"$work/$tag.json" || true
  python3 - "$work/$tag.json" "${METRIC:-cpu}" >>"$work/$tag.txt" <<'PY'
import json, sys
try:
    data = json.load(open(sys.argv[1]))
except ValueError:
    sys.exit(0)
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
for b in data.get("benchmarks", []):
    if b.get("aggregate_name") == "median":
        print(b["run_name"], b[sys.argv[2] + "_time"] * scale[b.get("time_unit", "ns")])
PY
}

for i in "${!builds[@]}"; do
  b="${builds[$i]}"
  bench_run "$i" "$b/bench/lenscore_bench" '^BM_(CopyUyvyFrame|KadrixStillAndPreview|KadrixStillOnly)$'
done
for i in "${!builds[@]}"; do
  b="${builds[$i]}"
  bench_run "$i" "$b/bench/engine_bench" '^BM_(SaveFramePath|CapturedStillPath|LibjpegEncodeOnly)$'
done
for i in "${!builds[@]}"; do
  b="${builds[$i]}"
  bench_run "$i" "$b/bench/capture_bench" '^(CapturedStillPath|JpegEncodeCrop|LibjpegEncodeOnly)$'
done

# ratio TAG A B: A / B from the medians of build TAG, "-" when either is missing.
ratio() {
  awk -v a="$2" -v b="$3" '$1 == a { x = $2 } $1 == b { y = $2 } END { if (x && y) printf "%.2f", x / y; else printf "-" }' \
    "$work/$1.txt" 2>/dev/null || printf -- "-"
}
line() {
  local label="$1" a="$2" b="$3" aim="$4" row
  row=$(printf "%-58s" "$label")
  for i in "${!builds[@]}"; do row+=$(printf "  %8s" "$(ratio "$i" "$a" "$b")"); done
  echo "$row   (aim $aim)"
}
header=$(printf "%-58s" "ratio (median of $reps, ${METRIC:-cpu} time)")
for i in "${!builds[@]}"; do header+=$(printf "  %8s" "$([ "$i" = 0 ] && echo new || echo old)"); done
echo "$header"
line "grabber: KadrixStillAndPreview / CopyUyvyFrame" BM_KadrixStillAndPreview BM_CopyUyvyFrame "<= 4"
line "grabber: KadrixStillOnly / CopyUyvyFrame" BM_KadrixStillOnly BM_CopyUyvyFrame "-"
line "engine: SaveFramePath / LibjpegEncodeOnly" BM_SaveFramePath BM_LibjpegEncodeOnly "<= 3"
line "engine: CapturedStillPath (with the turn) / LibjpegEncodeOnly" BM_CapturedStillPath BM_LibjpegEncodeOnly "<= 3"
line "capture: CapturedStillPath / LibjpegEncodeOnly (same crop)" CapturedStillPath LibjpegEncodeOnly "<= 3"
line "capture: CapturedStillPath / JpegEncodeCrop (in memory)" CapturedStillPath JpegEncodeCrop "-"
for i in "${!builds[@]}"; do
  echo "medians ms ($([ "$i" = 0 ] && echo new || echo old)): $(tr '\n' ' ' <"$work/$i.txt" 2>/dev/null)"
done

if [ "${COMBINE:-1}" != 0 ]; then
  for i in "${!builds[@]}"; do
    echo "combine ($([ "$i" = 0 ] && echo new || echo old), aim wall <= 0.8, CPU <= 1.0):"
    "$root/bench/movie/compare_ffmpeg.sh" "${builds[$i]}" "${FRAMES:-300}" | grep -E "ratio|kadrix-cli:|ffmpeg:" | sed 's/^/  /'
  done
fi
echo "load: $(uptime)"
