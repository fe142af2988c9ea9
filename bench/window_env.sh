# Sourced by the window benchmarks: an Xvfb of their own (no GPU: software OpenGL only), a window
# manager on demand, and a PulseAudio null sink of their own at 44100 Hz, all ended on exit; window() waits for the
# program's window and gives its id, summary [DIGITS] prints min / median / max of numbers on stdin.
work=$(mktemp -d)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# VELMORA_BENCH_DISPLAY picks the display number where several people share a machine.
display=${VELMORA_BENCH_DISPLAY:-":$((60 + RANDOM % 30))"}
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
xvfb_pid=$!
# A window manager, where one is installed, so that full screen is what a desktop makes of it
# (without one, the request to go full screen reaches nobody). Started on demand: its frame moves
# the window from the place the first-frame probe watches.
window_manager_on() {
  if [ -z "${wm_pid:-}" ] && command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    sleep 0.5
  fi
}
window_manager_off() {
  if [ -n "${wm_pid:-}" ]; then
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=
  fi
}
mkdir -m 700 "$work/pulse"
XDG_RUNTIME_DIR="$work/pulse" HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-null-sink sink_name=bench rate=44100" \
  -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  >/dev/null 2>&1 &
pids+=($!)
pulse_pid=$!
export DISPLAY=$display PULSE_SERVER=unix:$work/pulse/native XDG_CONFIG_HOME=$work/config
sleep 1.5
pactl set-default-sink bench

window() { xdotool search --sync --name '^Velmora' | head -1; }

summary() {
  python3 -c 'import sys,statistics as s; v=sorted(float(x) for x in sys.stdin.read().split());
d=int(sys.argv[1]); f="%%.%df" % d
print(("min "+f+"  median "+f+"  max "+f+"  (%d runs)") % (v[0], s.median(v), v[-1], len(v))
      if v else "no figure")' "${1:-1}"
}
