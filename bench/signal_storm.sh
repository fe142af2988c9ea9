#!/usr/bin/env bash
# The signal storm, by hand: runs the real program many times with every output at once (sound
# file, trace, two screenshots, a video), headless or in a window under an X server and a
# PulseAudio of the storm's own, and sends one stop signal at a random moment (from the first
# millisecond to a few seconds in). Window runs meet random trouble: a sound server stopped
# before the start, an X server frozen at the signal, a window manager starting at the same
# moment. Each run must end with 128 + the signal (or 0, had the show ended first) within a
# second of the signal, and leave each output complete and valid, or absent, or the old file
# there before, untouched; never a temporary. Prints each failure, then the counts and the
# times from signal to end (min / median / max).
#
# The program is started with the stop signals held (blocked) up to its exec, so that one sent
# before its first instruction (while the system loads it) waits for main instead of ending it
# by the default action: the promise starts at main. A run still going 5 s after its signal is
# ended with SIGKILL; with STACKS=1 its threads' stacks are printed first (gdb).
# Needs Xvfb, pulseaudio, openbox, ffprobe and python3.
#
#   [STACKS=1] bench/signal_storm.sh BUILD_DIR [RUNS] [DISPLAY_NUMBER|FIRST-LAST]
set -euo pipefail
build=${1:?usage: signal_storm.sh BUILD_DIR [RUNS] [DISPLAY_NUMBER|FIRST-LAST]}
runs=${2:-300}
velmora=$(realpath "$build/velmora")
[ -x "$velmora" ] || { echo "no program at $velmora" >&2; exit 2; }

# shellcheck source=scripts/own_servers.sh
source "$(dirname "$0")/../scripts/own_servers.sh"
displays=${3:-60-99}
[[ $displays == *-* ]] || displays=$displays-$displays
own_x_server 1280x1024x24 "$displays"
own_sound_server storm
export XDG_CONFIG_HOME=$work/config

signals=(INT TERM HUP QUIT PIPE XCPU USR1 USR2 ALRM)

# What a file left under a name is: "ok" (complete and valid), "old" (the file there before) or
# what is wrong with it.
check() {
  local kind=$1 file=$2
  if [ "$(head -c 4 "$file" 2>/dev/null)" = "old" ]; then echo old; return; fi
  case $kind in
    video)
      local streams
      streams=$(ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets \
        -of csv=p=0 "$file" 2>&1) || { echo "ffprobe: $streams"; return; }
      if grep -q '^video,[1-9]' <<<"$streams" && grep -q '^audio,[1-9]' <<<"$streams"; then
        echo ok
      else
        echo "streams: $(tr '\n' ' ' <<<"$streams")"
      fi
      ;;
    *) python3 - "$kind" "$file" <<'PY' ;;
import json, struct, sys, zlib
kind, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
def wav():
    if len(data) < 44 or data[:4] != b'RIFF' or data[8:16] != b'WAVEfmt ' or data[36:40] != b'data':
        return 'not a WAV header'
    riff, = struct.unpack_from('<I', data, 4)
    size, = struct.unpack_from('<I', data, 40)
    return 'ok' if riff == len(data) - 8 and size == len(data) - 44 else 'sizes do not match'
def trace():
    if not data.endswith(b'\n'):
        return 'last line unended'
    for line in data.decode().splitlines():
        if not isinstance(json.loads(line), dict):
            return 'not an object: ' + line[:60]
    return 'ok'
def png():
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        return 'no PNG signature'
    at, last = 8, b''
    while at < len(data):
        n, = struct.unpack_from('>I', data, at)
        kind_, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        crc, = struct.unpack_from('>I', data, at + 8 + n)
        if zlib.crc32(kind_ + body) != crc:
            return 'bad chunk ' + kind_.decode('latin-1')
        last, at = kind_, at + 12 + n
    return 'ok' if last == b'IEND' else 'no IEND'
try:
    print({'wav': wav, 'trace': trace, 'png': png}[kind]())
except Exception as e:
    print('unreadable: %s' % e)
PY
  esac
}

now() { date +%s.%N; }

# Runs the program (the rest of the line) with the stop signals held up to its exec; its pid goes
# to the file `pid`, and how it ended to `ended` ("exit N" or "signal N"), so that an exit with
# 128 + N is told from a death by signal N.
launch() {
  python3 -c '
import os, signal, sys
stops = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
         signal.SIGXCPU, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM]
signal.pthread_sigmask(signal.SIG_BLOCK, stops)
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
with open("pid.new", "w") as f:
    f.write(str(pid))
os.rename("pid.new", "pid")
_, st = os.waitpid(pid, 0)
with open("ended", "w") as f:
    f.write("exit %d" % os.WEXITSTATUS(st) if os.WIFEXITED(st) else "signal %d" % os.WTERMSIG(st))
' "$@"
}

