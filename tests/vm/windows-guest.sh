#!/bin/sh
# Runs inside the test machine as /run-test: mounts the host's root (read-only) and the Windows
# build folder (writable) over 9p, builds a chroot of the host's system from them, and there
# runs tests/windows/wine-tests for the build as the build folder's owner, in a 32-bit prefix
# as on 32-bit Windows. Its status is the tests'. /etc/windows-test.conf gives source (the
# source tree), build (the build folder, in the source tree), preset, and command (run in place
# of the tests when set), and sim (dorvane-sim, when the Windows programs are to be tested against
# a HID device).
. /etc/windows-test.conf
root=/sysroot
say() { echo "windows-guest: $*"; }
now() { cut -d' ' -f1 /proc/uptime; }
started=$(now)

# Both shares read through the machine's page cache: a plain 9p read that a signal interrupts
# ends short, and wine, which reads the sections of an executable with one pread and signals its
# threads often, then runs zeros. Only the machine changes the build folder while it runs; its
# writes reach the host by the sync at the end.
options=trans=virtio,version=9p2000.L,msize=262144
mkdir -p "$root" /source
mount -t 9p -o "$options,ro,cache=loose" hostroot "$root" || { say "cannot mount the host's root"; exit 1; }
# Kept before /tmp and /run are covered, should the source tree be in one of them.
mount -o bind "$root$source" /source

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t devtmpfs devtmpfs "$root/dev"
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
if [ ! -d "$root$source" ]; then
  mkdir -p "$root$source"
  mount -o bind /source "$root$source"
fi
mount -t 9p -o "$options,cache=loose" work "$root$build" || { say "cannot mount the build folder"; exit 1; }
owner=$(stat -c %u:%g "$root$build")
# The wine prefix lives for this run only: in the machine's memory, not written through 9p.
mkdir -p "$root$build/wineprefix"
mount -t tmpfs -o "mode=0755,uid=${owner%:*},gid=${owner#*:}" tmpfs "$root$build/wineprefix"
say "host root and $build mounted in $(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s; running as $owner"

