#!/usr/bin/env bash
# Dorvane.exe against a HID device through wine's HID stack (winebus over hidraw, hidclass,
# hid.dll, SetupAPI): Read EEPROM, then Program EEPROM, each started by a click on its button as
# an operator would. The device is dorvane-sim, started before wine with DIR/seed.txt (2048
# image lines); tests/vm/windows-guest.sh does that in the test machine and afterwards checks
# the simulator's dump against DIR/expected-dump.txt, which this script writes.
# Usage: dorvane_with_hid_device.sh DORVANE_EXE PROBE_EXE DIR SCREENSHOT_PNG
# DORVANE_WINE names the wine loader (default: wine); WINEPREFIX should be set.
# Prints "CASE name PASS|FAIL seconds" per case, with the reasons of a failure.
set -uo pipefail

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$PWD" "$(basename "$1")"); }
exe=$(absolute "$1")
probe=$(absolute "$2")
dir=$(cd "$3" && pwd)
screenshot=$(absolute "$4")
wine=${DORVANE_WINE:-wine}
caption="Marrowin Zelto USB Device EEPROM Read/Write Utility"
# A pass that has not ended after this many seconds has failed.
GUARD=180

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
failures=""
fail() { failures+="  why: $*"$'\n'; }
crlf() { sed 's/$/\r/'; }

# Image lines "0x%04X 0x%02X" from FIRST to LAST, a pattern shifted by SALT.
pattern() {
  awk -v first=$(($1)) -v last=$(($2)) -v salt=$(($3)) 'BEGIN {
    for (a = first; a <= last; a++) printf "0x%04X 0x%02X\n", a, (a * 7 + int(a / 256) * 29 + salt) % 256
  }'
}

# The dialog's control at its middle, clicked with the mouse.
click() {
  local point
  point=$("$wine" "$probe" "$caption" "$1" | tr -d '\r') || { fail "no control $1"; return 1; }
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove --sync $point click 1 && clicked=$(now)
}

# Waits until FILE has a line LINE (the log is written out when it is closed, at a pass's end).
await_line() {
  local file=$1 line=$2 started
  started=$(now)
  while ! { [ -f "$file" ] && tr -d '\r' < "$file" | grep -qxF -- "$line"; }; do
    kill -0 "$pid" 2>/dev/null || { fail "Dorvane.exe ended while waiting for '$line'"; return 1; }
    if awk -v a="$started" -v b="$(now)" -v g=$GUARD 'BEGIN { exit !(b - a > g) }'; then
      fail "no line '$line' in $(basename "$file") within $GUARD s"
      return 1
    fi
    sleep 0.1
  done
}

expect_same() {
  cmp -s "$1" "$2" || fail "$3 differs: $(diff "$1" "$2" 2>&1 | head -n 4 | tr '\r\n' '~|')"
}

report() {
  if [ -n "$failures" ]; then
    echo "CASE $1 FAIL $2s"
    printf '%s' "$failures"
    [ -f "$dir/HidLog.txt" ] && tail -n 3 "$dir/HidLog.txt" | sed 's/^/  HidLog.txt: /'
    status=1
  else
    echo "CASE $1 PASS $2s"
  fi
  failures=""
}

[ -f "$dir/seed.txt" ] || { echo "FAIL: no $dir/seed.txt: the simulator was not seeded" >&2; exit 1; }
rm -f "$dir"/read.txt "$dir"/program.txt "$dir"/HidLog.txt "$dir"/expected-*.txt "$screenshot"
status=0

# Without a window manager wine draws the caption bar itself only for unmanaged windows.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# The settings as the dialog saves them: the programmer's IDs and the image file to read into.
win_ini="${WINEPREFIX:-$HOME/.wine}/drive_c/windows/win.ini"
touch "$win_ini"
sed -i '/^\[Dorvane\]/,/^\[/{/^\[Dorvane\]/d;/^\[/!d}' "$win_ini"
printf '[Dorvane]\r\nVendorID=1209\r\nProductID=0001\r\nFileName=%s\r\n' \
  "$(windows_path "$dir/read.txt")" >> "$win_ini"

# The log, HidLog.txt, goes to the current folder.
(cd "$dir" && exec "$wine" "$exe") &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=""
started=$(now)
while awk -v a="$started" -v b="$(now)" -v g=$GUARD 'BEGIN { exit !(b - a <= g) }'; do
  window=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: Dorvane.exe ended before showing its window" >&2; exit 1; }
  sleep 0.2
done
echo "  Dorvane.exe showed its window after $(seconds_since "$started") s"
[ -n "$window" ] || { echo "FAIL: no window captioned \"$caption\"" >&2; exit 1; }

# Read EEPROM: the seed's first 1024 bytes, in the image file with CR LF line ends.
head -n 1024 "$dir/seed.txt" | crlf > "$dir/expected-read.txt"
# A case's time runs from its click: the probe that finds the button is a wine start of its own.
clicked=$(now)
if click 1000 && await_line "$dir/HidLog.txt" "Finish EEPROM Reading"; then
  seconds=$(seconds_since "$clicked")
  # The image file is closed just after the log.
  for _ in $(seq 1 50); do
    cmp -s "$dir/expected-read.txt" "$dir/read.txt" && break
    sleep 0.1
  done
  expect_same "$dir/expected-read.txt" "$dir/read.txt" "the image file read"
else
  seconds=$(seconds_since "$clicked")
fi
report read_eeprom "$seconds"

# Program EEPROM with 1024 bytes other than the seed's, named in the file name box as an
# operator types it. Afterwards the file holds the read-back, the EEPROM the image below 0x400
# and the seed from there on.
pattern 0 0x3FF 91 | crlf > "$dir/program.txt"
cp "$dir/program.txt" "$dir/expected-program.txt"
{ pattern 0 0x3FF 91; tail -n +1025 "$dir/seed.txt"; } > "$dir/expected-dump.txt"
clicked=$(now)
if click 1002 && xdotool key --clearmodifiers End shift+Home BackSpace &&
   xdotool type --delay 20 "$(windows_path "$dir/program.txt")" && click 1007; then
  box=""
  while [ -z "$box" ]; do
    box=$(xdotool search --name '^Dorvane$' 2>/dev/null | head -n 1 || true)
    kill -0 "$pid" 2>/dev/null || { fail "Dorvane.exe ended before its message"; break; }
    if awk -v a="$clicked" -v b="$(now)" -v g=$GUARD 'BEGIN { exit !(b - a > g) }'; then
      fail "no message within $GUARD s"
      break
    fi
    sleep 0.1
  done
  seconds=$(seconds_since "$clicked")
  if [ -n "$box" ]; then
    import -window root "$screenshot" || fail "no screenshot"
    message=$("$wine" "$probe" Dorvane | tr -d '\r')
    grep -qF 'Program EEPROM succeeds!' <<< "$message" ||
      fail "the message is not \"Program EEPROM succeeds!\": $(tr '\n' '|' <<< "$message")"
    xdotool windowfocus --sync "$box" key Return
    await_line "$dir/HidLog.txt" "Program EEPROM succeeded" &&
      expect_same "$dir/expected-program.txt" "$dir/program.txt" "the image file read back"
  fi
else
  seconds=$(seconds_since "$clicked")
fi
report program_eeprom "$seconds"
[ -f "$screenshot" ] && echo "  screenshot: $screenshot"

# Exit, as an operator ends it.
click 1 || true
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: Exit did not end Dorvane.exe" >&2
  status=1
fi
exit $status
