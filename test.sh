#!/usr/bin/env bash
# Installs what is missing, builds every tree, then runs every test: the whole suite
# (GUI tests under Xvfb), the headless tests again under AddressSanitizer + UBSan, the
# threaded code under ThreadSanitizer and the fuzz targets. No test may change the
# program's data folder: a listing of data/ taken after all builds must equal the
# one taken after all tests. Nor the user's profile: the tests run with the per-user
# folders (XDG_CONFIG_HOME and the others) pointed at a temporary folder, each test
# program makes one of its own again (tests/own_profile.cpp), and the user's
# profile files must be as they were before the run.
set -euo pipefail
QM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$QM_ROOT"
source scripts/common.sh

# the user's profile files, where the user's own programs keep them
user_config="${XDG_CONFIG_HOME:-${HOME:-/root}/.config}"
profile_files=("$user_config/QuillmontApp" "$user_config/QtProject.conf")
profile_before="$(qm_listing "${profile_files[@]}")"

./scripts/setup-deps.sh
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb
jobs="${QM_JOBS:-$(nproc)}"

# names, sizes and modification times of everything under data/
data_listing() {
  (cd "$QM_ROOT/data" && find . -printf '%p\t%y\t%s\t%T@\n' | LC_ALL=C sort)
}

echo "== build"
qm_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (address, undefined)"
qm_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_GUI=OFF -DQM_BENCH=OFF

echo "== thread sanitizer build (threaded platform, foundation and engine code, the debugger, the app and its writer thread)"
tsan_targets=(platform_tests foundation_tests engine_tests debugger_tests app_tests)
for t in "${tsan_targets[@]}"; do
  qm_build_target build-tsan "$t" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_GUI=OFF -DQM_BENCH=OFF
done

have_fuzz=0
if ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  have_fuzz=1
  echo "== fuzz build (clang, libFuzzer)"
  CC=clang CXX=clang++ qm_build_target build-fuzz fuzzers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON -DQM_GUI=OFF -DQM_BENCH=OFF
fi

# every build (and the asset generators it runs) is done: from here on data/ stays as it is
data_before="$(data_listing)"

# the tests, and everything they start, keep settings, caches and data here
test_home="$(mktemp -d "${TMPDIR:-/tmp}/qm_test_home.XXXXXX")"
trap 'qm_stop_xvfb; rm -rf "$test_home"' EXIT
# The tests' temporary folders are made in TMPDIR, inside the home, so what a test
# that crashes or times out leaves goes with it. Both are passable for a test's
# child that drops to an unprivileged user; TMPDIR is open to all like /tmp.
chmod 0711 "$test_home"
mkdir -m 1777 "$test_home/tmp"
export TMPDIR="$test_home/tmp"
export XDG_CONFIG_HOME="$test_home/config" XDG_CACHE_HOME="$test_home/cache"
export XDG_DATA_HOME="$test_home/data" XDG_STATE_HOME="$test_home/state"

QM_FORCE_XVFB=1 qm_start_xvfb

echo "== tests"
status=0
# Tests that drive the real program with real input (pointer and keyboard grabs,
# xdotool, window focus), and tests that use the display's clipboard (shared by
# every client of the display), share the one display: they run one at a time,
# after the others (a parameterised test's name starts with its instance
# prefix, "Cases/"). A display test can lose its X connection on a loaded machine:
# qm_ctest runs the failed ones once more, alone, by name; a test that fails again
# fails the run. A test's time limit is its TIMEOUT (cmake/QmHelpers.cmake).
serial='^([A-Za-z]+/)?((ShellWindow|[A-Za-z]*Program[A-Za-z]*|LuaEditorWindow|DibClipboardGui)\.|WidgetFixture\.Clipboard)'
qm_ctest build -j "$jobs" -E "$serial" || status=1
qm_ctest build -R "$serial" || status=1

echo "== sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$QM_ROOT/tests/lsan.supp"
qm_ctest build-asan -j "$jobs" -L headless || status=1

