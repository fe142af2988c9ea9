#!/usr/bin/env bash
# The outputs table's cases that apply on Windows, for the Windows program under Wine (ctest runs
# each part with the build's commands). Afterwards every file is as on Linux: absent, untouched,
# or complete and valid (a WAV whose header counts its data, a trace whose every line is one
# object, ended), and no temporary is left.
#
#   tests/windows_outputs.sh PART VELMORA_UNDER_WINE START_UNDER_WINE VELMORA_EXE
#
# refusals   what cannot be written is refused before anything starts, with status 2 and a
#            message naming the file and the reason, and leaves the folder as it was; a file
#            name beyond ASCII is written; an existing file is replaced whole.
# stops      each console control event in the middle of a run (sent the way Windows sends it,
#            by the tests' starter) ends it with its status, the files complete; two as one, a
#            third at once; and Ctrl+C as Wine's own console sends it (a SIGINT).
# full-disk  a full disk (a small tmpfs, reached through Wine's Z: drive) fails the file with the
#            reason and keeps the old one; skipped (77) where no tmpfs can be mounted.
set -euo pipefail
usage="usage: windows_outputs.sh refusals|stops|full-disk VELMORA_UNDER_WINE START_UNDER_WINE VELMORA_EXE"
part=${1:?$usage}
velmora=$(realpath "${2:?$usage}")
start=$(realpath "${3:?$usage}")
exe=$(realpath "${4:?$usage}")
dir=$(mktemp -d)
mounted=
cleanup() {
  cd /
  [[ -z $mounted ]] || umount "$mounted" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# What the program prints goes beside the folder of the case, not into it.
out=$dir/out.txt err=$dir/err.txt
mkdir "$dir/case"
cd "$dir/case"
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# What a file left is: "" when it is as it should be, else what is wrong.
le32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
wav_problem() {
  local size
  size=$(stat -c %s "$1")
  ((size >= 44)) || { echo "shorter than a header"; return; }
  [[ $(head -c 4 "$1") == RIFF && $(tail -c +9 "$1" | head -c 8) == WAVEfmt\  ]] ||
    { echo "not a WAV header"; return; }
  (($(le32 "$1" 4) == size - 8)) || { echo "RIFF size is not the file's"; return; }
  (($(le32 "$1" 40) == size - 44)) || echo "data size is not the file's"
}
trace_problem() {
  [[ -s $1 ]] || { echo "empty"; return; }
  [[ $(tail -c 1 "$1" | od -An -c | tr -d ' ') == '\n' ]] || { echo "last line has no line end"; return; }
  local bad
  bad=$(grep -vm1 '^{.*}$' "$1" || true)
  [[ -z $bad ]] || echo "line is not an object: ${bad:0:80}"
}
# The folder holds exactly these names (hidden temporaries included).
holds() {
  local left
  left=$(ls -A | sort | tr '\n' ' ')
  [[ $left == "$* " ]] || fail "$case: left in the folder: $left"
}

case $part in
refusals)
  mkdir sub
  echo old >kept.wav
  # Refused: status 2, one line naming the file and the reason, nothing touched.
  while IFS='|' read -r args says; do
    case=$args
    before=$(ls -A | sort)
    status=0
    # shellcheck disable=SC2086 # the arguments are words of the table
    "$velmora" --headless --press y@0 $args >"$out" 2>"$err" || status=$?
    after=$(ls -A | sort)
    ((status == 2)) || fail "$args: status $status, not 2"
    grep -qF -- "$says" "$err" || fail "$args: says '$(cat "$err")', not '$says'"
    [[ $after == "$before" ]] || fail "$args: the folder changed: $after"
  done <<'TABLE'
--wav NUL|cannot write NUL: not a regular file
--trace CON|cannot write CON: not a regular file
--screenshot 1=com1.png|cannot write com1.png: not a regular file
--wav sub|Is a directory
--wav none\a.wav|No such file or directory
--wav a.wav --trace A.WAV|--trace and --wav name the same file: a.wav
--wav sub\a.wav --trace sub/a.wav|name the same file
TABLE

  # Written: a name beyond ASCII, and an existing file replaced whole, nothing else left.
  case=written
  status=0
  "$velmora" --headless --press y@0 --screenshot "2=Übersicht ♪.png" --wav kept.wav \
    >"$out" 2>"$err" || status=$?
  ((status == 0)) || fail "writing: status $status: $(cat "$err")"
  [[ $(head -c 4 "Übersicht ♪.png" | od -An -c | tr -d ' ') == 211PNG ]] || fail "no PNG written"
  problem=$(wav_problem kept.wav)
  [[ -z $problem ]] || fail "kept.wav was not replaced whole: $problem"
  holds "kept.wav sub Übersicht ♪.png"
  ;;

