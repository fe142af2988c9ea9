#!/bin/bash
# The window's figures as a viewer meets them, measured from outside the program, under an Xvfb
# of its own (no GPU: software OpenGL only) and a PulseAudio null sink of its own:
#   start to the first picture on screen, CPU % of one core in the warp part at 1080x810 and
#   768x576 (with Xvfb's and the sound server's shares), resident memory (peak and steady), key
#   to sound over 50 presses, silence left by 20 full-screen toggles and 50 resizes, a start at
#   500 s; each on a calm machine and with a busy loop on every processor it may use.
#
#   bench/window_figures.sh [BUILD_DIR] [RUNS]
# Run by hand (pinned with taskset if other work shares the machine); it takes about ten
# minutes. WINDOW_FIGURES names the parts to measure (default all: first-frame cpu start-at keys
# gaps). Needs Xvfb, pulseaudio, parec, xdotool, python3 and
# libXtst. Key to sound is measured at the null sink's monitor: the moment the sound server
# mixes the sample, before any sound card's own buffer.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-4}
velmora=$(cd "$build" && pwd)/velmora
probe="python3 $here/window_probe.py"
parts=" ${WINDOW_FIGURES:-first-frame cpu start-at keys gaps} "
want() { [[ $parts == *" $1 "* ]]; }
# shellcheck source=bench/window_env.sh
source "$here/window_env.sh"

measure() {
  local label=$1
  echo "== $label"

  # Start to the first picture: the boot screen's first line, polled on the root window.
  want first-frame && for _ in $(seq "$runs"); do
    rm -rf "$XDG_CONFIG_HOME"  # the window opens at its first place, centred
    $probe first-frame 420,135,400,60 "$velmora"
    sleep 0.5
  done | { grep -v none || true; } | summary | sed 's/^/first frame ms: /'

  # CPU and memory in the warp part.
  want cpu && for size in 1080x810 768x576; do
    : >"$work/cpu"
    : >"$work/mem"
    for _ in $(seq "$runs"); do
      rm -rf "$XDG_CONFIG_HOME"
      "$velmora" --press y@0 --start-at 200 >/dev/null 2>&1 &
      local v=$!
      local w
      w=$(window)
      xdotool windowsize "$w" "${size%x*}" "${size#*x}"
      sleep 3
      $probe cpu "$v" "$xvfb_pid" "$pulse_pid" --seconds 10 >>"$work/cpu"
      awk '/VmRSS/{r=$2} /VmHWM/{h=$2} END{print r/1024, h/1024}' "/proc/$v/status" >>"$work/mem"
      kill -INT "$v"
      wait "$v" || true
    done
    echo "$size CPU % velmora: $(cut -d' ' -f1 "$work/cpu" | summary)"
    echo "$size CPU % Xvfb:    $(cut -d' ' -f2 "$work/cpu" | summary)"
    echo "$size CPU % pulse:   $(cut -d' ' -f3 "$work/cpu" | summary)"
    echo "$size RSS MB steady: $(cut -d' ' -f1 "$work/mem" | summary)"
    echo "$size RSS MB peak:   $(cut -d' ' -f2 "$work/mem" | summary)"
  done

  # A seek as far as 500 s: --start-at 500 to its first picture on screen, the whole replay from
  # power-on included.
  want start-at && for _ in $(seq "$runs"); do
    rm -rf "$XDG_CONFIG_HOME"
    $probe first-frame 520,300,400,60 "$velmora" --press y@0 --start-at 500
    sleep 0.5
  done | { grep -v none || true; } | summary | sed 's/^/start at 500 s, first frame ms: /'

  # Key to sound: key 1 plays its sample. The window's trace says at which show time each press
  # arrived; a headless run with the presses at those times is the reference the recording is
  # matched against.
  want keys && for _ in $(seq "$runs"); do
    VELMORA_SOUND_STATS=1 "$velmora" --press y@0 --start-at 200 --trace "$work/live.jsonl" \
      >/dev/null 2>"$work/stats" &
    local v=$!
    window >/dev/null
    sleep 2
    $probe keys 50 1 "$work/keys.json"
    kill -INT "$v"
    wait "$v" || true
    # shellcheck disable=SC2046
    "$velmora" --headless --press y@0 $($probe key-times "$work/live.jsonl") \
      --wav "$work/ref.wav" >/dev/null
    $probe key-latency "$work/keys.json" "$work/live.jsonl" "$work/ref.wav"
    cat "$work/stats"
  done

  # Silence left by 20 full-screen toggles (real key events) and 50 resizes in the warp part,
  # looked up in the same show played headless; the same recording without them beside it. Full
  # screen needs a window manager: from here on there is one.
  want gaps || return 0
  window_manager_on
  [ -f "$work/ref-gaps.wav" ] ||
    "$velmora" --headless --press y@0 --wav "$work/ref-gaps.wav" >/dev/null
  for _ in $(seq "$runs"); do
    VELMORA_SOUND_STATS=1 "$velmora" --press y@0 --start-at 100 >/dev/null 2>"$work/stats" &
    v=$!
    local w
    w=$(window)
    sleep 1
    $probe gaps 16 "$work/gaps.raw" &
    local rec=$!
    sleep 0.5
    xdotool windowfocus --sync "$w"
    for _ in $(seq 20); do
      xdotool key F11
      sleep 0.25
    done
    for i in $(seq 50); do
      xdotool windowsize "$w" $((640 + (i * 37) % 900)) $((480 + (i * 23) % 500))
      sleep 0.1
    done
    wait "$rec"
    kill -INT "$v"
    wait "$v" || true
    cat "$work/stats"
    $probe gap-check "$work/gaps.raw" "$work/ref-gaps.wav"
    # The same, left alone.
    VELMORA_SOUND_STATS=1 "$velmora" --press y@0 --start-at 100 >/dev/null 2>"$work/stats" &
    v=$!
    window >/dev/null
    sleep 1
    $probe gaps 16 "$work/gaps.raw" | sed 's/^/left alone: /'
    kill -INT "$v"
    wait "$v" || true
    cat "$work/stats"
    $probe gap-check "$work/gaps.raw" "$work/ref-gaps.wav" | sed 's/^/left alone: /'
  done
  window_manager_off
}

measure "calm machine"
load_on "$(nproc)"
measure "loaded machine: $(nproc) busy loops"
load_off
