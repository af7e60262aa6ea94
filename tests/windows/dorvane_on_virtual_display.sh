#!/usr/bin/env bash
# Starts Dorvane.exe under wine on a virtual display, checks its window (caption, controls),
# writes a screenshot of it, then ends it with Escape as an operator would.
# Usage: dorvane_on_virtual_display.sh DORVANE_EXE PROBE_EXE SCREENSHOT_PNG
# DORVANE_WINE names the wine loader (default: wine); WINEPREFIX should be set.
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

exe=$1
probe=$2
screenshot=$3
wine=${DORVANE_WINE:-wine}
caption="Marrowin Zelto USB Device EEPROM Read/Write Utility"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without a window manager wine draws the caption bar itself only for unmanaged windows.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# A first start: no settings saved in this prefix's WIN.INI.
win_ini="${WINEPREFIX:-$HOME/.wine}/drive_c/windows/win.ini"
if [ -f "$win_ini" ]; then
  sed -i '/^\[Dorvane\]/,/^\[/{/^\[Dorvane\]/d;/^\[/!d}' "$win_ini"
fi

"$wine" "$exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 300); do  # up to a minute: wine's first start in a prefix is slow
  window=$(xdotool search --name "^${caption}\$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || fail "Dorvane.exe ended before showing its window"
  sleep 0.2
done
[ -n "$window" ] || fail "no window captioned \"$caption\""
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption differs"

expected="1 Button Exit
1000 Button Read EEPROM
1001 Button Write EEPROM
-1 Static File Name
1002 Edit C:\\Eeprom_read.txt
1003 Button ...
-1 Static Vendor ID
-1 Static Product ID
1004 Edit 1209
1005 Edit 0001
1006 Button Stop
1007 Button Program EEPROM"
controls=$("$wine" "$probe" "$caption" | tr -d '\r')
if [ "$controls" != "$expected" ]; then
  printf 'controls found:\n%s\nexpected:\n%s\n' "$controls" "$expected" >&2
  fail "the dialog's controls differ"
fi

import -window "$window" "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"

xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the dialog"
wait "$pid" || fail "Dorvane.exe exited with an error"
trap - EXIT
echo "Dorvane.exe showed its dialog and ended on Escape"
