#!/usr/bin/env bash
# Output figures, by hand: what each output file costs a headless run of the whole show (wall
# seconds, min / median / max of RUNS runs), beside the disk's own floor for a file as large as
# the sound file (dd, synced); and the peak memory of a day-long key hold beside a run without it.
#
#   bench/output_figures.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=${1:?usage: output_figures.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
velmora=$build/velmora
runs=${RUNS:-9}
mkdir -p "$out"

# label, field (1 wall s, 2 peak KB), command...: min median max over the runs
figures() {
  local label=$1 field=$2; shift 2
  local values=()
  for ((i = 0; i < runs; ++i)); do
    /usr/bin/time -o "$out/time" -f '%e %M' "$@" >/dev/null 2>&1 || true
    values+=("$(cut -d' ' -f"$field" "$out/time")")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk -v l="$label" \
    '{ v[NR] = $1 } END { printf "%-28s %10s %10s %10s\n", l, v[1], v[int((NR + 1) / 2)], v[NR] }'
}

run=("$velmora" --headless --press y@0)
echo "# wall seconds: min median max"
figures "no output" 1 "${run[@]}"
figures "--trace" 1 "${run[@]}" --trace "$out/t.jsonl"
figures "--wav" 1 "${run[@]}" --wav "$out/s.wav"
figures "--screenshot x3" 1 "${run[@]}" --screenshot 40=$out/a.png --screenshot 200=$out/b.png \
  --screenshot 400=$out/c.png
figures "dd, same size, synced" 1 dd if=/dev/zero of="$out/dd.bin" bs=1M \
  count=$(($(stat -c %s "$out/s.wav") / 1048576)) conv=fsync
echo "# peak resident KB: min median max"
figures "no hold" 2 "${run[@]}"
figures "--hold 1@31+86400" 2 "${run[@]}" --hold 1@31+86400
# The same with a trace and a sound file, where the held key's repeats become lines.
figures "--trace --wav, no hold" 2 "${run[@]}" --trace "$out/t.jsonl" --wav "$out/s.wav"
figures "--trace --wav, day hold" 2 "${run[@]}" --trace "$out/t.jsonl" --wav "$out/s.wav" \
  --hold 1@31+86400