failures=0 ended_first=0 headless=0 windowed=0 pulse_stopped=0 x_frozen=0 wm_at_once=0
times=()
for ((i = 1; i <= runs; i++)); do
  dir="$work/run$i"
  mkdir -p "$dir"
  cd "$dir"
  # Half the runs find old files under the names: they must stay or be replaced whole.
  if ((RANDOM % 2)); then
    for f in s.wav t.jsonl a.png b.png v.mkv; do echo old >"$f"; done
  fi
  sig=${signals[RANDOM % ${#signals[@]}]}
  # The moment: a third in the first 20 ms, a third up to 300 ms, a third up to 3 s.
  case $((RANDOM % 3)) in
    0) delay_us=$((RANDOM % 20000)) ;;
    1) delay_us=$((RANDOM * 300000 / 32768)) ;;
    *) delay_us=$((RANDOM * 3000000 / 32768)) ;;
  esac
  args=(--press y@0 --wav s.wav --trace t.jsonl --screenshot 0.5=a.png --screenshot 2=b.png
        --video v.mkv --video-size 160x120)
  trouble=none wm= mode=headless
  if ((RANDOM % 2)); then
    headless=$((headless + 1))
    (unset DISPLAY; launch "$velmora" --headless "${args[@]}") >out 2>err &
    launcher=$!
  else
    windowed=$((windowed + 1))
    mode=window
    case $((RANDOM % 4)) in
      0) trouble=pulse; pulse_stopped=$((pulse_stopped + 1)); kill -STOP $pulse_pid ;;
      1) trouble=freeze; x_frozen=$((x_frozen + 1)) ;;
      2) trouble=wm; wm_at_once=$((wm_at_once + 1)) ;;
    esac
    (DISPLAY=$display launch "$velmora" "${args[@]}") >out 2>err &
    launcher=$!
    if [ $trouble = wm ]; then
      DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
      wm=$!
    fi
  fi
  until [ -e pid ]; do sleep 0.001; done
  pid=$(cat pid)
  sleep "$(printf '0.%06d' $((delay_us % 1000000)))"
  sleep $((delay_us / 1000000))
  [ $trouble = freeze ] && kill -STOP $xvfb_pid
  sent=$(now)
  kill -"$sig" $pid 2>/dev/null || true
  # Ends within a second, or the run fails (and is ended so that the storm goes on).
  for ((k = 0; k < 500; k++)); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done
  ended=$(now)
  hung=0
  if kill -0 $pid 2>/dev/null; then
    hung=1
    if [ -n "${STACKS:-}" ]; then
      echo "run $i: still running; its threads:"
      gdb -p $pid -batch -ex "thread apply all bt 25" 2>/dev/null | grep -E '^(Thread|#)' || true
    fi
    kill -KILL $pid
  fi
  wait $launcher || true
  how=$(cat ended)
  [ $trouble = freeze ] && kill -CONT $xvfb_pid
  [ $trouble = pulse ] && kill -CONT $pulse_pid
  if [ -n "$wm" ]; then kill $wm 2>/dev/null || true; wait $wm 2>/dev/null || true; fi
  took=$(python3 -c "print('%.3f' % ($ended - $sent))")
  times+=("$mode/$trouble $took")

  problems=()
  ((hung)) && problems+=("still running 5 s after SIG$sig")
  expected="exit $((128 + $(kill -l "$sig")))"
  if [ "$how" = "exit 0" ]; then
    ended_first=$((ended_first + 1))
  elif [ "$how" != "$expected" ]; then
    problems+=("ended by $how, not $expected")
  fi
  python3 -c "import sys; sys.exit(0 if $took <= 1.0 else 1)" || problems+=("ended ${took} s after the signal")
  for entry in s.wav:wav t.jsonl:trace a.png:png b.png:png v.mkv:video; do
    f=${entry%%:*}
    [ -e "$f" ] || continue
    verdict=$(check "${entry#*:}" "$f")
    [ "$verdict" = ok ] || [ "$verdict" = old ] || problems+=("$f: $verdict")
  done
  for t in .*.tmp; do [ -e "$t" ] && problems+=("temporary left: $t"); done
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "run $i: SIG$sig at ${delay_us} us, $mode ($trouble): ${problems[*]}; $(head -c 300 err)"
  fi
  cd "$work"
  rm -rf "$dir"
done

echo "runs $runs (headless $headless, window $windowed: sound server stopped $pulse_stopped," \
  "X server frozen $x_frozen, window manager at once $wm_at_once); ended by itself first" \
  "$ended_first; failed $failures"
printf '%s\n' "${times[@]}" | python3 -c 'import sys, statistics as s
groups = {}
for line in sys.stdin.read().splitlines():
    kind, took = line.split()
    groups.setdefault("all", []).append(float(took))
    groups.setdefault(kind, []).append(float(took))
for kind in sorted(groups, key=lambda k: (k != "all", k)):
    v = sorted(groups[kind])
    print("signal to end, %-16s min %.3f s  median %.3f s  max %.3f s  (%d runs)"
          % (kind + ":", v[0], s.median(v), v[-1], len(v)))'
[ $failures -eq 0 ]
