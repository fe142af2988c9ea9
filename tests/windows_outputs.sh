#!/usr/bin/env bash
# The outputs table's cases that apply on Windows, for the Windows program under Wine (ctest runs
# it with the program's command): what cannot be written is refused before anything starts, with
# status 2 and a message naming the file and the reason, and leaves the folder as it was; a file
# name beyond ASCII is written; an existing file is replaced whole.
#
#   tests/windows_outputs.sh VELMORA_UNDER_WINE
set -euo pipefail
velmora=$(realpath "${1:?usage: windows_outputs.sh VELMORA_UNDER_WINE}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir sub
echo old >kept.wav
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# Refused: status 2, one line naming the file and the reason, nothing touched.
while IFS='|' read -r args says; do
  before=$(ls -A | sort)
  status=0
  # shellcheck disable=SC2086 # the arguments are words of the table
  "$velmora" --headless --press y@0 $args >out.txt 2>err.txt || status=$?
  rm -f out.txt
  after=$(ls -A | grep -vx err.txt | sort)
  ((status == 2)) || fail "$args: status $status, not 2"
  grep -qF -- "$says" err.txt || fail "$args: says '$(cat err.txt)', not '$says'"
  [[ $after == "$before" ]] || fail "$args: the folder changed: $after"
  rm -f err.txt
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
status=0
"$velmora" --headless --press y@0 --screenshot "2=Übersicht ♪.png" --wav kept.wav \
  >/dev/null 2>err.txt || status=$?
((status == 0)) || fail "writing: status $status: $(cat err.txt)"
rm -f err.txt
[[ $(head -c 4 "Übersicht ♪.png" | od -An -c | tr -d ' ') == 211PNG ]] || fail "no PNG written"
[[ $(head -c 4 kept.wav) == RIFF ]] || fail "kept.wav was not replaced"
left=$(ls -A | sort | tr '\n' ' ')
[[ $left == "kept.wav sub Übersicht ♪.png " ]] || fail "left in the folder: $left"

((failed == 0)) && echo "all cases as on Linux"
exit "$failed"
