#!/usr/bin/env bash
# Capture checks, by hand, on the whole show with the real program (about 15 minutes): what
# ffprobe says of the .mp4 at 70.086 and at 60 frames a second; a few frames of the lossless .mkv
# against --screenshot-size pictures of another run at the same times, byte for byte; its sound
# against --wav sample for sample (every 48 kHz sample the card's level at its instant, the first
# at or after the first frame), and the .mp4's AAC against --wav resampled to 48 kHz by sox (lag
# along the run, level of the difference); a signal in the middle of a capture.
# Needs ffmpeg, ffprobe, sox and python3-numpy (for the system's /usr/bin/python3).
#
#   [CPUS=2-14] bench/capture_checks.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=${1:?usage: capture_checks.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
velmora=$(realpath "$build/velmora")
[ -x "$velmora" ] || { echo "no program at $velmora" >&2; exit 2; }
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
run=("${pin[@]}" "$velmora" --headless --press y@0)
mkdir -p "$out"
cd "$out"
# One 70.086 Hz frame in seconds, and the show time of the first frame (retrace 1).
frame=$(python3 -c 'print(14368000000 / 1007 / 1e9)')

probe() {
  ffprobe -v error -show_entries \
    stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,sample_rate,duration \
    -of compact=p=0 "$1"
}

echo "# whole show to .mp4"
"${run[@]}" --video show.mp4 >/dev/null
probe show.mp4
echo "# whole show to .mp4 at 60 frames a second"
"${run[@]}" --video show60.mp4 --video-fps 60 --video-speed fast >/dev/null
probe show60.mp4

echo "# lossless: frame N of the .mkv and the 1440x1080 screenshot of another run in frame N's time"
frames=(0 150 3000 14000 23456 30000 44217)
shots=()
for n in "${frames[@]}"; do
  shots+=(--screenshot "$(python3 -c "print('%.6f' % (($n + 1.5) * $frame))")=shot-$n.png")
done
"${run[@]}" --video show.mkv >/dev/null
"${run[@]}" --screenshot-size 1440x1080 "${shots[@]}" >/dev/null
ffprobe -v error -count_packets -show_entries stream=codec_name,pix_fmt,nb_read_packets \
  -of compact=p=0 show.mkv
rgb() { md5sum | cut -c1-16; }
for n in "${frames[@]}"; do
  # Seeking half a frame before frame N's time gives frame N (the times are milliseconds here).
  at=$(python3 -c "print('%.6f' % max(0, ($n - 0.5) * $frame))")
  # Frames as they are in the file: none repeated or dropped to fill a constant rate.
  decode=(ffmpeg -v error -ss "$at" -i show.mkv -fps_mode passthrough -f rawvideo -pix_fmt rgb24)
  video=$("${decode[@]}" -frames:v 1 - | rgb)
  next=$("${decode[@]}" -frames:v 2 - | tail -c +$((1440 * 1080 * 3 + 1)) | rgb)
  shot=$(ffmpeg -v error -i "shot-$n.png" -f rawvideo -pix_fmt rgb24 - | rgb)
  verdict=different
  [ "$video" = "$shot" ] && verdict=equal
  empty=$(printf '' | rgb)
  following="frame $((n + 1)) $([ "$next" = "$shot" ] && echo equal || echo differs)"
  [ "$next" = "$empty" ] && following="the last frame"
  echo "frame $n: $verdict ($following)"
done

echo "# sound"
"${run[@]}" --wav show.wav >/dev/null
ffmpeg -v error -y -i show.mkv -map 0:a -f s16le flac.raw
ffmpeg -v error -y -i show.mp4 -map 0:a -f s16le -ac 1 -ar 48000 aac.raw
sox show.wav -r 48000 -t raw -e signed -b 16 wav48.raw
/usr/bin/python3 - "$frame" <<'EOF'
import sys
import numpy as np

first = float(sys.argv[1]) * 48000  # the first frame on the 48 kHz grid from power-on
print(f"first frame at 48 kHz sample {first:.3f}; "
      f"first sample at or after it: {int(np.ceil(first))}")
flac = np.fromfile("flac.raw", "<i2").astype(np.int32)
wav = np.fromfile("show.wav", "<i2", offset=44).astype(np.int32)
# The level changes at most once between two 44.1 kHz instants: the level at a 48 kHz instant is
# the sound file's sample at or just before it, or the one after.
for start in (int(np.ceil(first)) + d for d in (-1, 0, 1)):
    k = np.arange(len(flac), dtype=np.int64)
    j = (start + k) * 44100 // 48000
    keep = j + 1 < len(wav)
    hit = (flac[keep] == wav[j[keep]]) | (flac[keep] == wav[j[keep] + 1])
    print(f".mkv sound from grid sample {start}: {hit.sum()} of {keep.sum()} samples are the "
          f"level at their instant ({keep.sum() - hit.sum()} are not)")

aac = np.fromfile("aac.raw", "<i2") / 32768
ref = np.fromfile("wav48.raw", "<i2") / 32768
for at in (60, 200, 400, 600, 628):
    a, n, search = at * 48000, 96000, 2000
    x = aac[a:a + n]
    lo = a + int(np.ceil(first)) - search
    y = ref[lo:lo + n + 2 * search]
    size = len(y) + n
    c = np.fft.irfft(np.fft.rfft(y - y.mean(), size) * np.conj(np.fft.rfft(x - x.mean(), size)),
                     size)[:2 * search + 1]
    i = int(np.argmax(c))
    frac = (c[i - 1] - c[i + 1]) / (2 * (c[i - 1] - 2 * c[i] + c[i + 1]))
    print(f".mp4 sound at {at} s of the file: the resampled sound file lags by "
          f"{lo + i - a + frac:.3f} samples")
lag = int(np.ceil(first))
n = min(len(aac), len(ref) - lag)
d = aac[:n] - ref[lag:lag + n]
print(f".mp4 sound minus the resampled sound file: rms {np.sqrt(np.mean(d * d)):.5f}, signal rms "
      f"{np.sqrt(np.mean(ref[lag:lag + n] ** 2)):.5f} (full scale 1)")
EOF

echo "# a signal in the middle of a capture"
for sig in INT TERM; do
  "${run[@]}" --video "stopped-$sig.mp4" >/dev/null 2>&1 &
  pid=$!
  sleep 5
  kill "-$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  decoded=$(ffmpeg -v error -i "stopped-$sig.mp4" -f null - 2>&1 | wc -l)
  echo "SIG$sig: status $status, left: $(ls -A | grep -c "^\.stopped" || true) temporaries," \
    "$(ffprobe -v error -select_streams v -show_entries stream=nb_frames -of csv=p=0 \
      "stopped-$sig.mp4") frames, $decoded decoder complaints"
done
echo "# files in $out"
