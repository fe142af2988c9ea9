# shellcheck shell=bash
# Sourced by the scripts that run the window (benchmarks, by-hand checks, tests): a folder, an X
# server and a sound server of the script's own, so that they never meet another person's on a
# shared machine; all ended, and the folder removed, when the script exits.
#
#   source scripts/own_servers.sh   $work: a new temporary folder; every pid put in pids is
#                                   ended on exit (woken first, should the script have stopped it)
#   own_x_server SIZE [FIRST-LAST]  an Xvfb of SIZE (WxHxDEPTH) on the first display number of
#                                   FIRST-LAST that no X server holds (default 60-99); sets
#                                   display and xvfb_pid, exports DISPLAY
#   own_sound_server SINK           a PulseAudio with one null sink SINK at 44100 Hz, its socket
#                                   and runtime folder in $work/pulse; waits until it answers,
#                                   makes SINK the default, sets pulse_pid, exports PULSE_SERVER
work=$(mktemp -d)
pids=()

own_servers_cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill -CONT "$p" 2>/dev/null || true
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap own_servers_cleanup EXIT

own_x_server() {
  local size=$1 range=${2:-60-99} n
  display=
  for ((n = ${range%-*}; n <= ${range#*-}; ++n)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "$size" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && break
      sleep 0.1
    done
    # Another server may have taken the number meanwhile: this one then ends at once.
    if kill -0 "$xvfb_pid" 2>/dev/null && [[ -e /tmp/.X11-unix/X$n ]]; then
      pids+=("$xvfb_pid")
      display=:$n
      break
    fi
  done
  [[ -n $display ]] || { echo "${0##*/}: no free X display in $range" >&2; return 1; }
  export DISPLAY=$display
}

own_sound_server() {
  local sink=$1
  mkdir -m 700 "$work/pulse"
  XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    -L "module-null-sink sink_name=$sink rate=44100" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    >/dev/null 2>&1 &
  pulse_pid=$!
  pids+=("$pulse_pid")
  export PULSE_SERVER=unix:$work/pulse/native
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-sink "$sink" || { echo "${0##*/}: the sound server did not start" >&2; return 1; }
}