# A HID device for the Windows programs: dorvane-sim, seeded, through the kernel's uhid and
# hidraw drivers. It starts before any wine process: without udevd, winebus lists the hidraw
# nodes once, when it starts. The node is the wine user's, as a udev rule would make it.
hid_dir=""
sim_pids=""
# start_sim TAG ARGS...: one dorvane-sim, its node given to the wine user.
start_sim() {
  tag=$1
  shift
  chroot "$root" "$sim" "$@" > "/tmp/sim-$tag.out" 2> "/tmp/sim-$tag.err" &
  sim_pids="$sim_pids $!"
  tries=0
  while [ ! -s "/tmp/sim-$tag.out" ] && kill -0 $! 2>/dev/null && [ $tries -lt 400 ]; do
    tries=$((tries + 1))
    usleep 50000
  done
  node=$(head -n 1 "/tmp/sim-$tag.out")
  case "$node" in
    /dev/hidraw[0-9]*) chown "$owner" "$root$node" && chmod 0600 "$root$node"
                       say "dorvane-sim $tag is $node" ;;
    *) say "dorvane-sim $tag gave no hidraw node: $(cat "/tmp/sim-$tag.err")"; return 1 ;;
  esac
}
if [ -n "${sim:-}" ]; then
  hid_dir=$build/wine-hid
  mkdir -p "$root$hid_dir"
  rm -rf "${root:?}${hid_dir:?}"/*
  awk 'BEGIN { for (a = 0; a < 2048; a++) printf "0x%04X 0x%02X\n", a, (a * 13 + int(a / 256) * 101 + 5) % 256 }' \
    > "$root$hid_dir/seed.txt"
  # The command line's devices (tests/windows/cli_with_hid_devices.sh): another seed.
  awk 'BEGIN { for (a = 0; a < 2048; a++) printf "0x%04X 0x%02X\n", a, (a * 29 + int(a / 256) * 7 + 3) % 256 }' \
    > "$root$hid_dir/cli-seed.txt"
  chown -R "$owner" "$root$hid_dir"
  start_sim dialog --sim-seed "$hid_dir/seed.txt" --sim-dump "$hid_dir/dump.txt" || exit 1
  start_sim cli-0002 --pid 0002 --sim-seed "$hid_dir/cli-seed.txt" \
    --sim-dump "$hid_dir/cli-dump-0002.txt" || exit 1
  start_sim cli-0003 --pid 0003 --sim-report-bytes 63 --sim-seed "$hid_dir/cli-seed.txt" \
    --sim-dump "$hid_dir/cli-dump-0003.txt" || exit 1
  start_sim cli-0004 --pid 0004 --sim-seed "$hid_dir/cli-seed.txt" --sim-unplug-after 20 || exit 1
  start_sim cli-0005 --pid 0005 --sim-silent || exit 1
fi

# A clean environment, as a login would give; HOME in /tmp, as the shared root is read-only.
# The command-line tests are left out here: emulated, the table's 146 cases, most of them a
# start of dorvane-cli.exe, ran for more than 11 minutes (50 s on the host), and the 64-bit build
# runs the same table on the host.
chroot "$root" /usr/sbin/chroot --userspec="$owner" / /usr/bin/env -i \
  PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin HOME=/tmp LANG=C.UTF-8 \
  WINEARCH=win32 WINE_TESTS_WAIT_FOR_SETUP=1 ${hid_dir:+DORVANE_WINE_HID=$hid_dir} \
  WINE_TESTS_EXCLUDE='^cli_tests$' \
  /bin/bash -c 'cd "$1" && if [ -n "$3" ]; then eval "$3"; else exec tests/windows/wine-tests "$2" wine; fi' \
  windows-guest \
  "$source" "$preset" "${command:-}"
status=$?

# The simulators write their EEPROMs out as they end: for the dialog's, the programmed image
# below 0x400 and the seed from there on, when the cases got that far; for the command line's,
# what its cases wrote.
if [ -n "$hid_dir" ]; then
  for pid in $sim_pids; do
    kill -TERM "$pid"
    wait "$pid" || { say "a dorvane-sim ended with an error: $(cat /tmp/sim-*.err)"; status=1; }
  done
fi
if [ -n "$hid_dir" ] && [ ! -f "$root$hid_dir/expected-dump.txt" ]; then
  # A command in place of the tests may leave the cases out.
  if [ -z "${command:-}" ]; then
    say "FAIL: no Program EEPROM case ran against dorvane-sim"
    status=1
  fi
elif [ -n "$hid_dir" ]; then
  if cmp -s "$root$hid_dir/expected-dump.txt" "$root$hid_dir/dump.txt"; then
    say "the simulator's EEPROM is what Dorvane.exe programmed, byte for byte"
  else
    say "FAIL: the simulator's EEPROM differs from what Dorvane.exe programmed:"
    diff "$root$hid_dir/expected-dump.txt" "$root$hid_dir/dump.txt" | head -n 6
    status=1
  fi
fi
if [ -n "$hid_dir" ]; then
  for pid in 0002 0003; do
    expected=$root$hid_dir/cli-expected-dump-$pid.txt
    if [ ! -f "$expected" ]; then
      [ -n "${command:-}" ] || { say "FAIL: no dorvane-cli.exe case ran against 1209:$pid"; status=1; }
    elif cmp -s "$expected" "$root$hid_dir/cli-dump-$pid.txt"; then
      say "1209:$pid's EEPROM is what dorvane-cli.exe wrote, byte for byte"
    else
      say "FAIL: 1209:$pid's EEPROM differs from what dorvane-cli.exe wrote:"
      diff "$expected" "$root$hid_dir/cli-dump-$pid.txt" | head -n 6
      status=1
    fi
  done
fi
sync
exit $status
