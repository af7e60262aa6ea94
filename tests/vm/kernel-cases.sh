#!/bin/sh
# Runs inside the test machine as /run-test: dorvane-cli against the kernel's own hidraw driver,
# with dorvane-sim presenting the simulated programmer through /dev/uhid. Each case prints
# "CASE name PASS|FAIL seconds" on the console, with its reasons when it fails; the last line
# counts them. A command still running after GUARD seconds is stopped and fails its case.

CLI=/usr/bin/dorvane-cli
SIM=/usr/bin/dorvane-sim
GUARD=20

# The cases: name, function, arguments. Report sizes are the device's report bytes (64: a
# full-speed programmer, lengths 65 with the report-ID byte); chunks are data bytes per reply.
CASES='
list_shows_lengths_and_node     case_list          root     64
list_needs_no_access            case_list          operator 64
list_63_byte_reports            case_list          root     63
read_64_byte_reports_16         case_transfer      read     64 16
read_64_byte_reports_5          case_transfer      read     64 5
read_63_byte_reports_16         case_transfer      read     63 16
read_63_byte_reports_5          case_transfer      read     63 5
write_64_byte_reports_16        case_transfer      write    64 16
write_64_byte_reports_5         case_transfer      write    64 5
write_63_byte_reports_16        case_transfer      write    63 16
write_63_byte_reports_5         case_transfer      write    63 5
program_64_byte_reports_16      case_transfer      program  64 16
program_64_byte_reports_5       case_transfer      program  64 5
program_63_byte_reports_16      case_transfer      program  63 16
program_63_byte_reports_5       case_transfer      program  63 5
other_device_first_is_skipped   case_other_device
unplug_mid_read                 case_unplug        read
unplug_mid_write                case_unplug        write
silent_stopped_by_timeout       case_silent
no_access_then_group_access     case_access
port_kept_across_a_replug       case_replug
loop_six_parts_on_three_ports   case_loop          3 2 50
loop_replug_at_the_same_node    case_loop          1 3 0
loop_part_unplugged_mid_pass    case_loop          1 2 50 unplug
'

now() { cut -d' ' -f1 /proc/uptime; }
fail() { echo "$*" >> "$CASE_DIR/failures"; }

# Image lines "0x%04X 0x%02X" from FIRST to LAST: a pattern shifted by SALT, or one value.
pattern() {
  awk -v first=$(($1)) -v last=$(($2)) -v salt=$(($3)) 'BEGIN {
    for (a = first; a <= last; a++) printf "0x%04X 0x%02X\n", a, (a * 13 + int(a / 256) * 101 + salt) % 256
  }'
}
filled() {
  awk -v first=$(($1)) -v last=$(($2)) -v value=$(($3)) 'BEGIN {
    for (a = first; a <= last; a++) printf "0x%04X 0x%02X\n", a, value
  }'
}

# start_sim TAG ARGS...: starts dorvane-sim and waits for the node it prints, into NODE.
start_sim() {
  tag=$1
  shift
  # A node printed by an earlier run under the same tag is not this one's.
  rm -f "$CASE_DIR/sim-$tag.out"
  "$SIM" "$@" > "$CASE_DIR/sim-$tag.out" 2> "$CASE_DIR/sim-$tag.err" &
  echo $! > "$CASE_DIR/sim-$tag.pid"
  NODE=""
  tries=0
  while [ ! -s "$CASE_DIR/sim-$tag.out" ]; do
    if ! kill -0 "$(cat "$CASE_DIR/sim-$tag.pid")" 2>/dev/null; then
      fail "dorvane-sim $tag ended early: $(cat "$CASE_DIR/sim-$tag.err")"
      return 1
    fi
    tries=$((tries + 1))
    if [ $tries -gt 400 ]; then
      fail "dorvane-sim $tag printed no node"
      return 1
    fi
    usleep 50000
  done
  NODE=$(head -n 1 "$CASE_DIR/sim-$tag.out")
  case "$NODE" in
    /dev/hidraw[0-9]*) ;;
    *) fail "dorvane-sim $tag printed '$NODE', not a /dev/hidrawN"; return 1 ;;
  esac
}

# stop_sim TAG: ends dorvane-sim as Ctrl-C would; it writes its dump and exits 0.
stop_sim() {
  pid=$(cat "$CASE_DIR/sim-$1.pid")
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  sim_status=$?
  rm -f "$CASE_DIR/sim-$1.pid"
  [ $sim_status -eq 0 ] || fail "dorvane-sim $1 ended with status $sim_status: $(cat "$CASE_DIR/sim-$1.err")"
}