stops)
  # The run's status and files: $1 the statuses it may end with, $2 complete or
  # complete-or-absent.
  stopped_as() {
    [[ " $1 " == *" $status "* ]] || fail "$case: status $status, not ${1// / or }: $(cat "$err")"
    local f problem left_now
    for f in s.wav t.jsonl; do
      if [[ ! -f $f ]]; then
        [[ $2 == complete-or-absent ]] || fail "$case: no $f"
        continue
      fi
      if [[ $f == s.wav ]]; then problem=$(wav_problem "$f"); else problem=$(trace_problem "$f"); fi
      [[ -z $problem ]] || fail "$case: $f: $problem"
    done
    left_now=$(ls -A | grep -vxE 's\.wav|t\.jsonl' | tr '\n' ' ' || true)
    [[ -z $left_now ]] || fail "$case: left in the folder: $left_now"
  }
  # The events once the sound file's temporary holds a megabyte: the show under way, both files'
  # writers busy. The statuses are those of the signals of the same meaning on Linux; of events
  # sent together, the status is the one taken first's. Two complete the files as one does; a
  # third ends the program at once, each file then complete or absent.
  while IFS='|' read -r events statuses left; do
    case=$events
    rm -rf run && mkdir run && cd run
    sends=()
    for e in $events; do sends+=(--event "$e"); done
    status=0
    "$start" "${sends[@]}" --when '.s.wav*.tmp:1000000' -- "$exe" --headless --press y@0 \
      --wav s.wav --trace t.jsonl >"$out" 2>"$err" || status=$?
    stopped_as "$statuses" "$left"
    cd ..
  done <<'TABLE'
ctrl-c|130|complete
break|131|complete
close|129|complete
logoff|129|complete
shutdown|143|complete
break ctrl-c|131 130|complete
ctrl-c break ctrl-c|130 131|complete-or-absent
TABLE

  # Ctrl+C the way Wine's own console sends it: a SIGINT to the program's process, which Wine
  # makes the console's Ctrl+C event in a program with a console (the starter's, here). The
  # program is stopped (SIGSTOP) while it is sent, so that it comes in the middle of the run.
  case="ctrl-c from Wine's console"
  rm -rf run && mkdir run && cd run
  "$start" -- "$exe" --headless --press y@0 --wav s.wav --trace t.jsonl >"$out" 2>"$err" &
  starter=$!
  program=
  # (The program's process: the one started by that name, not the starter, working in this
  # folder.)
  grown() {
    local p temp
    for p in $(pgrep -f "^${exe//./\\.} --headless"); do
      [[ -z $program && $(readlink "/proc/$p/cwd") == "$PWD" ]] && program=$p
    done
    temp=$(find . -maxdepth 1 -name '.s.wav*.tmp' -size +1000k | head -1)
    [[ -n $program && -n $temp ]]
  }
  for ((i = 0; i < 3000; ++i)); do
    grown && break
    sleep 0.01
  done
  if [[ -n $program ]] && kill -STOP "$program"; then
    kill -INT "$program"
    kill -CONT "$program"
  fi
  status=0
  wait "$starter" || status=$?
  stopped_as 130 complete
  cd ..
  ;;

full-disk)
  # A file system of its own, small: the sound file fills it.
  if ! why=$(mount -t tmpfs -o size=256k velmora-test "$dir/case" 2>&1); then
    echo "skipped: no tmpfs to fill (${why:-mount failed})"
    exit 77
  fi
  mounted=$dir/case
  cd "$dir/case"
  while IFS='|' read -r args name says; do
    case=$args
    rm -rf ./* ./.[!.]*
    echo old >"$name"
    status=0
    # shellcheck disable=SC2086 # the arguments are words of the table
    "$velmora" --headless --press y@0 $args >"$out" 2>"$err" || status=$?
    ((status == 2)) || fail "$args: status $status, not 2"
    grep -qF -- "$says" "$err" || fail "$args: says '$(cat "$err")', not '$says'"
    [[ $(cat "$name") == old ]] || fail "$args: the old $name was not kept"
    holds "$name"
  done <<'TABLE'
--wav s.wav|s.wav|cannot write s.wav: No space left on device
--hold 1@31+86400 --trace t.jsonl|t.jsonl|cannot write t.jsonl: No space left on device
TABLE
  ;;

*)
  echo "$usage" >&2
  exit 2
  ;;
esac

((failed == 0)) && echo "$part: all cases as on Linux"
exit "$failed"