# Each program runs from a folder inside the test home, so what it writes in its
# working folder (its log, quillmont.log) goes with the home; one that has not
# ended after 15 minutes is stopped and named, with the end of its log.
echo "== thread sanitizer tests"
tsan_work="$test_home/tsan"
mkdir "$tsan_work"
for t in "${tsan_targets[@]}"; do
  bin=$(find "$QM_ROOT/build-tsan/tests" -name "$t" -type f -executable | head -n1)
  echo "-- $t"
  (cd "$tsan_work" && qm_run_limited 900 "$t (tsan)" "$QM_ROOT/build-tsan/$t.log" \
    env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$bin" --gtest_brief=1) || status=1
done

# As root, the headless tests run once more as an unprivileged user (nobody, the
# user the tests drop to): a test only root can pass fails here. That user may not
# reach the checkout (under root's home, say), so copies of the test programs run
# from a folder of its own inside the test home, with copies of the data and
# plug-in folders named through the variables the tests read in place of their
# built-in paths (tests/built_in_paths.h). Each program checks that it runs as
# QM_UNPRIVILEGED_UID (tests/own_profile.cpp), so the pass cannot pass as root.
if [ "$(id -u)" -eq 0 ]; then
  echo "== headless tests as an unprivileged user"
  nobody=65534
  own="$test_home/unprivileged"
  as_nobody=(setpriv --reuid="$nobody" --regid="$nobody" --clear-groups
    env HOME="$own" QM_UNPRIVILEGED_UID="$nobody" QM_DATA_DIR="$own/data"
    QM_PLUGIN_DIR="$own/plugins" QM_BROKEN_PLUGIN_DIR="$own/plugins-broken")
  programs=$(find build/tests -name '*_tests' -type f -executable ! -name gui_tests | LC_ALL=C sort)
  mkdir -p "$own/bin" "$own/data"
  # the program's log is not shipped data (and may be large)
  find data -mindepth 1 -maxdepth 1 ! -name quillmont.log ! -name quillmont.log.1 -exec cp -R -t "$own/data" {} +
  cp -R build/plugins build/plugins-broken "$own/"
  for t in $programs; do cp "$t" "$own/bin/"; done
  chown -R "$nobody:$nobody" "$own"
  # the number in a program's "[  PASSED  ] N tests." (or SKIPPED) summary, else 0
  gtest_count() {
    local n
    n=$(sed -n "s/^\[  $1 *\] \([0-9]*\) tests\{0,1\}[.,].*/\1/p" "$2" | tail -n 1)
    echo "${n:-0}"
  }
  passed=0 skipped=0 ran=0
  if ! "${as_nobody[@]}" test -w "$own/bin"; then
    echo "the unprivileged user cannot reach $own: set TMPDIR to a folder open to all"; status=1
  elif QM_UNPRIVILEGED_UID="$nobody" "$own/bin/$(basename "${programs%%$'\n'*}")" --gtest_list_tests >/dev/null 2>&1; then
    echo "a test program started as root with QM_UNPRIVILEGED_UID set ran: the pass's check is missing"; status=1
  else
    for t in $programs; do
      name=$(basename "$t")
      log="$QM_ROOT/build/unprivileged-$name.log"
      echo "-- $name"
      # stopped after 15 minutes, the user change included
      (cd "$own/bin" && qm_run_limited 900 "$name (unprivileged)" "$log" \
        "${as_nobody[@]}" "./$name" --gtest_brief=1) || status=1
      ran=$((ran + 1))
      passed=$((passed + $(gtest_count PASSED "$log"))) skipped=$((skipped + $(gtest_count SKIPPED "$log")))
    done
    echo "unprivileged pass (uid $nobody): $ran programs, $passed tests passed, $skipped skipped"
    if [ "$ran" -eq 0 ] || [ "$passed" -eq 0 ]; then
      echo "the unprivileged pass ran no tests"; status=1
    fi
  fi
fi

if [ $have_fuzz -eq 1 ]; then
  echo "== fuzz targets"
  # Run from a folder inside the test home: the targets log to quillmont.log in
  # their working folder. What one finds (crash-, leak-, timeout-, oom-, slow-unit-
  # files) goes to build-fuzz/artifacts/<target>/.
  fuzz_work="$test_home/fuzz"
  mkdir "$fuzz_work"
  for f in "$QM_ROOT"/build-fuzz/tests/fuzz/*_fuzz; do
    name=$(basename "$f")
    corpus="$QM_ROOT/build-fuzz/corpus/$name"; mkdir -p "$corpus"
    artifacts="$QM_ROOT/build-fuzz/artifacts/$name"; mkdir -p "$artifacts"
    seeds="$QM_ROOT/tests/fuzz/corpus/$name"; [ -d "$seeds" ] || seeds=""
    # each target names its largest input in a "// fuzz max_len: N" line
    maxlen=$(sed -n 's|^// fuzz max_len: \([0-9]*\).*|\1|p' "$QM_ROOT/tests/fuzz/$name.cpp" | head -n 1)
    echo "-- $name"
    if ! (cd "$fuzz_work" && "$f" -max_total_time="${QM_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="$artifacts/" ${maxlen:+-max_len=$maxlen} "$corpus" $seeds) >"$QM_ROOT/build-fuzz/$name.log" 2>&1; then
      tail -n 40 "$QM_ROOT/build-fuzz/$name.log"; echo "$name: FAILED"; status=1
    fi
  done
fi

if [ -x scripts/extra-checks.sh ]; then
  echo "== extra checks"
  scripts/extra-checks.sh || status=1
fi

echo "== data folder and the user's profile unchanged by the tests"
qm_report_unchanged "data/" "$data_before" "$(data_listing)" || status=1
qm_report_unchanged "the user's profile (${profile_files[*]})" "$profile_before" \
  "$(qm_listing "${profile_files[@]}")" || status=1

if [ $status -ne 0 ]; then echo "test.sh: FAILED"; else echo "test.sh: all passed"; fi
exit $status
