#!/usr/bin/env bash
# run_script_test.sh PROGRAM SCRIPT_DIR NAME WORK_DIR
# Runs SCRIPT_DIR/NAME.txt on a fresh world and compares the output with NAME.expected; then,
# when NAME.restart.txt exists, runs it on the same world and compares with
# NAME.restart.expected. Options for the run may be given on the script's first line as
# "# args: --strict ..."; SCRIPT_DIR/test.conf, when present, is passed as --config. The exit
# status must be 0, or the number in NAME.expected.rc.
set -euo pipefail
prog="$1"; dir="$2"; name="$3"; work="$4"
world="$work/$name"
rm -rf "$world"
mkdir -p "$work"
status=0
run_one() {
  local script="$1" expected="$2"
  local args=()
  local first
  first="$(head -n 1 "$script")"
  if [[ "$first" == "# args: "* ]]; then
    read -r -a args <<<"${first#\# args: }"
  fi
  if [[ -f "$dir/test.conf" ]]; then args+=(--config "$dir/test.conf"); fi
  local out rc=0
  out="$("$prog" --world "$world" --script "$script" "${args[@]}" 2>/dev/null)" || rc=$?
  local want_rc=0
  if [[ -f "$expected.rc" ]]; then want_rc="$(cat "$expected.rc")"; fi
  if ! diff -u "$expected" <(printf '%s\n' "$out"); then
    echo "FAIL: $script: output differs from $expected"
    status=1
  fi
  if [[ "$rc" != "$want_rc" ]]; then
    echo "FAIL: $script: exit status $rc, expected $want_rc"
    status=1
  fi
}
run_one "$dir/$name.txt" "$dir/$name.expected"
if [[ -f "$dir/$name.restart.txt" ]]; then
  run_one "$dir/$name.restart.txt" "$dir/$name.restart.expected"
fi
rm -rf "$world"
exit $status
