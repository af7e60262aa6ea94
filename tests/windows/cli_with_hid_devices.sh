#!/usr/bin/env bash
# dorvane-cli.exe against HID devices through wine's HID stack (winebus over hidraw, hidclass,
# hid.dll, SetupAPI), a table of cases as the real-kernel test runs them on Linux. The devices
# are dorvane-sim, started before wine by tests/vm/windows-guest.sh, each with its own product
# ID and files in DIR:
#   1209:0002  64-byte reports, seeded with DIR/cli-seed.txt, dump DIR/cli-dump-0002.txt
#   1209:0003  63-byte reports, seeded likewise, dump DIR/cli-dump-0003.txt
#   1209:0004  seeded, unplugged after 20 reports
#   1209:0005  silent
# The simulators write their dumps when they are stopped, after wine: this script writes
# DIR/cli-expected-dump-PID.txt, which windows-guest.sh compares with them byte for byte.
# Usage: cli_with_hid_devices.sh DORVANE_CLI_EXE DIR
# DORVANE_WINE names the wine loader (default: wine); WINEPREFIX should be set.
# Prints "CASE name PASS|FAIL seconds" per case, with the reasons of a failure.
set -uo pipefail

absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$PWD" "$(basename "$1")"); }
exe=$(absolute "$1")
dir=$(cd "$2" && pwd)
wine=${DORVANE_WINE:-wine}
# A run that has not ended after this many seconds has failed.
GUARD=240

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
crlf() { sed 's/$/\r/'; }
failures=""
fail() { failures+="  why: $*"$'\n'; }
status=0

# Image lines "0x%04X 0x%02X" from FIRST to LAST, a pattern shifted by SALT.
pattern() {
  awk -v first=$(($1)) -v last=$(($2)) -v salt=$(($3)) 'BEGIN {
    for (a = first; a <= last; a++) printf "0x%04X 0x%02X\n", a, (a * 11 + int(a / 256) * 37 + salt) % 256
  }'
}

work=$dir/cli-work
rm -rf "$work" "$dir"/cli-expected-dump-*.txt
mkdir -p "$work"

# run ARGS...: dorvane-cli.exe in the work folder; STATUS, $work/out and $work/err without CRs.
run() {
  (cd "$work" && exec timeout -s KILL $GUARD "$wine" "$exe" "$@") > "$work/out.raw" 2> "$work/err.raw"
  STATUS=$?
  tr -d '\r' < "$work/out.raw" > "$work/out"
  tr -d '\r' < "$work/err.raw" | grep -v '^[0-9a-f]*:\(fixme\|err\|warn\):' > "$work/err"
}
expect_status() {
  [ "$STATUS" = "$1" ] ||
    fail "$2: status $STATUS, expected $1; out: $(head -n 3 "$work/out" | tr '\n' '|') err: $(tail -n 2 "$work/err" | tr '\n' '|')"
}
expect_line() {
  grep -qxF -- "$1" "$work/out" || fail "no line '$1' on standard output: $(head -n 4 "$work/out" | tr '\n' '|')"
}
expect_err_end() {
  [ "$(tail -n 1 "$work/err")" = "$1" ] || fail "standard error ends with '$(tail -n 1 "$work/err")'"
}
expect_same() {
  cmp -s "$1" "$2" || fail "$3 differs: $(diff "$1" "$2" 2>&1 | head -n 4 | tr '\r\n' '~|')"
}
report() {
  if [ -n "$failures" ]; then
    echo "CASE $1 FAIL $2s"
    printf '%s' "$failures"
    [ -f "$work/HidLog.txt" ] && tail -n 3 "$work/HidLog.txt" | tr -d '\r' | sed 's/^/  HidLog.txt: /'
    status=1
  else
    echo "CASE $1 PASS $2s"
  fi
  failures=""
}

[ -f "$dir/cli-seed.txt" ] || { echo "FAIL: no $dir/cli-seed.txt: the simulators were not seeded" >&2; exit 1; }

# list: every programmer with its IDs and report lengths (65: 64-byte reports and the ID byte);
# no port, which this Windows build does not learn yet.
started=$(now)
run list
expect_status 0 list
for expected in "1209:0002 in 65 out 65" "1209:0003 in 64 out 64" "1209:0004 in 65 out 65" \
                "1209:0005 in 65 out 65"; do
  pid=${expected:5:4}
  line=$(grep -F "$expected - " "$work/out" | head -n 1)
  [ -n "$line" ] || fail "no line '$expected - PATH': $(tr '\n' '|' < "$work/out")"
  tr 'A-Z' 'a-z' <<< "$line" | grep -qF "vid_1209&pid_$pid" ||
    fail "the path of $expected does not name its IDs: $line"
