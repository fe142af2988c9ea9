#!/usr/bin/env bash
# Times the README's set-up commands on fresh, minimal Debian 12 systems, each in a chroot of
# its own, as a user would run them: as root on a system without sudo, or as a user with sudo.
#
#   bench/fresh_debian.sh [--runs N] [--cpus LIST] [--displays FIRST-LAST] [--keep] WORKDIR
#
# Run as root on a Debian machine with debootstrap. WORKDIR gets one minimal bookworm system
# (made once, from the mirror apt uses) and a fresh copy of it for every run. Each run clones
# this repository's HEAD into the copy and runs one README command there, timed, pinned to the
# CPUs in LIST (default 0-3, so "nproc" is 4). Command 1 ends by opening the window: the script
# gives it a display of its own (Xvfb, the first free one of FIRST-LAST, default 90-99), answers
# the start-up log with Y, saves a picture of the window after 25 s and ends the program with
# SIGTERM (status 143). Command 2 ends with the tests. Prints one line a run (its status, its
# seconds, and for command 1 the seconds until the window opened), then min/median/max per case.
set -euo pipefail

runs=1 cpus=0-3 displays=90-99 keep=0
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --displays) displays=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[[ $# -eq 1 ]] || { sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "run as root (debootstrap, chroot, mounts)" >&2; exit 1; }
work=$(realpath -m "$1")
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
mkdir -p "$work"

# The README's two set-up commands: the first line of its first two sh blocks.
readme_command() { awk -v n="$1" '/^```sh$/ { getline; if (++k == n) { print; exit } }' "$repo/README.md"; }

if [[ ! -x $work/base/usr/bin/apt-get ]]; then
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null ||
    true)
  mirror=${mirror:-http://deb.debian.org/debian}
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log"
  # The sources the installer writes: the release, its updates and the security archive.
  cat >"$work/base/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES
fi

display=""
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  for n in $(seq "${displays%-*}" "${displays#*-}"); do [[ -e /tmp/.X11-unix/X$n ]] || { display=:$n; break; }; done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid' EXIT
fi

# Waits for the show's window, answers Y, saves a picture, then ends the program by its pid.
watch_window() {
  local name=$1 w="" pid
  # As long as it takes to build: the watcher is stopped when the command ends.
  until w=$(DISPLAY=$display xdotool search --name Velmora 2>/dev/null | head -1) && [[ -n $w ]]; do
    sleep 1
  done
  date +%s.%N >"$work/$name.window"
  pid=$(DISPLAY=$display xdotool getwindowpid "$w")
  sleep 3
  DISPLAY=$display xdotool key --window "$w" y
  sleep 25
  if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$display" -frames:v 1 \
      "$work/$name.png" || true
  fi
  kill -TERM "$pid"
}

one_run() {  # name root|user command-number
  local name=$1 who=$2 n=$3 root=$work/$1 cmd start rc watcher=""
  for m in proc sys dev tmp/.X11-unix; do
    if mountpoint -q "$root/$m"; then echo "$root/$m is still mounted" >&2; exit 1; fi
  done
  rm -rf "$root"
  cp -a "$work/base" "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp /etc/hosts "$root/etc/hosts"  # the host name, as a machine has it (sudo looks it up)
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  git clone -q "$repo" "$root/home/src"
  cmd=$(readme_command "$n")
  local env=(env -i TERM=dumb DISPLAY="$display")
  if [[ $who == user ]]; then
    chroot "$root" bash -c 'apt-get update -q >/dev/null && apt-get install -y -q sudo >/dev/null 2>&1 &&
      useradd -m -s /bin/bash player &&
      echo "player ALL=(ALL) NOPASSWD:ALL" >/etc/sudoers.d/player'
    chown -R 1000:1000 "$root/home/src"
    env+=(HOME=/home/player PATH=/usr/local/bin:/usr/bin:/bin:/usr/games)
    set -- chroot --userspec=1000:1000 "$root"
  else
    env+=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
    set -- chroot "$root"
  fi
  if [[ $n == 1 && -n $display ]]; then
    watch_window "$name" &
    watcher=$!
  fi
  rm -f "$work/$name.window"
  start=$(date +%s.%N)
  rc=0
  taskset -c "$cpus" "$@" "${env[@]}" bash -c "cd /home/src && $cmd" >"$work/$name.log" 2>&1 || rc=$?
  local line
  line="$name status $rc seconds $(echo "$(date +%s.%N) - $start" | bc)"
  [[ -z $watcher ]] || { kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; }
  if [[ -s $work/$name.window ]]; then
    line+=" window $(echo "$(cat "$work/$name.window") - $start" | bc)"
  fi
  echo "$line"
  umount "$root/tmp/.X11-unix"
  umount -R "$root/dev"
  umount "$root/sys"
  umount "$root/proc"
  ((keep)) || rm -rf "$root"
}

results=$work/results.txt
: >"$results"
for ((r = 1; r <= runs; r++)); do
  for run_case in "root-command1 root 1" "root-command2 root 2" "user-command1 user 1" \
    "user-command2 user 2"; do
    # shellcheck disable=SC2086
    one_run $run_case | tee -a "$results"
  done
done
# min/median/max per case: of the whole command, and of the time until the window opened
awk '{ for (i = 4; i < NF; i += 2) print $1, $i, $(i + 1) }' "$results" | sort -k1,2 -k3n |
  awk '{ key = $1 " " $2; v[key, ++n[key]] = $3 }
       END { for (key in n) { k = n[key]; m = int((k + 1) / 2);
                              med = k % 2 ? v[key, m] : (v[key, m] + v[key, m + 1]) / 2;
                              printf "%s min %.1f median %.1f max %.1f (runs: %d)\n",
                                     key, v[key, 1], med, v[key, k], k } }' | sort
