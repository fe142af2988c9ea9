#!/bin/bash
# The window's own keys tried as a viewer presses them (XTest key events through xdotool), under
# an Xvfb of its own and a PulseAudio null sink of its own; the sound is judged at the sink's
# monitor, the rest from the title bar, the window's size and the exit status:
#   Pause and resume, volume down and mute, integer scaling, full screen, seeking ahead and back
#   across a stage's start, Ctrl+Q, the title bar once the show has ended, and the window's place
#   kept from one start to the next.
#
#   bench/window_controls.sh [BUILD_DIR]
# Run by hand; it takes about a minute. Prints one line per check, "ok" or "FAILED", and ends
# with status 1 if any failed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
velmora=$(cd "$build" && pwd)/velmora
probe="python3 $here/window_probe.py"
# shellcheck source=bench/window_env.sh
source "$here/window_env.sh"
window_manager_on

failed=0
check() {  # check WHAT CONDITION-STATUS DETAIL
  if [ "$2" = 0 ]; then echo "ok      $1 ($3)"; else
    echo "FAILED  $1 ($3)"
    failed=1
  fi
}
title() { xdotool getwindowname "$1"; }
# Waits up to 3 s for the title to match a pattern; gives the title.
title_becomes() {
  local t
  for _ in $(seq 60); do
    t=$(title "$1")
    if [[ $t =~ $2 ]]; then
      echo "$t"
      return 0
    fi
    sleep 0.05
  done
  echo "$t"
  return 1
}
press() {  # press WINDOW KEYS...: real key events to the focused window
  local w=$1
  shift
  xdotool windowfocus --sync "$w"
  xdotool key --delay 60 "$@"
}
# title_after WHAT PATTERN KEYS...: presses the keys in window $w, checks the title comes to match.
title_after() {
  local what=$1 pattern=$2 t s
  shift 2
  press "$w" "$@"
  t=$(title_becomes "$w" "$pattern") && s=0 || s=1
  check "$what" $s "title '$t'"
}

# --- Pause, volume, mute, scaling, full screen, in the second scroll text (the logo's sample
# plays throughout).
"$velmora" --press y@0 --start-at 200 >/dev/null 2>&1 &
v=$!
w=$(window)
sleep 1.5
read -r rms0 _ < <($probe level 1)

press "$w" Pause
t=$(title_becomes "$w" 'paused') && s=0 || s=1
read -r rms values < <($probe level 1)
[ "$s" = 0 ] && [ "$values" -le 1 ] && s=0 || s=1
check "Pause pauses: title says paused, the sound holds still" $s "title '$t', $values sample values"
press "$w" Pause
t=$(title_becomes "$w" '^Velmora - scroller2$') && s=0 || s=1
read -r rms values < <($probe level 1)
[ "$s" = 0 ] && [ "$values" -gt 10 ] && s=0 || s=1
check "Pause again resumes: the sound goes on" $s "title '$t', RMS $rms, $values sample values"

press "$w" ctrl+Down ctrl+Down ctrl+Down ctrl+Down ctrl+Down
t=$(title_becomes "$w" 'volume 50%') && s=0 || s=1
read -r rms50 _ < <($probe level 1)
# The gain is the square of the volume: a quarter at 50 %.
ratio=$(python3 -c "print('%.2f' % ($rms50 / $rms0))")
python3 -c "import sys; sys.exit(0 if 0.15 < $ratio < 0.4 else 1)" || s=1
check "Ctrl+Down five times: volume 50 %, a quarter of the level" $s "title '$t', RMS $rms0 -> $rms50, ratio $ratio"
press "$w" ctrl+m
t=$(title_becomes "$w" 'muted') && s=0 || s=1
read -r rms values < <($probe level 1)
[ "$s" = 0 ] && [ "$values" -le 1 ] && s=0 || s=1
check "Ctrl+M mutes" $s "title '$t', RMS $rms, $values sample values"
press "$w" ctrl+m
t=$(title_becomes "$w" 'volume 50%') && s=0 || s=1
read -r rms _ < <($probe level 1)
python3 -c "import sys; sys.exit(0 if $rms > 0.5 * $rms50 else 1)" || s=1
check "Ctrl+M again: the sound back at 50 %" $s "title '$t', RMS $rms"
title_after "Ctrl+Up: volume up to 100 % and no further" 'volume 100%' \
  ctrl+Up ctrl+Up ctrl+Up ctrl+Up ctrl+Up ctrl+Up

title_after "Ctrl+I: whole multiples only" 'whole multiples only' ctrl+i
title_after "Ctrl+I again: sharp scaling" 'sharp scaling' ctrl+i

