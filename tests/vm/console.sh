# Sourced by kernel-test and windows-test: timing, and reading how a test machine ended from its
# serial console (the markers tests/vm/init writes).

seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# The serial log of a finished machine, without carriage returns, as WORK/console.log.
save_console() { tr -d '\r' < "$1/serial.log" > "$1/console.log"; }

# Judges WORK/console.log: exits 1 with NAME's message when the machine never reached its init,
# WHAT did not finish within TIMEOUT seconds, or a module did not load. Otherwise sets vm_ready
# (the uptime at init), vm_status (what /run-test returned) and vm_ran (its seconds, guest clock).
#   judge_console NAME WORK TIMEOUT WHAT
judge_console() {
  local name=$1 console=$2/console.log timeout=$3 what=$4 ended
  vm_ready=$(sed -n 's/^VM-READY uptime=\([0-9.]*\).*/\1/p' "$console")
  ended=$(sed -n 's/^VM-EXIT status=\([0-9]*\) uptime=\([0-9.]*\).*/\1 \2/p' "$console")
  if [ -z "$vm_ready" ]; then
    echo "$name: FAILED: the machine never reached its init (see $console)" >&2
    tail -n 30 "$console" >&2
    exit 1
  fi
  if [ -z "$ended" ]; then
    echo "$name: FAILED: $what did not finish within ${timeout} s (see $console)" >&2
    tail -n 30 "$console" >&2
    exit 1
  fi
  vm_status=${ended%% *}
  vm_ran=$(awk -v a="$vm_ready" -v b="${ended#* }" 'BEGIN { printf "%.1f", b - a }')
  if grep -q '^VM-MODULE-FAILED' "$console"; then
    echo "$name: FAILED: a module did not load" >&2
    exit 1
  fi
}