done
report list "$(seconds_since "$started")"

# read, write, program and verify on the 64- and 63-byte devices; their EEPROMs checked against
# the dumps after wine.
for pid in 0002 0003; do
  ids=(--vid 1209 --pid "$pid")
  expected_dump=$dir/cli-expected-dump-$pid.txt
  cp "$dir/cli-seed.txt" "$expected_dump"

  started=$(now)
  printf 'keep me\r\n' > "$work/image.txt"
  run read "${ids[@]}" --file image.txt --quiet
  expect_status 0 read
  grep -qx "Read 1024 bytes (0x000-0x3FF) into .*\\\\cli-work\\\\image.txt" "$work/out" ||
    fail "no line 'Read 1024 bytes (0x000-0x3FF) into ...\\image.txt': $(tr '\n' '|' < "$work/out")"
  head -n 1024 "$dir/cli-seed.txt" | crlf > "$work/expected.txt"
  expect_same "$work/expected.txt" "$work/image.txt" "the image file read"
  report "read_$pid" "$(seconds_since "$started")"

  # The upper blocks, 0x300-0x7FF.
  started=$(now)
  pattern 0x300 0x7FF "$pid" | crlf > "$work/upper.txt"
  { head -n 768 "$expected_dump"; pattern 0x300 0x7FF "$pid"; } > "$work/dump.next"
  mv "$work/dump.next" "$expected_dump"
  run write "${ids[@]}" --file upper.txt --quiet
  expect_status 0 write
  grep -qx "Wrote 1280 bytes (0x300-0x7FF) from .*\\\\cli-work\\\\upper.txt" "$work/out" ||
    fail "no line 'Wrote 1280 bytes (0x300-0x7FF) from ...': $(tr '\n' '|' < "$work/out")"
  report "write_$pid" "$(seconds_since "$started")"

  # Program: the first KiB, verified by the dialog's own pass; the file then holds the read-back.
  started=$(now)
  pattern 0 0x3FF $((pid + 50)) | crlf > "$work/program.txt"
  cp "$work/program.txt" "$work/expected.txt"
  { pattern 0 0x3FF $((pid + 50)); tail -n +1025 "$expected_dump"; } > "$work/dump.next"
  mv "$work/dump.next" "$expected_dump"
  run program "${ids[@]}" --file program.txt --quiet
  expect_status 0 program
  expect_line "Program EEPROM succeeds!"
  expect_same "$work/expected.txt" "$work/program.txt" "the image file read back"
  report "program_$pid" "$(seconds_since "$started")"

  # verify of the whole EEPROM as it must now be: equal, and one byte off: unequal.
  started=$(now)
  crlf < "$expected_dump" > "$work/whole.txt"
  run verify "${ids[@]}" --file whole.txt --quiet
  expect_status 0 "verify equal"
  sed '1500s/^\(0x05DB\) 0x\(..\)/\1 0x5A/' "$expected_dump" | crlf > "$work/off.txt"
  if cmp -s "$work/whole.txt" "$work/off.txt"; then
    sed '1500s/^\(0x05DB\) 0x\(..\)/\1 0xA5/' "$expected_dump" | crlf > "$work/off.txt"
  fi
  run verify "${ids[@]}" --file off.txt --quiet
  expect_status 1 "verify unequal"
  grep -q "^0x05DB: file 0x.., device 0x..$" "$work/out" ||
    fail "verify unequal names no 0x05DB: $(head -n 3 "$work/out" | tr '\n' '|')"
  report "verify_$pid" "$(seconds_since "$started")"
done

# Unplugged after 20 reports, in the middle of a read: as on Linux, status 4, the dialog's
# message, and the image file as it was.
started=$(now)
printf 'keep me\r\n' > "$work/image.txt"
cp "$work/image.txt" "$work/before.txt"
run read --vid 1209 --pid 0004 --file image.txt --quiet
expect_status 4 "read unplugged"
expect_line "USB device disconnected!"
expect_err_end "dorvane-cli: the programmer 1209:0004 was unplugged during the pass"
expect_same "$work/before.txt" "$work/image.txt" "the image file"
report unplug_mid_read "$(seconds_since "$started")"

# A device that never answers: the read waits in the driver until --timeout presses Stop, whose
# cancel ends the pending read; status 3, the image file as it was.
started=$(now)
run read --vid 1209 --pid 0005 --file image.txt --timeout 2
expect_status 3 "read of a silent device"
expect_err_end "dorvane-cli: stopped after --timeout 2 s"
expect_same "$work/before.txt" "$work/image.txt" "the image file"
report silent_stopped_by_timeout "$(seconds_since "$started")"

exit $status
