#!/usr/bin/env bash
# Combining 300 frames of 1182 x 868 to a 1080p movie: kadrix-cli against ffmpeg doing the
# same work in the same run (decode, bilinear scale to 1440 x 1080, pad to 1920 x 1080,
# MJPEG, AVI). Prints wall times, their ratio, and peak memory for 100 and 300 frames.
#   bench/movie/compare_ffmpeg.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
frames="${2:-300}"
cli="$build/kadrix-cli"
maker="$build/bench/movie_bench"
for tool in "$cli" "$maker"; do
  [ -x "$tool" ] || { echo "missing $tool: build the kadrix-cli and movie_bench targets" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (scripts/deps.sh --test)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Wall seconds, peak resident kilobytes and CPU seconds (user + system) of one command.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}

for count in 100 "$frames"; do
  "$maker" --make-plan "$work/plan$count" "$count"
done

read -r ours_s ours_kb ours_cpu < <(measure "$cli" combine "$work/plan$frames/plan.ini" --size 1080p --split none)
# The program's default JPEG quality (libjpeg 75) against ffmpeg's nearest fixed quantiser;
# both file sizes are printed so the match can be checked.
read -r ff_s ff_kb ff_cpu < <(measure ffmpeg -nostdin -y -v error -framerate 18 -start_number 0 \
  -i "$work/plan$frames/ImageData000/bench%08d.jpg" \
  -vf "scale=1440:1080:flags=bilinear,pad=1920:1080:240:0:black" \
  -c:v mjpeg -q:v "${FFMPEG_QSCALE:-2}" -pix_fmt yuvj420p -f avi "$work/ffmpeg.avi")
read -r small_s small_kb small_cpu < <(measure "$cli" combine "$work/plan100/plan.ini" --size 1080p --split none)

ours_bytes=$(stat -c %s "$work/plan$frames/bench.avi")
ff_bytes=$(stat -c %s "$work/ffmpeg.avi")
echo "frames: $frames of 1182x868 -> 1920x1080 MJPEG AVI"
echo "kadrix-cli: ${ours_s}s wall, ${ours_cpu}s CPU, ${ours_bytes} bytes, peak RSS ${ours_kb} kB"
echo "ffmpeg:     ${ff_s}s wall, ${ff_cpu}s CPU, ${ff_bytes} bytes, peak RSS ${ff_kb} kB"
echo "wall-time ratio kadrix/ffmpeg: $(awk -v a="$ours_s" -v b="$ff_s" 'BEGIN { printf "%.2f", a / b }')"
echo "CPU-time ratio kadrix/ffmpeg: $(awk -v a="$ours_cpu" -v b="$ff_cpu" 'BEGIN { printf "%.2f", a / b }')"
echo "peak RSS 100 frames: ${small_kb} kB, $frames frames: ${ours_kb} kB"
