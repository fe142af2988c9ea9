#!/usr/bin/env bash
# The Windows program's window under Wine, on an X server, a window manager and a sound server of
# the test's own: it opens, shows the start-up log (its picture compared with the headless one
# scaled to the window's size: the same but for the scalers' rounding at the letters' edges and
# the cursor's blink), takes Y (the show goes on past the question) and Ctrl+Q, and ends with 130.
#
#   tests/windows_window.sh START_UNDER_WINE VELMORA_EXE NATIVE_VELMORA
#
# The program runs on a Wine desktop of its own (the tests' starter's --desktop): the Wine server
# is the suite's, and its first desktop is made by whichever program needs one first; made by a
# test without a display, it has no windows at all (the window's creation fails, or waits until
# that desktop is gone). It reads and keeps its settings in an empty file of the test's own
# (--config), so that no window place saved by an earlier run in the Wine prefix moves or resizes
# its window. Every wait is for something seen (the window manager's mark on the screen, the
# window mapped, the picture, the title, the program's end), with a limit only for a program that
# never gets there.
set -euo pipefail
usage="usage: windows_window.sh START_UNDER_WINE VELMORA_EXE NATIVE_VELMORA"
start=$(realpath "${1:?$usage}")
velmora=$(realpath "${2:?$usage}")
native=$(realpath "${3:?$usage}")
for tool in Xvfb openbox xdotool xprop xwininfo xwd xwdtopnm pngtopnm pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "windows_window: $tool is missing" >&2; exit 1; }
done
# A folder, an X server and a sound server of the test's own, ended with it.
# shellcheck source=scripts/own_servers.sh
source "$(dirname "$0")/../scripts/own_servers.sh"
trap 'exit 1' INT TERM HUP
fail() {
  echo "windows_window: $*" >&2
  if [[ -s $work/err.txt ]]; then sed 's/^/  velmora: /' "$work/err.txt" >&2; fi
  exit 1
}
# Polls a command until it succeeds, every tenth of a second for at most $1 seconds.
until_true() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; ++i)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The first display of VELMORA_TEST_DISPLAYS (default 60-99) that no X server holds.
own_x_server 1280x1024x24 "${VELMORA_TEST_DISPLAYS:-60-99}" || exit 1
# A window manager, as on a desktop: it places and focuses the window when it maps, and gives
# the keys to it. Its mark on the root window says that it runs.
openbox --sm-disable >/dev/null 2>&1 &
pids+=("$!")
until_true 30 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
  fail "the window manager did not start"
# Wine's sound driver plays to a null sink of the test's own.
own_sound_server test || exit 1

cd "$work"
: >velmora.ini
"$start" --desktop -- "$velmora" --config velmora.ini >out.txt 2>err.txt &
program=$!
pids+=("$program")
# The window, once the window manager has mapped it (the program may end first: a failed start).
# Looked for again before each use: SDL may make its window anew for the renderer it opens.
window=
shown() {
  kill -0 "$program" 2>/dev/null || fail "ended before its window opened"
  window=$(xdotool search --onlyvisible --name '^Velmora' 2>/dev/null | tail -1)
  [[ -n $window ]]
}
until_true 120 shown || fail "no window within 120 s"
width='' height=''
sized() {
  shown || return 1
  read -r width height < <(xwininfo -id "$window" 2>/dev/null |
    awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
  [[ -n $width && -n $height ]]
}
until_true 30 sized || fail "the window has no size"
# The headless pictures of the waiting question at that size, the cursor on and off.
moments=(4.0 4.1 4.2 4.3 4.4 4.5)
shots=()
for t in "${moments[@]}"; do shots+=(--screenshot "$t=h$t.png"); done
"$native" --headless --press y@8 --screenshot-size "${width}x$height" "${shots[@]}" >/dev/null
# Both compared at a quarter of their size, each pixel the mean of 4 x 4: the window's scaler
# (the renderer's, a whole multiple filtered down) and the headless one (averaged by area) round
# the letters' edges differently, by more at some sizes than at others; a picture that is not
# the log's is thousands of pixels apart still.
quarter() { pamscale -reduce 4 2>/dev/null | ppmtopgm; }
for t in "${moments[@]}"; do pngtopnm "h$t.png" | quarter >"h$t.pgm"; done
limit=$((width * height / 16000))
# The fewest pixels apart (by more than 32 grey levels) between the window and a headless
# picture.
best=
apart() {
  shown || return 1
  xwd -id "$window" -silent 2>/dev/null | xwdtopnm 2>/dev/null | quarter >window.pgm || return 1
  best=
  for t in "${moments[@]}"; do
    [[ $(head -c 15 "h$t.pgm") == "$(head -c 15 window.pgm)" ]] || continue
    far=$( (cmp -l "h$t.pgm" window.pgm || true) | awk '
      function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
      { d = oct($2) - oct($3); if (d < 0) d = -d; if (d > 32) n++ } END { print n + 0 }')
    [[ -z $best || $far -lt $best ]] && best=$far
  done
  [[ -n $best && $best -le $limit ]]
}
# The log comes to its question a few seconds into the show, and waits there.
until_true 60 apart ||
  fail "the window ${width}x$height does not show the start-up log (${best:-no picture of its size} pixels apart, at most $limit)"
echo "window ${width}x$height; $best pixels apart from the headless picture (at most $limit)"

# The keys go to the window with the focus: the window manager gives it.
activated() { shown && xdotool windowactivate --sync "$window" 2>/dev/null; }
until_true 30 activated || fail "the window manager did not activate the window"
# Y answers the question: the show goes on to its intro.
xdotool key y
title=
intro() {
  shown || return 1
  title=$(xdotool getwindowname "$window" 2>/dev/null)
  [[ $title == *intro* ]]
}
until_true 30 intro || fail "the show did not go on after Y: $title"
xdotool key ctrl+q
ended() { ! kill -0 "$program" 2>/dev/null; }
until_true 30 ended || fail "still running 30 s after Ctrl+Q"
status=0
wait "$program" || status=$?
echo "title after Y: $title; status after Ctrl+Q: $status"
((status == 130)) || fail "ended with $status, not 130"