press "$w" F11
sleep 0.5
geometry=$(xdotool getwindowgeometry "$w" | awk '/Geometry/{print $2}')
[ "$geometry" = 1920x1080 ] && s=0 || s=1
check "F11: full screen" $s "window $geometry"
# The notice over the picture, at its top left corner (the picture's box starts at x 240).
press "$w" Pause
sleep 0.3
ink=$($probe ink 240,0,600,100)
[ "$ink" -gt 100 ] && s=0 || s=1
check "paused in full screen: the notice over the picture" $s "$ink pixels of its letters"
press "$w" Pause
sleep 0.3
ink=$($probe ink 240,0,600,100)
[ "$ink" = 0 ] && s=0 || s=1
check "playing again: the notice gone" $s "$ink pixels of its letters"
press "$w" alt+Return
sleep 0.5
geometry=$(xdotool getwindowgeometry "$w" | awk '/Geometry/{print $2}')
[ "$geometry" != 1920x1080 ] && s=0 || s=1
check "Alt+Enter: out of full screen" $s "window $geometry"

start=$(date +%s.%N)
press "$w" ctrl+q
wait "$v" && status=0 || status=$?
took=$(python3 -c "print('%.0f' % ((float('$(date +%s.%N)') - $start) * 1000))")
[ "$status" = 130 ] && s=0 || s=1
check "Ctrl+Q quits with the status of a closed window" $s "status $status, $took ms"

# --- Seeking across the start of the wipes (568.2 s) and back.
"$velmora" --press y@0 --start-at 562 >/dev/null 2>&1 &
v=$!
w=$(window)
t=$(title_becomes "$w" '^Velmora - scroller2$') && s=0 || s=1
check "--start-at 562 starts in the second scroll text" $s "title '$t'"
title_after "Ctrl+Right: 10 s ahead, into the wipes" '^Velmora - wipe( - to 9:3[0-9]\.[0-9])?$' ctrl+Right
title_after "Ctrl+Left: 10 s back, the second scroll text again" '^Velmora - scroller2( - to 9:2[0-9]\.[0-9])?$' ctrl+Left
read -r rms values < <($probe level 1)
[ "$values" -gt 10 ] && s=0 || s=1
check "the sound goes on after the seeks" $s "RMS $rms, $values sample values"
kill -INT "$v"
wait "$v" || true

# --- The end: the title bar says so, and any key closes with the show's own status.
"$velmora" --press y@0 --start-at 628 >/dev/null 2>&1 &
v=$!
w=$(window)
sleep 3.5
t=$(title_becomes "$w" 'the show has ended - any key closes') && s=0 || s=1
check "at the end the title says the show has ended" $s "title '$t'"
press "$w" space
wait "$v" && status=0 || status=$?
[ "$status" = 0 ] && s=0 || s=1
check "a key closes the ended show with its own status" $s "status $status"

# --- The window's place: the same, start after start, under the window manager; a kept place
# whose title bar is off every display gives a centred window; a run that stays in full screen
# keeps the last place out of it, or none.
ini=$XDG_CONFIG_HOME/velmora/velmora.ini
place() { xdotool getwindowgeometry "$1" | awk '/Position/{print $2}'; }
start_and_quit() {  # start_and_quit [OPTIONS...]: the window's place, then Ctrl+Q
  "$velmora" --press y@0 "$@" >/dev/null 2>&1 &
  local v=$! w p
  w=$(window)
  sleep 0.7
  p=$(place "$w")
  press "$w" ctrl+q
  wait "$v" || true
  echo "$p"
}
rm -rf "$XDG_CONFIG_HOME"
centred=$(start_and_quit)
places=()
for _ in $(seq 10); do places+=("$(start_and_quit)"); done
distinct=$(printf '%s\n' "${places[@]}" | sort -u | wc -l)
[ "$distinct" = 1 ] && [ "${places[0]}" = "$centred" ] && s=0 || s=1
check "10 starts, each closed with Ctrl+Q, open in one place" $s "first $centred, then ${places[*]}"
sed -i 's/^x = .*/x = 5000/; s/^y = .*/y = 4000/' "$ini"
p=$(start_and_quit)
[ "$p" = "$centred" ] && s=0 || s=1
check "a kept place off every display: centred" $s "at $p, centred is $centred"
sed -i 's/^x = .*/x = 300/; s/^y = .*/y = 200/' "$ini"
before=$(grep -E '^(x|y) =' "$ini" | tr '\n' ' ')
"$velmora" --press y@0 >/dev/null 2>&1 &
v=$!
w=$(window)
sleep 0.5
press "$w" F11
sleep 0.7
press "$w" ctrl+q
wait "$v" || true
after=$(grep -E '^(x|y) =' "$ini" | tr '\n' ' ')
[ "$before" = "$after" ] && s=0 || s=1
check "full screen at the end: the last place out of it kept" $s "before '$before', after '$after'"
rm -rf "$XDG_CONFIG_HOME"
"$velmora" --press y@0 --fullscreen >/dev/null 2>&1 &
v=$!
w=$(window)
sleep 0.7
press "$w" ctrl+q
wait "$v" || true
kept=$(grep -sE '^(x|y) =' "$ini" | tr '\n' ' ' || true)
[ -z "$kept" ] && s=0 || s=1
check "full screen all the run, no place before: none written" $s "file says '$kept'"

exit $failed
