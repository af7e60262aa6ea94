#!/usr/bin/env bash
# The bash completion of dorvane-cli: it loads, completes operations, the options an operation
# takes and --format's values, and offers every option that `dorvane-cli --help` lists.
#   completion_test.sh COMPLETION-FILE DORVANE-CLI
set -uo pipefail
completion="$1"
cli="$2"

failures=0
passes=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion does not load" >&2; exit 1; }
[[ "$(complete -p dorvane-cli 2>/dev/null)" == *"-F _dorvane_cli"* ]] ||
  fail "dorvane-cli has no completion function after loading $completion"

# complete WORD... : COMPREPLY for the command line whose last word is being completed.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _dorvane_cli dorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# expect "WORDS" "WANTED..." "UNWANTED..."
expect() {
  local line="$1" wanted="$2" unwanted="$3" word words
  read -ra words <<<"$line"
  [[ $line == *" " ]] && words+=("")  # a new, empty word is being completed
  complete_line "${words[@]}"
  local got=" ${COMPREPLY[*]} "
  for word in $wanted; do
    [[ $got == *" $word "* ]] || { fail "'$line' does not offer $word (got:$got)"; return; }
  done
  for word in $unwanted; do
    [[ $got != *" $word "* ]] || { fail "'$line' offers $word (got:$got)"; return; }
  done
  passes=$((passes + 1))
}

expect "dorvane-cli pro"                "program"                      "read --file"
expect "dorvane-cli "                   "read blank-check erase list"  "--file"
expect "dorvane-cli program --rea"      "--readback"                   "read"
expect "dorvane-cli read --rea"         ""                             "--readback"
expect "dorvane-cli erase --sim-s"      "--sim-seed --sim-silent"      "--simulate"
expect "dorvane-cli list --f"           "--format"                     "--file --fill"
expect "dorvane-cli read --format i"    "ihex"                         "text bin"
expect "dorvane-cli read --format = b"  "bin"                          "ihex"
expect "dorvane-cli read --vid 1"       ""                             "read --file"
expect "dorvane-cli --file x.txt ver"   "verify"                       "read"
expect "dorvane-cli --vid 1209 read "   ""                             "read write"
expect "dorvane-cli erase --ke"         ""                             "--keep"
expect "dorvane-cli program --ke"       "--keep"                       ""
expect "dorvane-cli --keep 0-F wri"     "write"                        "read"
expect "dorvane-cli verify --pro"       ""                             "--protect"
expect "dorvane-cli rec"                "records"                      "read"
expect "dorvane-cli records --format "  "csv jsonl"                    "text"
expect "dorvane-cli program --serial-o" "--serial-on-fail"             "--serial"
expect "dorvane-cli program --serial-on-fail " "reuse burn"            "--serial"
expect "dorvane-cli verify --seri"      ""                             "--serial --serial-pool"
expect "dorvane-cli program --serial-l" "--serial-list"               "--serial-pool"
expect "dorvane-cli serials --"         "--pool --station-db"          "--file --serial"

# Every option the usage text names is offered before the operation is known.
mapfile -t listed < <("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[[ ${#listed[@]} -gt 20 ]] || fail "'$cli --help' lists only ${#listed[@]} options"
complete_line dorvane-cli --
offered=" ${COMPREPLY[*]} "
for option in "${listed[@]}"; do
  [[ $offered == *" $option "* ]] || fail "'dorvane-cli --' does not offer $option"
done
passes=$((passes + 1))

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
