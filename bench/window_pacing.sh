#!/bin/bash
# How evenly the window presents its pictures, measured from outside the program: the moments of
# its presents (SDL_UpdateWindowSurface, or SDL_RenderPresent on the GPU path) logged by a
# preloaded shim over 10 s of the main part (200 to 210 s), under an Xvfb and a PulseAudio null
# sink of its own; in the same rounds, the same shim over another SDL program that presents at its own pace, for
# comparison. Calm, then with a busy loop on every processor but two that the script may use.
#
#   bench/window_pacing.sh [BUILD_DIR] [ROUNDS] [OTHER_PROGRAM...]
# Run by hand, pinned with taskset where others share the machine (taskset -c 8-11 ...): the load
# takes what taskset gives. Needs a C compiler, Xvfb, pulseaudio, xdotool and python3.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rounds=${2:-5}
other=("${@:3}")
velmora=$(cd "$build" && pwd)/velmora
probe="python3 $here/window_probe.py"
# shellcheck source=bench/window_env.sh
source "$here/window_env.sh"
cc -shared -fPIC -O2 -o "$work/present_shim.so" "$here/present_shim.c" -ldl

# One program's presents over 10 s, three seconds after its window appears (past the moment the
# sound device takes over the pacing from the wall clock): "count mean sd".
presents() {
  local name=$1
  shift
  rm -f "$work/presents.log"
  PRESENT_LOG=$work/presents.log LD_PRELOAD=$work/present_shim.so HOME=$work "$@" \
    >/dev/null 2>&1 &
  local p=$!
  xdotool search --sync --name "$name" >/dev/null
  sleep 3
  $probe presents "$work/presents.log" 10
  # Ours ends on SIGINT as on Ctrl+C; an SDL 1.2 program may take only SIGTERM.
  kill -INT "$p" 2>/dev/null || true
  sleep 1
  kill -TERM "$p" 2>/dev/null || true
  wait "$p" 2>/dev/null || true
}

measure() {
  local label=$1
  : >"$work/ours"
  : >"$work/other"
  for _ in $(seq "$rounds"); do
    rm -rf "$XDG_CONFIG_HOME"
    presents '^Velmora' "$velmora" --press y@0 --start-at 197 >>"$work/ours"
    if [ ${#other[@]} -gt 0 ]; then
      presents "${OTHER_TITLE:-.}" "${other[@]}" >>"$work/other"
    fi
  done
  echo "== $label"
  echo "velmora interval sd ms:   $(cut -d' ' -f3 "$work/ours" | summary 2)"
  echo "velmora interval mean ms: $(cut -d' ' -f2 "$work/ours" | summary 2)"
  if [ ${#other[@]} -gt 0 ]; then
    echo "${other[0]##*/} interval sd ms:   $(cut -d' ' -f3 "$work/other" | summary 2)"
    echo "${other[0]##*/} interval mean ms: $(cut -d' ' -f2 "$work/other" | summary 2)"
  fi
}

measure "calm machine"
load_on $(($(nproc) - 2))
measure "loaded machine: $(($(nproc) - 2)) busy loops"
load_off
