# Sourced by the window benchmarks: an Xvfb of their own (no GPU: software OpenGL only), a window
# manager on demand, and a PulseAudio null sink of their own at 44100 Hz, all ended on exit
# (scripts/own_servers.sh); window() waits for the program's window and gives its id, summary
# [DIGITS] prints min / median / max of numbers on stdin, load_on N starts N busy loops and
# load_off ends them.
# shellcheck source=scripts/own_servers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/own_servers.sh"

# VELMORA_BENCH_DISPLAY picks the display number (:N) or the numbers to choose from (FIRST-LAST)
# where several people share a machine.
displays=${VELMORA_BENCH_DISPLAY:-60-99}
displays=${displays#:}
[[ $displays == *-* ]] || displays=$displays-$displays
own_x_server 1920x1080x24 "$displays"
own_sound_server bench
export XDG_CONFIG_HOME=$work/config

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
window() { xdotool search --sync --name '^Velmora' | head -1; }

summary() {
  python3 -c 'import sys,statistics as s; v=sorted(float(x) for x in sys.stdin.read().split());
d=int(sys.argv[1]); f="%%.%df" % d
print(("min "+f+"  median "+f+"  max "+f+"  (%d runs)") % (v[0], s.median(v), v[-1], len(v))
      if v else "no figure")' "${1:-1}"
}

# The load: n busy loops, for the figures of a loaded machine (pinned with taskset, they take
# what it gives).
busy=()
load_on() {
  for _ in $(seq "$1"); do
    (while :; do :; done) &
    busy+=($!)
  done
}
load_off() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  busy=()
}