# run_cli USER ARGS...: dorvane-cli as USER in the case's work folder; STATUS, out and err.
run_cli() {
  user=$1
  shift
  if [ "$user" = root ]; then
    (cd "$WORK" && exec timeout -s TERM $GUARD "$CLI" "$@") > "$CASE_DIR/out" 2> "$CASE_DIR/err"
  else
    # su would take the command line's options for its own: the command goes in a script.
    {
      printf 'cd %s && exec timeout -s TERM %s %s' "$WORK" "$GUARD" "$CLI"
      printf " '%s'" "$@"
      printf '\n'
    } > "$CASE_DIR/as-$user.sh"
    su -s /bin/sh "$user" -c "/bin/sh $CASE_DIR/as-$user.sh" > "$CASE_DIR/out" 2> "$CASE_DIR/err"
  fi
  STATUS=$?
}

expect_status() {
  [ "$STATUS" = "$1" ] ||
    fail "dorvane-cli $2: status $STATUS, expected $1; out: $(head -n 3 "$CASE_DIR/out" | tr '\n' '|') err: $(tail -n 2 "$CASE_DIR/err" | tr '\n' '|')"
}
expect_line() {
  grep -qxF -- "$1" "$CASE_DIR/out" || fail "no line '$1' on standard output: $(head -n 4 "$CASE_DIR/out" | tr '\n' '|')"
}
expect_same() {
  cmp -s "$1" "$2" || fail "$3 differs: $(diff "$1" "$2" 2>&1 | head -n 5 | tr '\n' '|')"
}
expect_gone() {
  [ ! -e "$1" ] || fail "$1 is still there after the unplug"
}

case_list() {
  user=$1 bytes=$2
  # Without --port, dorvane-sim announces dorvane-sim/PID, which list shows as its port.
  start_sim a --sim-report-bytes "$bytes" || return
  if [ "$user" != root ] && su -s /bin/sh "$user" -c "test -r '$NODE' || test -w '$NODE'"; then
    fail "$user has access to $NODE"
  fi
  run_cli "$user" list
  expect_status 0 list
  length=$((bytes + 1))
  expect_line "1209:0001 in $length out $length dorvane-sim/$(cat "$CASE_DIR/sim-a.pid") $NODE"
  stop_sim a
}

case_transfer() {
  operation=$1 bytes=$2 chunk=$3
  salt=$((bytes * 3 + chunk))
  common="--sim-report-bytes $bytes --sim-chunk $chunk --sim-dump $CASE_DIR/dump.txt"
  case "$operation" in
    read)
      pattern 0 0x7FF "$salt" > "$CASE_DIR/seed.txt"
      head -n 1024 "$CASE_DIR/seed.txt" > "$CASE_DIR/expected-image.txt"
      cp "$CASE_DIR/seed.txt" "$CASE_DIR/expected-dump.txt"
      start_sim a $common --sim-seed "$CASE_DIR/seed.txt" || return
      run_cli root read --file image.txt --quiet
      expect_status 0 read
      expect_line "Read 1024 bytes (0x000-0x3FF) into $WORK/image.txt"
      expect_same "$CASE_DIR/expected-image.txt" "$WORK/image.txt" "the image file read"
      ;;
    write)
      # The upper blocks: device address bytes 0xA6 to 0xAE.
      pattern 0x300 0x7FF "$salt" > "$WORK/image.txt"
      { filled 0 0x2FF 0xFF; cat "$WORK/image.txt"; } > "$CASE_DIR/expected-dump.txt"
      start_sim a $common || return
      run_cli root write --file image.txt --quiet
      expect_status 0 write
      expect_line "Wrote 1280 bytes (0x300-0x7FF) from $WORK/image.txt"
      ;;
    program)
      pattern 0 0x3FF "$salt" > "$WORK/image.txt"
      { cat "$WORK/image.txt"; filled 0x400 0x7FF 0x00; } > "$CASE_DIR/expected-dump.txt"
      start_sim a $common --sim-fill 00 || return
      run_cli root program --file image.txt --quiet
      expect_status 0 program
      expect_line "Program EEPROM succeeds!"
      ;;
  esac
  stop_sim a
  expect_same "$CASE_DIR/expected-dump.txt" "$CASE_DIR/dump.txt" "the EEPROM (--sim-dump)"
}

