#!/usr/bin/env bash
# The Windows program's window under Wine, on an X server and a sound server of the test's own:
# it opens, shows the start-up log (its picture compared with the headless one scaled to the
# window's size: the same but for the scalers' rounding at the letters' edges and the cursor's
# blink), takes Y (the show goes on past the question) and Ctrl+Q, and ends with 130.
#
#   tests/windows_window.sh VELMORA_UNDER_WINE NATIVE_VELMORA
set -euo pipefail
velmora=$(realpath "${1:?usage: windows_window.sh VELMORA_UNDER_WINE NATIVE_VELMORA}")
native=$(realpath "${2:?usage: windows_window.sh VELMORA_UNDER_WINE NATIVE_VELMORA}")
for tool in Xvfb xdotool xwininfo xwd xwdtopnm pngtopnm pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "windows_window: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: the first of VELMORA_TEST_DISPLAYS (default 60-99) that no X server
# holds.
read -r first last <<<"$(tr -- - ' ' <<<"${VELMORA_TEST_DISPLAYS:-60-99}")"
display=
for ((n = first; n <= last; ++n)); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
  if kill -0 "$xvfb" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]]; then
    pids+=($xvfb)
    display=:$n
    break
  fi
done
[[ -n $display ]] || { echo "windows_window: no free display in $first-$last" >&2; exit 1; }
export DISPLAY=$display
# Wine's sound driver plays to a null sink of the test's own.
mkdir -m 700 "$work/pulse"
XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-null-sink sink_name=test rate=44100" \
  -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$work/pulse/native XDG_RUNTIME_DIR=$work/pulse
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
"$velmora" >out.txt 2>err.txt &
program=$!
pids+=($program)
window=$(timeout 60 xdotool search --sync --name '^Velmora' | head -1)
[[ -n $window ]] || { echo "no window" >&2; exit 1; }
# The log reaches its question within two seconds of the show's start.
sleep 3
read -r width height < <(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | ppmtopgm >window.pgm

# The headless pictures of the waiting question at that size, the cursor on and off.
shots=()
for t in 4.0 4.1 4.2 4.3 4.4 4.5; do shots+=(--screenshot "$t=h$t.png"); done
"$native" --headless --press y@8 --screenshot-size "${width}x$height" "${shots[@]}" >/dev/null
best=
for t in 4.0 4.1 4.2 4.3 4.4 4.5; do
  pngtopnm "h$t.png" | ppmtopgm >"h$t.pgm"
  [[ $(head -c 15 "h$t.pgm") == "$(head -c 15 window.pgm)" ]] || continue
  # Bytes apart by more than 16 grey levels (cmp -l gives them in octal).
  far=$( (cmp -l "h$t.pgm" window.pgm || true) | awk '
    function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; if (d > 16) n++ } END { print n + 0 }')
  [[ -z $best || $far -lt $best ]] && best=$far
done
limit=$((width * height / 1000))
echo "window ${width}x$height; $best pixels apart from the headless picture (at most $limit)"
[[ -n $best && $best -le $limit ]] || { echo "the window does not show the start-up log" >&2; exit 1; }

# Y answers the question: the show goes on to its intro.
xdotool key --window "$window" y 2>/dev/null
title=
for _ in $(seq 300); do
  title=$(xdotool getwindowname "$window")
  [[ $title == *intro* ]] && break
  sleep 0.1
done
[[ $title == *intro* ]] || { echo "the show did not go on after Y: $title" >&2; exit 1; }
xdotool key --window "$window" ctrl+q 2>/dev/null
status=0
wait "$program" || status=$?
echo "title after Y: $title; status after Ctrl+Q: $status"
[[ $status -eq 130 ]] || { echo "ended with $status, not 130: $(cat err.txt)" >&2; exit 1; }
