#!/usr/bin/env bash
# qm_run_limited (scripts/common.sh): a program that passes, one that fails and one
# that hangs (with a child of its own) under a one-second limit. The hung one is
# ended in time with its children, named as timed out, and the end of its log shown.
# usage: qm_run_limited_test.sh COMMON_SH
set -uo pipefail
common=$(realpath "$1") || exit 1
source "$common" || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/qm_run_limited_test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAILED: $case_name: $*"; failures=$((failures + 1)); }
expect_said() { grep -qF -- "$1" <<<"$out" || fail "did not say \"$1\"; it said: $out"; }
expect_not_said() { ! grep -qF -- "$1" <<<"$out" || fail "said \"$1\": $out"; }

case_name=passes
out=$(qm_run_limited 1 "good (pass)" "$work/good.log" sh -c 'echo all fine') && rc=0 || rc=$?
[ "$rc" -eq 0 ] || fail "returned $rc"
[ -z "$out" ] || fail "said: $out"
[ "$(cat "$work/good.log")" = "all fine" ] || fail "the log holds: $(cat "$work/good.log")"

case_name=fails
out=$(qm_run_limited 5 "bad (pass)" "$work/bad.log" sh -c 'echo the reason; exit 3') && rc=0 || rc=$?
[ "$rc" -ne 0 ] || fail "returned 0"
expect_said "the reason"
expect_said "bad (pass): FAILED"
expect_not_said "timed out"

case_name=hangs
start=$(date +%s)
out=$(qm_run_limited 1 "stuck (pass)" "$work/stuck.log" \
  sh -c 'echo waiting for nothing; sleep 120 & echo $! >"$0"; wait' "$work/child") && rc=0 || rc=$?
took=$(($(date +%s) - start))
[ "$rc" -ne 0 ] || fail "returned 0"
[ "$took" -lt 20 ] || fail "took $took s under a one-second limit"
expect_said "waiting for nothing"
expect_said "stuck (pass) timed out"
[ "$(tail -n 1 <<<"$out")" = "stuck (pass) timed out after 1 s" ] || fail "its last line is not the verdict: $out"
# the child is gone, or a zombie no one has collected yet
child=$(cat "$work/child" 2>/dev/null)
[ -n "$child" ] || fail "the program did not start its child"
sleep 0.5
if [ -n "$child" ] && [ -r "/proc/$child/stat" ] && [ "$(cut -d' ' -f3 "/proc/$child/stat")" != Z ]; then
  fail "the hung program's child runs on"; kill "$child"
fi

if [ "$failures" -ne 0 ]; then echo "$failures failures"; exit 1; fi
echo "qm_run_limited: every case as expected"
