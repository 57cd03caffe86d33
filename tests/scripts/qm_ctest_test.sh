#!/usr/bin/env bash
# qm_ctest (scripts/common.sh) against a stand-in ctest put first on PATH, which
# plays one case per plan: a pass; a failure, then a pass on the rerun; a failure
# twice; a list of failed tests left by an earlier run, with a call that fails
# before any test runs (a test program's listing failed); no test matched; a
# rerun that matches no test; a failure with an empty list.
# usage: qm_ctest_test.sh COMMON_SH
set -uo pipefail
common=$(realpath "$1") || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/qm_ctest_test.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Each call takes the next line of $FAKE_CTEST_PLAN (counted in $FAKE_CTEST_CALLS,
# where it writes its working folder and arguments):
#   pass           every test passes; the list of failed tests is left as it is
#   fail NAME...   those tests fail: the list holds them
#   empty          a failure with an empty list
#   error          a test program's listing fails: nothing runs, the list is left
#   none           no test matched: exit 8 with --no-tests=error, else 0
cat >"$work/bin/ctest" <<'STANDIN'
#!/usr/bin/env bash
printf '%s|%s\n' "$PWD" "$*" >>"$FAKE_CTEST_CALLS"
n=$(wc -l <"$FAKE_CTEST_CALLS")
read -r what names <<<"$(sed -n "${n}p" "$FAKE_CTEST_PLAN")"
list=Testing/Temporary/LastTestsFailed.log
case "$what" in
  pass) echo "100% tests passed, 0 tests failed out of 3"; exit 0 ;;
  fail)
    mkdir -p Testing/Temporary; : >"$list"
    i=0
    for name in $names; do i=$((i + 1)); echo "$i:$name" >>"$list"; done
    echo "The following tests FAILED: $names"; echo "Errors while running CTest"; exit 8 ;;
  empty) mkdir -p Testing/Temporary; : >"$list"; echo "Errors while running CTest"; exit 8 ;;
  error) echo "CMake Error at x_tests[1]_include.cmake:5 (message):"; echo "  Error running test executable."; exit 8 ;;
  none)
    case " $* " in
      *" --no-tests=error "*) echo "No tests were found!!!" >&2; exit 8 ;;
      *) echo "No tests were found!!!"; exit 0 ;;
    esac ;;
  *) echo "stand-in ctest: call $n was not planned"; exit 99 ;;
esac
STANDIN
chmod +x "$work/bin/ctest"

failures=0
fail() { echo "FAILED: $case_name: $*"; failures=$((failures + 1)); }

# usage: play NAME STALE_LIST PLAN_LINE... -- QM_CTEST_OPTIONS...
# Runs qm_ctest on a fresh build folder (holding STALE_LIST as its list of failed
# tests when not empty); leaves its status in rc, its output in out and the
# stand-in's calls in calls[] (the arguments only, after checking the folder).
play() {
  case_name="$1" stale="$2"; shift 2
  local dir="$work/$case_name" line
  mkdir -p "$dir/build/Testing/Temporary"
  [ -n "$stale" ] && printf '%s\n' "$stale" >"$dir/build/Testing/Temporary/LastTestsFailed.log"
  : >"$dir/plan"; : >"$dir/calls"
  while [ "$1" != "--" ]; do echo "$1" >>"$dir/plan"; shift; done
  shift
  out=$(cd "$dir" && export PATH="$work/bin:$PATH" FAKE_CTEST_PLAN="$dir/plan" FAKE_CTEST_CALLS="$dir/calls" &&
    source "$common" && qm_ctest build "$@" 2>&1)
  rc=$?
  calls=()
  while IFS= read -r line; do
    [ "${line%%|*}" = "$dir/build" ] || fail "ctest ran in ${line%%|*}, not in $dir/build"
    calls+=("${line#*|}")
  done <"$dir/calls"
}
expect_calls() {
  local i
  [ "${#calls[@]}" -eq "$#" ] || fail "${#calls[@]} ctest calls, not $#: $(printf '[%s] ' "${calls[@]}")"
  for ((i = 0; i < $#; i++)); do
    local want="${@:i+1:1}"
    [ "${calls[i]:-}" = "$want" ] || fail "call $((i + 1)) was [${calls[i]:-}], not [$want]"
  done
}
expect_rc() {
  if [ "$1" = 0 ]; then [ "$rc" -eq 0 ] || fail "returned $rc, not 0"
  else [ "$rc" -ne 0 ] || fail "returned 0, not a failure"; fi
}
expect_said() { grep -qiF -- "$1" <<<"$out" || fail "did not say \"$1\"; it said: $out"; }

first="--output-on-failure --no-tests=error -j 4 -E ^serial"
rerun() { echo "--output-on-failure --no-tests=error -R ^($1)\$"; }

play pass "" pass -- -j 4 -E '^serial'
expect_rc 0; expect_calls "$first"

play stale-list-then-pass "12:Old.Stale" pass -- -j 4 -E '^serial'
expect_rc 0; expect_calls "$first"

play fail-then-pass "12:Old.Stale" "fail Cases/Reader.Reads/0 Plain.Name" pass -- -j 4 -E '^serial'
expect_rc 0; expect_calls "$first" "$(rerun 'Cases/Reader\.Reads/0|Plain\.Name')"
expect_said "rerunning"

play fail-twice "" "fail Flaky.Test" "fail Flaky.Test" -- -j 4 -E '^serial'
expect_rc 1; expect_calls "$first" "$(rerun 'Flaky\.Test')"
expect_said "failed again"

# the old names would pass if they were run again
play stale-list-listing-fails "3:Old.Passes" error pass -- -j 4 -E '^serial'
expect_rc 1; expect_calls "$first"
expect_said "wrote no list"

play no-test-matched "" none -- -j 4 -E '^serial'
expect_rc 1; expect_calls "$first"
expect_said "no test matched"

play rerun-matches-nothing "" "fail Long.Name" none -- -j 4 -E '^serial'
expect_rc 1; expect_calls "$first" "$(rerun 'Long\.Name')"
expect_said "no test matched"

play empty-list "" empty -- -j 4 -E '^serial'
expect_rc 1; expect_calls "$first"
expect_said "wrote no list"

if [ "$failures" -ne 0 ]; then echo "$failures failures"; exit 1; fi
echo "qm_ctest: every case as expected"
