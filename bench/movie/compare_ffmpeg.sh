#!/usr/bin/env bash
# Combining 300 frames of 1182 x 868: kadrix-cli against ffmpeg doing the same work in the
# same run. Prints wall times, their ratio, and peak memory.
#   bench/movie/compare_ffmpeg.sh [BUILD_DIR] [FRAMES] [FORMAT]
# FORMAT avi (default): decode, bilinear scale to 1440 x 1080, pad to 1920 x 1080, MJPEG,
#   AVI; peak memory also for 100 frames.
# FORMAT mp4: the same picture work, then libx264 CRF 18 preset medium, yuv420p, +faststart.
# FORMAT mkv: the frames at their own size, FFV1 level 3 with slice CRCs in RGB.
# REPS (default 1) runs of each, alternating; the medians are compared.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
frames="${2:-300}"
format="${3:-avi}"
reps="${REPS:-1}"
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
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

input=(-framerate 18 -start_number 0 -i "$work/plan$frames/ImageData000/bench%08d.jpg")
fit=(-vf "scale=1440:1080:flags=bilinear,pad=1920:1080:240:0:black")
case "$format" in
  avi)
    ours=(--size 1080p --split none)
    # The program's default JPEG quality (libjpeg 75) against ffmpeg's nearest fixed
    # quantiser; both file sizes are printed so the match can be checked.
    theirs=("${fit[@]}" -c:v mjpeg -q:v "${FFMPEG_QSCALE:-2}" -pix_fmt yuvj420p -f avi)
    describe="1920x1080 MJPEG AVI" ;;
  mp4)
    ours=(--format mp4 --size 1080p)
    theirs=("${fit[@]}" -c:v libx264 -crf 18 -preset medium -pix_fmt yuv420p -movflags +faststart -f mp4)
    describe="1920x1080 H.264 CRF 18 medium MP4" ;;
  mkv)
    ours=(--format mkv --size original)
    theirs=(-c:v ffv1 -level 3 -slicecrc 1 -pix_fmt bgr0 -f matroska)
    describe="1182x868 FFV1 level 3 MKV" ;;
  *) echo "unknown format $format: avi, mp4 or mkv" >&2; exit 2 ;;
esac

counts=("$frames")
[ "$format" = avi ] && counts=(100 "$frames")
for count in "${counts[@]}"; do
  "$maker" --make-plan "$work/plan$count" "$count"
done

for ((i = 0; i < reps; ++i)); do
  rm -f "$work/plan$frames/bench.$format"
  measure "$cli" combine "$work/plan$frames/plan.ini" "${ours[@]}" >>"$work/ours"
  measure ffmpeg -nostdin -y -v error "${input[@]}" "${theirs[@]}" "$work/ffmpeg.$format" >>"$work/theirs"
done
ours_s=$(cut -d' ' -f1 "$work/ours" | median); ours_cpu=$(cut -d' ' -f3 "$work/ours" | median)
ours_kb=$(cut -d' ' -f2 "$work/ours" | sort -n | tail -1)
ff_s=$(cut -d' ' -f1 "$work/theirs" | median); ff_cpu=$(cut -d' ' -f3 "$work/theirs" | median)
ff_kb=$(cut -d' ' -f2 "$work/theirs" | sort -n | tail -1)

ours_bytes=$(stat -c %s "$work/plan$frames/bench.$format")
ff_bytes=$(stat -c %s "$work/ffmpeg.$format")
echo "load: $(uptime)"
echo "frames: $frames of 1182x868 -> $describe, $reps run(s) each"
echo "kadrix-cli: ${ours_s}s wall, ${ours_cpu}s CPU, ${ours_bytes} bytes, peak RSS ${ours_kb} kB"
echo "ffmpeg:     ${ff_s}s wall, ${ff_cpu}s CPU, ${ff_bytes} bytes, peak RSS ${ff_kb} kB"
echo "wall-time ratio kadrix/ffmpeg: $(awk -v a="$ours_s" -v b="$ff_s" 'BEGIN { printf "%.2f", a / b }')"
echo "CPU-time ratio kadrix/ffmpeg: $(awk -v a="$ours_cpu" -v b="$ff_cpu" 'BEGIN { printf "%.2f", a / b }')"
if [ "$format" = avi ]; then
  read -r _ small_kb _ < <(measure "$cli" combine "$work/plan100/plan.ini" "${ours[@]}")
  echo "peak RSS 100 frames: ${small_kb} kB, $frames frames: ${ours_kb} kB"
fi