case_other_device() {
  # A binary dump, as its name says.
  # Each announces the port it is given, which list shows before the node.
  start_sim other --vid 1234 --pid 5678 --port fixture-other --sim-fill 00 \
    --sim-dump "$CASE_DIR/other-dump.bin" || return
  other=$NODE
  start_sim a --port fixture-a --sim-dump "$CASE_DIR/dump.txt" || return
  run_cli root list
  expect_status 0 list
  printf '%s\n' "1234:5678 in 65 out 65 fixture-other $other" "1209:0001 in 65 out 65 fixture-a $NODE" \
    > "$CASE_DIR/expected-list"
  expect_same "$CASE_DIR/expected-list" "$CASE_DIR/out" "the list"
  pattern 0 0x3FF 7 > "$WORK/image.txt"
  { cat "$WORK/image.txt"; filled 0x400 0x7FF 0xFF; } > "$CASE_DIR/expected-dump.txt"
  run_cli root program --file image.txt --quiet
  expect_status 0 program
  expect_line "Program EEPROM succeeds!"
  stop_sim a
  stop_sim other
  expect_same "$CASE_DIR/expected-dump.txt" "$CASE_DIR/dump.txt" "the programmer's EEPROM"
  head -c 2048 /dev/zero > "$CASE_DIR/untouched.bin"
  expect_same "$CASE_DIR/untouched.bin" "$CASE_DIR/other-dump.bin" "the other device's EEPROM"
}

case_unplug() {
  operation=$1
  pattern 0 0x7FF 3 > "$CASE_DIR/seed.txt"
  if [ "$operation" = read ]; then
    printf 'keep me\n' > "$WORK/image.txt"
  else
    pattern 0 0x3FF 5 > "$WORK/image.txt"
  fi
  cp "$WORK/image.txt" "$CASE_DIR/before.txt"
  # Twenty reports: ten requests and their replies, then the device is destroyed.
  start_sim a --sim-seed "$CASE_DIR/seed.txt" --sim-unplug-after 20 || return
  run_cli root "$operation" --file image.txt --quiet
  expect_status 4 "$operation"
  expect_line "USB device disconnected!"
  [ "$(tail -n 1 "$CASE_DIR/err")" = "dorvane-cli: the programmer 1209:0001 was unplugged during the pass" ] ||
    fail "standard error ends with '$(tail -n 1 "$CASE_DIR/err")'"
  expect_same "$CASE_DIR/before.txt" "$WORK/image.txt" "the image file"
  expect_gone "$NODE"
  grep -q unplugged "$CASE_DIR/sim-a.err" || fail "dorvane-sim did not unplug: $(cat "$CASE_DIR/sim-a.err")"
  stop_sim a
}

case_silent() {
  printf 'keep me\n' > "$WORK/image.txt"
  cp "$WORK/image.txt" "$CASE_DIR/before.txt"
  start_sim a --sim-silent || return
  run_cli root read --file image.txt --timeout 2
  expect_status 3 read
  expect_same "$CASE_DIR/before.txt" "$WORK/image.txt" "the image file"
  [ "$(tail -n 1 "$CASE_DIR/err")" = "dorvane-cli: stopped after --timeout 2 s" ] ||
    fail "standard error ends with '$(tail -n 1 "$CASE_DIR/err")'"
  stop_sim a
}

case_access() {
  pattern 0 0x7FF 9 > "$CASE_DIR/seed.txt"
  head -n 1024 "$CASE_DIR/seed.txt" > "$CASE_DIR/expected-image.txt"
  printf 'keep me\n' > "$WORK/image.txt"
  chown operator:operator "$WORK/image.txt"
  cp "$WORK/image.txt" "$CASE_DIR/before.txt"
  start_sim a --sim-seed "$CASE_DIR/seed.txt" || return
  run_cli operator read --file image.txt --quiet
  expect_status 4 "read without access"
  expect_line "Fail to connect USB device!"
  [ "$(tail -n 1 "$CASE_DIR/err")" = "dorvane-cli: cannot open the programmer 1209:0001: Permission denied" ] ||
    fail "standard error ends with '$(tail -n 1 "$CASE_DIR/err")'"
  expect_same "$CASE_DIR/before.txt" "$WORK/image.txt" "the image file"
  # What the shipped udev rule does for the programmer: the node readable and writable by the
  # group the operator is in.
  chgrp plugdev "$NODE" && chmod 0660 "$NODE"
  run_cli operator read --file image.txt --quiet
  expect_status 0 "read with group access"
  expect_same "$CASE_DIR/expected-image.txt" "$WORK/image.txt" "the image file read"
  stop_sim a
}

