#!/usr/bin/env bash
# Whether two builds give the same show, byte for byte: both programs run headless with the same
# keys, and their screenshots at MOMENTS times spread over the whole show (and just after each
# stage begins), their whole-show sound files and their traces are compared with cmp. Prints what
# differs (the first differing trace lines, the moments whose pictures differ) and exits 1 if
# anything does, 0 when all is the same.
#
#   bench/same_outputs.sh BUILD_A BUILD_B [-- OPTION...]
#
# BUILD_A and BUILD_B are build directories (holding velmora) or the programs themselves. The
# options after -- go to both runs instead of the default keys, --press y@0 (the start-up
# question answered; without it the show waits for a key). MOMENTS (default 120) sets the number
# of screenshots; OUT (default: a new temporary directory, removed unless something differs)
# keeps the files. VIDEO=FROM-TO (seconds) also compares a lossless video of that part of the show,
# frame by frame and sound packet by sound packet as ffmpeg decodes them (the files themselves
# differ in their random identifiers).
set -euo pipefail
usage="usage: same_outputs.sh BUILD_A BUILD_B [-- OPTION...]"
a=${1:?$usage}
b=${2:?$usage}
shift 2
if (($#)); then
  [[ $1 == -- ]] || { echo "$usage" >&2; exit 2; }
  shift
fi
keys=("$@")
((${#keys[@]})) || keys=(--press y@0)
moments=${MOMENTS:-120}

program() {
  if [[ -d $1 ]]; then echo "$1/velmora"; else echo "$1"; fi
}
velmora_a=$(program "$a")
velmora_b=$(program "$b")
for p in "$velmora_a" "$velmora_b"; do
  [[ -x $p ]] || { echo "same_outputs: $p: no such program" >&2; exit 2; }
done

keep=${OUT:+1}
out=${OUT:-$(mktemp -d)}
mkdir -p "$out/a" "$out/b"

# The whole show's sound and trace; the status the run ended with goes into the comparison too.
for side in a b; do
  prog=$velmora_a
  [[ $side == b ]] && prog=$velmora_b
  status=0
  "$prog" --headless "${keys[@]}" --wav "$out/$side/show.wav" --trace "$out/$side/trace.jsonl" \
    >"$out/$side/stdout.txt" 2>"$out/$side/stderr.txt" || status=$?
  echo "$status" >"$out/$side/status.txt"
done

# The moments: evenly over the show as build A's trace gives its length, and 50 ms after each
# stage begins (where the pictures change most).
end=$(tail -n 1 "$out/a/trace.jsonl" | sed -n 's/.*"t":\([0-9.]*\).*/\1/p')
[[ -n $end ]] || { echo "same_outputs: no show time in the last line of A's trace" >&2; exit 2; }
times=$(
  awk -v end="$end" -v n="$moments" 'BEGIN { for (i = 0; i < n; ++i) printf "%.3f\n", end * (i + 0.5) / n }'
  grep '"ev":"stage"' "$out/a/trace.jsonl" | grep '"phase":"begin"' |
    sed -n 's/.*"t":\([0-9.]*\).*/\1/p' | awk '{ printf "%.3f\n", $1 + 0.05 }'
)
times=$(sort -g -u <<<"$times")

for side in a b; do
  prog=$velmora_a
  [[ $side == b ]] && prog=$velmora_b
  args=()
  while read -r t; do args+=(--screenshot "$t=$out/$side/shot_$t.png"); done <<<"$times"
  status=0
  "$prog" --headless "${keys[@]}" "${args[@]}" >/dev/null 2>"$out/$side/shots_stderr.txt" ||
    status=$?
  echo "$status" >"$out/$side/shots_status.txt"
done

if [[ -n ${VIDEO:-} ]]; then
  for side in a b; do
    prog=$velmora_a
    [[ $side == b ]] && prog=$velmora_b
    "$prog" --headless "${keys[@]}" --video "$out/$side/part.mkv" --video-from "${VIDEO%-*}" \
      --video-to "${VIDEO#*-}" --video-size 640x480 >/dev/null 2>&1 || true
    ffmpeg -loglevel error -i "$out/$side/part.mkv" -map 0 -f framemd5 - >"$out/$side/video.framemd5" ||
      true
  done
fi

differ=0
video=()
if [[ -n ${VIDEO:-} ]]; then
  video=(video.framemd5)
  [[ -s $out/a/video.framemd5 ]] || { echo "no video decoded from A (ffmpeg missing?)"; differ=1; }
  echo "video $VIDEO s: $(grep -vc '^#' "$out/a/video.framemd5") frames and sound packets"
fi
for f in status.txt stdout.txt stderr.txt shots_status.txt show.wav "${video[@]}"; do
  if ! cmp -s "$out/a/$f" "$out/b/$f"; then
    echo "differs: $f ($(cmp "$out/a/$f" "$out/b/$f" 2>&1 | head -n 1))"
    differ=1
  fi
done
if ! cmp -s "$out/a/trace.jsonl" "$out/b/trace.jsonl"; then
  echo "differs: trace.jsonl, first lines apart:"
  diff "$out/a/trace.jsonl" "$out/b/trace.jsonl" | head -n 12 || true
  differ=1
fi
shots=0 shots_differ=0
while read -r t; do
  shots=$((shots + 1))
  if ! cmp -s "$out/a/shot_$t.png" "$out/b/shot_$t.png"; then
    ((shots_differ < 20)) && echo "differs: screenshot at $t s"
    shots_differ=$((shots_differ + 1))
  fi
done <<<"$times"
((shots_differ)) && differ=1

wav_bytes=$(stat -c %s "$out/a/show.wav")
trace_lines=$(wc -l <"$out/a/trace.jsonl")
echo "show of $end s; $shots screenshots ($shots_differ differ), sound file $wav_bytes bytes," \
  "trace $trace_lines lines"
if ((differ)); then
  echo "DIFFERENT (files kept in $out)"
  exit 1
fi
echo "SAME"
[[ -n $keep ]] || rm -rf "$out"
