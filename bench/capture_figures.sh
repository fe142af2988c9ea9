#!/usr/bin/env bash
# Capture figures, by hand: the whole show to .mp4 at 1440x1080 for each --video-speed, timed as
# whole runs (wall seconds, frames a second, peak memory, file size), beside the encoder alone
# (ffmpeg's libx264 on the same frames, raw 4:2:0, with the same preset and CRF) to show where the
# time goes; then both again on two processors. Needs ffmpeg and ffprobe
# (scripts/install-deps --tests). Every figure is min / median / max of RUNS runs.
#
#   [RUNS=3] [CPUS=2-14] [TWO_CPUS=2,3] bench/capture_figures.sh BUILD_DIR [OUT_DIR]
#
# CPUS pins every run to those processors (unset: all of them); TWO_CPUS are the two for the
# second round. OUT_DIR keeps the files made (about 3 GB; a temporary directory if not given).
set -euo pipefail
build=${1:?usage: capture_figures.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
velmora=$build/velmora
[ -x "$velmora" ] || { echo "no program at $velmora" >&2; exit 2; }
runs=${RUNS:-3}
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
two=(taskset -c "${TWO_CPUS:-2,3}")
mkdir -p "$out"

# Reads "label value..." lines; prints per label and column: min median max.
summary() {
  sort -k1,1 -s | awk '
    function flush(   c, i, j, n, line) {
      if (label == "") return
      line = sprintf("%-26s", label)
      for (c = 2; c <= cols; ++c) {
        n = 0
        for (i = 1; i <= rows; ++i) {  # insertion sort, numbers
          for (j = ++n; j > 1 && v[j - 1] > val[i, c] + 0; --j) v[j] = v[j - 1]
          v[j] = val[i, c] + 0
        }
        line = line sprintf("  %s/%s/%s", v[1], v[int((n + 1) / 2)], v[n])
        delete v
      }
      print line
    }
    { if ($1 != label) { flush(); label = $1; rows = 0 }
      cols = NF; ++rows; for (c = 2; c <= NF; ++c) val[rows, c] = $c }
    END { flush() }'
}

# label, frames, command...: one line "label wall_s frames_per_s peak_MB" for one run.
timed() {
  local label=$1 n=$2; shift 2
  /usr/bin/time -o "$out/time" -f '%e %M' "$@" >/dev/null 2>&1
  awk -v l="$label" -v n="$n" '{ printf "%s %.1f %.0f %.0f\n", l, $1, n / $1, $2 / 1024 }' \
    "$out/time"
}

frames() { ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 "$1"; }
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f", b / 1e6 }'; }

echo "# load before: $(uptime)"
echo "# whole show, 1440x1080, on ${CPUS:-all} processors: speed  wall s  frames/s  peak MB"
echo "# (each figure min/median/max)"
for speed in fast balanced small; do
  for ((i = 0; i < runs; ++i)); do
    timed "$speed" 44218 "${pin[@]}" "$velmora" --headless --press y@0 \
      --video "$out/show-$speed.mp4" --video-speed "$speed"
  done
done | summary
for speed in fast balanced small; do
  echo "# $speed: $(frames "$out/show-$speed.mp4") frames, $(megabytes "$out/show-$speed.mp4") MB"
done
echo "# load: $(uptime)"

# The encoder alone: the frames of the second scroll text (67 s to 97 s) as raw 4:2:0 from a
# lossless capture, encoded by ffmpeg with each preset, beside our capture of the same part.
"${pin[@]}" "$velmora" --headless --press y@0 --video "$out/part.mkv" --video-from 67 \
  --video-to 97 >/dev/null
ffmpeg -v error -y -i "$out/part.mkv" -f rawvideo -pix_fmt yuv420p "$out/part.yuv"
n=$(($(stat -c %s "$out/part.yuv") / (1440 * 1080 * 3 / 2)))
for cores in all 2; do
  p=("${pin[@]}")
  [ "$cores" = 2 ] && p=("${two[@]}")
  echo "# 30 s part ($n frames) on ${cores/all/${CPUS:-all}} processors:" \
    "who  wall s  frames/s  peak MB"
  for preset in ultrafast:fast superfast:balanced veryfast:small; do
    x264=${preset%%:*} speed=${preset##*:}
    for ((i = 0; i < runs; ++i)); do
      timed "ffmpeg-$x264" "$n" "${p[@]}" ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p \
        -s 1440x1080 -r 125875/1796 -i "$out/part.yuv" -c:v libx264 -preset "$x264" -crf 18 \
        -f null -
      timed "velmora-$speed" "$n" "${p[@]}" "$velmora" --headless --press y@0 \
        --video "$out/part-$speed.mp4" --video-from 67 --video-to 97 --video-speed "$speed"
    done
  done | summary
done
rm -f "$out/part.yuv"
echo "# load after: $(uptime)"
echo "# files in $out"