# await_sim TAG: waits for dorvane-sim to end by itself (after its last part) with status 0.
await_sim() {
  pid=$(cat "$CASE_DIR/sim-$1.pid")
  tries=0
  while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt $((GUARD * 20)) ]; then
      fail "dorvane-sim $1 still runs: $(tail -n 2 "$CASE_DIR/sim-$1.err" | tr '\n' '|')"
      return 1
    fi
    usleep 50000
  done
  wait "$pid"
  sim_status=$?
  rm -f "$CASE_DIR/sim-$1.pid"
  [ $sim_status -eq 0 ] || fail "dorvane-sim $1 ended with status $sim_status: $(cat "$CASE_DIR/sim-$1.err")"
}

case_replug() {
  start_sim a --port fixture-a --sim-dump "$CASE_DIR/dump-a.txt" || return
  first=$NODE
  start_sim b --port fixture-b --sim-dump "$CASE_DIR/dump-b.txt" || return
  other=$NODE
  # Unplugged: its process ends, and the kernel destroys the device.
  stop_sim a
  expect_gone "$first"
  # A third device takes the number it left, so the replugged one gets a node of its own.
  start_sim c --port fixture-c || return
  start_sim a --port fixture-a --sim-dump "$CASE_DIR/dump-a.txt" || return
  [ "$NODE" != "$first" ] || fail "the replugged device is at $first again"
  run_cli root list
  expect_status 0 list
  expect_line "1209:0001 in 65 out 65 fixture-a $NODE"
  expect_line "1209:0001 in 65 out 65 fixture-b $other"
  [ "$(grep -c fixture-a "$CASE_DIR/out")" = 1 ] || fail "fixture-a listed more than once"
  pattern 0 0x3FF 13 > "$WORK/image.txt"
  { cat "$WORK/image.txt"; filled 0x400 0x7FF 0xFF; } > "$CASE_DIR/expected-dump.txt"
  run_cli root program --file image.txt --port fixture-a --quiet
  expect_status 0 "program --port fixture-a"
  expect_line "Program EEPROM succeeds!"
  stop_sim a
  stop_sim b
  stop_sim c
  expect_same "$CASE_DIR/expected-dump.txt" "$CASE_DIR/dump-a.txt" "the replugged device's EEPROM"
  filled 0 0x7FF 0xFF > "$CASE_DIR/erased.txt"
  expect_same "$CASE_DIR/erased.txt" "$CASE_DIR/dump-b.txt" "the other port's EEPROM"
}

