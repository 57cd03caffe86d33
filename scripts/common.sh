# Shared by run.sh and test.sh: configure and build one tree.
QM_LUA_SRC="${QUILLMONT_DEPS_CACHE:-${HOME:-/root}/.cache/quillmont-deps}/lua5.3"

# usage: qm_build DIR [cmake options...]
qm_build() {
  local dir="$1"; shift
  local jobs="${QM_JOBS:-$(nproc)}"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$QM_ROOT" -B "$dir" -G Ninja -DQM_LUA_SRC="$QM_LUA_SRC" "$@" >/dev/null
  else
    cmake "$dir" -DQM_LUA_SRC="$QM_LUA_SRC" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
}

# usage: qm_build_target DIR TARGET [cmake options...]
qm_build_target() {
  local dir="$1" target="$2"; shift 2
  local jobs="${QM_JOBS:-$(nproc)}"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$QM_ROOT" -B "$dir" -G Ninja -DQM_LUA_SRC="$QM_LUA_SRC" "$@" >/dev/null
  else
    cmake "$dir" -DQM_LUA_SRC="$QM_LUA_SRC" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs" --target "$target"
}

# Starts Xvfb on a free display unless one is set; exports DISPLAY.
qm_start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${QM_FORCE_XVFB:-}" ]; then return 0; fi
  local n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  mkdir -p "$QM_ROOT/build"
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$QM_ROOT/build/xvfb.log" 2>&1 &
  QM_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}

qm_stop_xvfb() {
  if [ -n "${QM_XVFB_PID:-}" ]; then kill "$QM_XVFB_PID" 2>/dev/null || true; wait "$QM_XVFB_PID" 2>/dev/null || true; fi
}

# usage: qm_listing PATH...
# Names, types, sizes and modification times of each path and everything under
# it, sorted; a path that does not exist is listed as absent.
qm_listing() {
  local p
  for p in "$@"; do
    if [ -e "$p" ] || [ -L "$p" ]; then
      find "$p" -printf '%p\t%y\t%s\t%T@\n'
    else
      printf '%s\tabsent\n' "$p"
    fi
  done | LC_ALL=C sort
}

# usage: qm_report_unchanged WHAT BEFORE AFTER
# Says that WHAT is unchanged when the two listings are equal; otherwise shows the
# differences and returns 1.
qm_report_unchanged() {
  local what="$1" changes
  if changes=$(diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")); then
    echo "$what: unchanged"
    return 0
  fi
  echo "the tests changed $what (- before, + after):"
  printf '%s\n' "$changes" | sed -n '1,60p'
  return 1
}

# usage: qm_ctest DIR [ctest options...]
# Runs the tests of the build folder DIR that the options select, with their output
# on failure; a call that matches no test fails. When tests fail, the names that
# call wrote to ctest's list of failed tests run once more, alone, by name (a
# display test can lose its X connection on a loaded machine; test numbers are not
# stable between two calls). Returns non-zero, and says which, when a test fails
# again, when ctest failed without naming a failed test (a test program's listing
# failed, say: then no test ran) and when no test matched. The list is removed
# before each call, so a list an earlier call left is never read. ctest is found
# on PATH.
qm_ctest() {
  local dir="$1"; shift
  local names count
  if _qm_ctest_call "$dir" "$@"; then return 0; fi
  names=$(_qm_ctest_failed "$dir")
  if [ -z "$names" ]; then
    _qm_ctest_why_none "$dir" "the tests selected by: $*"
    return 1
  fi
  count=$(grep -c . "$dir/Testing/Temporary/LastTestsFailed.log")
  echo "== rerunning the $count failed tests once, alone"
  if _qm_ctest_call "$dir" -R "^($names)\$"; then return 0; fi
  if [ -z "$(_qm_ctest_failed "$dir")" ]; then
    _qm_ctest_why_none "$dir" "the rerun of the $count failed tests"
  else
    echo "qm_ctest $dir: $(grep -c . "$dir/Testing/Temporary/LastTestsFailed.log") of the $count tests failed again"
  fi
  return 1
}

# usage: _qm_ctest_call DIR [ctest options...]
# One ctest call in DIR, its list of failed tests removed first; its output is
# shown and kept in DIR/Testing/Temporary/LastQmCtestOutput.log. Returns ctest's status.
_qm_ctest_call() {
  local dir="$1" rc=0; shift
  mkdir -p "$dir/Testing/Temporary"
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  { (cd "$dir" && ctest --output-on-failure --no-tests=error "$@") 2>&1 |
      tee "$dir/Testing/Temporary/LastQmCtestOutput.log"; rc=${PIPESTATUS[0]}; } || true
  return "$rc"
}

# usage: _qm_ctest_failed DIR
# The names in the list of failed tests the last call wrote, as one pattern.
_qm_ctest_failed() {
  local list="$1/Testing/Temporary/LastTestsFailed.log"
  [ -s "$list" ] || return 0
  sed 's/^[0-9]*://' "$list" | sed 's/[][\\.*^$+?(){}|]/\\&/g' | paste -sd'|' -
}

# usage: _qm_ctest_why_none DIR WHAT
# Says why a failed call named no test to run again.
_qm_ctest_why_none() {
  if grep -q '^No tests were found!!!$' "$1/Testing/Temporary/LastQmCtestOutput.log"; then
    echo "qm_ctest $1: no test matched $2"
  else
    echo "qm_ctest $1: ctest failed for $2 and wrote no list of failed tests (or an empty one):" \
      "nothing to run again (when a test program's listing fails, no test runs)"
  fi
}

# usage: qm_run_limited SECONDS NAME LOG COMMAND...
# Runs COMMAND with its output in LOG, stopped after SECONDS (with everything it
# started; killed 30 s later if it is still there). When it fails, prints the end
# of LOG and "NAME: FAILED", or "NAME timed out after SECONDS s" when it was
# stopped, and returns 1.
qm_run_limited() {
  local limit="$1" name="$2" log="$3" rc=0; shift 3
  timeout -k 30 "$limit" "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] && return 0
  tail -n 60 "$log"
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "$name timed out after $limit s"
  else
    echo "$name: FAILED"
  fi
  return 1
}