# case_loop SOCKETS PARTS PLUG_MS [unplug]: a station over SOCKETS dorvane-sim sockets of PARTS
# parts each, the next part in PLUG_MS after a pull (0: so fast that it gets the node its last
# part had); with unplug every second part of a socket unplugs itself in the middle of its pass.
case_loop() {
  sockets=$1 parts=$2 plug=$3 fault=$4
  total=$((sockets * parts))
  faulty=0
  faults=""
  if [ "$fault" = unplug ]; then
    faulty=$((parts / 2))
    faults="--sim-fault-every 2 --sim-unplug-after 20"
  fi
  good=$((total - sockets * faulty))
  pattern 0 0x3FF 17 > "$WORK/image.txt"
  ports=""
  n=1
  while [ $n -le "$sockets" ]; do
    start_sim "$n" --port "line-$n" --sim-parts "$parts" --sim-plug-ms "$plug" $faults || return
    ports="$ports --port line-$n"
    n=$((n + 1))
  done
  run_cli root program --file image.txt --loop --count "$total" $ports \
    --serial 0x3FC,4,dec --serial-pool vm --serial-start 1000 \
    --station-db "$CASE_DIR/station.sqlite" --records "$CASE_DIR/parts.csv"
  expect_status $((faulty > 0)) "program --loop --count $total"
  n=1
  while [ $n -le "$sockets" ]; do
    got=$(grep -cE "^PASS line-$n serial 10[0-9]{2} [0-9]+\.[0-9]{2} s\$" "$CASE_DIR/out")
    [ "$got" = $((parts - faulty)) ] ||
      fail "line-$n: $got PASS lines, not $((parts - faulty)): $(tr '\n' '|' < "$CASE_DIR/out")"
    got=$(grep -cE "^FAIL line-$n serial 10[0-9]{2} unplugged \"Part unplugged\" \"the programmer /dev/hidraw[0-9]+ \\(1209:0001\\) was unplugged during the pass\" [0-9]+\.[0-9]{2} s\$" "$CASE_DIR/out")
    [ "$got" = "$faulty" ] ||
      fail "line-$n: $got FAIL lines, not $faulty: $(tr '\n' '|' < "$CASE_DIR/out")"
    n=$((n + 1))
  done
  serials=$(awk '$1 == "PASS" { print $4 }' "$CASE_DIR/out" | sort -u | wc -l)
  [ "$serials" = "$good" ] || fail "$serials distinct serial numbers, not $good"
  yield=$(awk -v p="$good" -v t="$total" 'BEGIN { printf "%.1f", 100 * p / t }')
  # The case's own store begins its shift, which counts the parts as the station does.
  grep -qE "^Summary: $total parts, $good passed, $((total - good)) failed, yield $yield%, [0-9]+ parts per hour, shift: $good passed, $((total - good)) failed\$" \
    "$CASE_DIR/out" || fail "no summary line: $(tail -n 1 "$CASE_DIR/out")"
  # One record a part; those that passed with the port and number their lines told.
  records=$(tail -n +2 "$CASE_DIR/parts.csv" | wc -l)
  [ "$records" = "$total" ] ||
    fail "$records records, not $total: $(cut -d, -f5,11-13 "$CASE_DIR/parts.csv" | tr '\n' '|')"
  passes=$(awk -F, 'NR > 1 && $12 == "pass" { print $5 " " $11 }' "$CASE_DIR/parts.csv" | sort)
  told=$(awk '$1 == "PASS" { print $2 " " $4 }' "$CASE_DIR/out" | sort)
  [ "$passes" = "$told" ] || fail "the records ($passes) are not the parts told ($told)"
  # Each socket's dorvane-sim ends by itself once its last part is pulled.
  n=1
  while [ $n -le "$sockets" ]; do
    await_sim "$n"
    n=$((n + 1))
  done
  if [ "$plug" = 0 ]; then
    nodes=$(sed -n 's/^dorvane-sim: part [0-9]* of [0-9]* is //p' "$CASE_DIR/sim-1.err" | sort -u | wc -l)
    [ "$nodes" = 1 ] || fail "the parts got $nodes nodes: the case needs them at one"
  fi
  if [ "$fault" = unplug ]; then
    grep -qx "dorvane-sim: part 2 unplugged itself" "$CASE_DIR/sim-1.err" ||
      fail "part 2 did not unplug itself: $(tr '\n' '|' < "$CASE_DIR/sim-1.err")"
  fi
}

# A user without any access to the device nodes, in the group a udev rule would give access.
cat > /etc/passwd <<'USERS'
root:x:0:0:root:/root:/bin/sh
operator:x:1000:1000:operator:/home/operator:/bin/sh
USERS
cat > /etc/group <<'GROUPS'
root:x:0:
plugdev:x:46:operator
operator:x:1000:
GROUPS
mkdir -p /home/operator && chown operator:operator /home/operator

# dorvane.cases=REGEX on the kernel's command line runs only the cases whose names match.
only=$(sed -n 's/.*dorvane\.cases=\([^ ]*\).*/\1/p' /proc/cmdline)

passed=0
failed=0
while read -r name function arguments; do
  [ -n "$name" ] || continue
  if [ -n "$only" ] && ! echo "$name" | grep -Eq -- "$only"; then
    continue
  fi
  CASE_DIR=/tmp/cases/$name
  WORK=$CASE_DIR/work
  mkdir -p "$WORK"
  chown operator:operator "$WORK"
  started=$(now)
  $function $arguments < /dev/null
  # Whatever a failed case left running.
  for pidfile in "$CASE_DIR"/sim-*.pid; do
    [ -f "$pidfile" ] || continue
    kill -TERM "$(cat "$pidfile")" 2>/dev/null
    wait "$(cat "$pidfile")" 2>/dev/null
  done
  seconds=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  if [ -s "$CASE_DIR/failures" ]; then
    failed=$((failed + 1))
    echo "CASE $name FAIL ${seconds}s"
    sed 's/^/  why: /' "$CASE_DIR/failures"
    for log in "$CASE_DIR"/err "$CASE_DIR"/sim-*.err; do
      [ -s "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" | tail -n 5
    done
  else
    passed=$((passed + 1))
    echo "CASE $name PASS ${seconds}s"
  fi
done <<END_OF_CASES
$CASES
END_OF_CASES

# How the kernel took the devices, for the record.
dmesg | grep -E 'uhid|hidraw' | sed 's/^/dmesg: /' | tail -n 6
echo "CASES: $passed passed, $failed failed"
[ $failed -eq 0 ]
