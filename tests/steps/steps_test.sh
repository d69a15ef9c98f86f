#!/usr/bin/env bash
# The way ./test runs its steps (scripts/steps.sh), with stub steps: the processor time read in a
# locale whose decimal mark is a comma, and lanes side by side, none losing a failed step's status.
set -euo pipefail
steps=$(cd "$(dirname "$0")/../../scripts" && pwd)/steps.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/quenly2-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs SCRIPT in a new bash as ./test runs (errexit, nounset, pipefail), with scripts/steps.sh
# sourced and `logs` set; its standard error in $work/err, its status in `status`.
run() {
  local script=$1
  rm -rf "$work/logs" "$work/marks"
  mkdir -p "$work/logs" "$work/marks"
  status=0
  bash -c "set -euo pipefail; logs='$work/logs'; marks='$work/marks'; source '$steps'; $script" \
    >"$work/out" 2>"$work/err" || status=$?
}

# --- The processor time of a line of `times`, whatever the decimal mark.
source "$steps"
while IFS='|' read -r line expected; do
  got=$(times_ms "$line")
  [[ $got == "$expected" ]] || fail "times_ms '$line' gave '$got', not '$expected'"
done <<'CASES'
0m1.234s 0m0.056s|1290
0m1,234s 0m0,056s|1290
2m03,500s 1m0,001s|183501
0m0.000s 0m0.000s|0
0m1.5s 0m0.25s|1750
user 0m1.234s|
|0
CASES

# --- The real `times`, and a whole step, in a locale whose decimal mark is a comma: German, built
# here from the C library's sources when the machine has not generated it.
locale_dir=$work/locales
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  german=(LC_ALL=de_DE.UTF-8)
elif command -v localedef >/dev/null && [[ -e /usr/share/i18n/locales/de_DE ]]; then
  mkdir -p "$locale_dir"
  localedef -i de_DE -f UTF-8 "$locale_dir/de_DE.UTF-8" 2>/dev/null || true
  german=(LOCPATH="$locale_dir" LC_ALL=de_DE.UTF-8)
else
  german=()
fi
if ((${#german[@]} == 0)); then
  fail "no German locale to run the timer in: scripts/setup.sh test installs the locales package"
else
  # Some processor time in a finished child, so that the children's time is not all zeros.
  burn="bash -c 'for ((i = 0; i < 300000; ++i)); do :; done'"
  env "${german[@]}" bash -c "logs='$work'; source '$steps'; $burn; times" >"$work/times" 2>&1 || true
  grep -q ',' "$work/times" || fail "the German locale did not give a comma: $(cat "$work/times")"
  rm -rf "$work/logs"
  mkdir -p "$work/logs"
  env "${german[@]}" bash -c "set -euo pipefail; logs='$work/logs'; source '$steps'
    step 'a stub step' passed $burn
    cpu_now
    echo \"cpu \$cpu_ms\"" >"$work/out" 2>"$work/err" || fail "a step in German ended the script"
  grep -q '^\./test: a stub step passed in 0 min [0-9]* s (0 min [0-9]* s of processor time)$' \
    "$work/err" || fail "no time said for a step in German: $(cat "$work/err")"
  cpu=$(sed -n 's/^cpu //p' "$work/out")
  [[ $cpu =~ ^[0-9]+$ ]] && ((cpu > 0)) || fail "the processor time in German read as '$cpu'"
fi

# --- Lanes side by side.
# A lane whose second step fails: the third never runs, the other lane's step is done, the status
# is non-zero and the failed step is named with its log.
run '
ok_lane() { quiet_step "other lane" done touch "$marks/other"; }
failing_lane() {
  quiet_step "first" done touch "$marks/first" || return 1
  quiet_step "second" done bash -c "echo the stub broke; exit 3" || return 1
  quiet_step "third" done touch "$marks/third"
}
run_lanes failing_lane ok_lane'
((status != 0)) || fail "a lane's failed step left run_lanes with status 0"
[[ -e $work/marks/first && ! -e $work/marks/third ]] || fail "the failed lane did not stop there"
grep -q '^\./test: FAILED: second, after ' "$work/err" || fail "the failed step is not named"
grep -q 'the stub broke' "$work/err" || fail "the failed step's log is not shown"
[[ -e $work/logs/failed ]] || fail "no mark of a failure kept for the logs"

# A lane that forgets to pass its step's failure on still ends there.
run '
forgetful_lane() {
  quiet_step "first" done false
  quiet_step "second" done touch "$marks/second"
}
run_lanes forgetful_lane'
((status != 0)) || fail "a failure in a lane that does not pass it on was lost"
[[ ! -e $work/marks/second ]] || fail "a lane went on after its failed step"

# One lane fails while the other still works (it would wait for ever): the other is ended, and
# run_lanes returns (a hang would end the test by its own time limit, never by luck).
run '
waiting_lane() {
  quiet_step "waiting" done bash -c "echo \$\$ >\"$marks/waiting\"; while :; do sleep 0.1; done"
}
failing_lane() {
  while [[ ! -s $marks/waiting ]]; do sleep 0.1; done
  quiet_step "failing" done false
}
run_lanes waiting_lane failing_lane'
((status != 0)) || fail "the failing lane's status was lost while the other lane ran"
waiter=$(cat "$work/marks/waiting" 2>/dev/null || true)
if [[ -n $waiter ]]; then
  for _ in $(seq 600); do
    kill -0 "$waiter" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$waiter" 2>/dev/null || fail "the other lane's step is still running"
else
  fail "the waiting lane never started its step"
fi

# Lanes that all succeed: status 0, every step done, each step's time said.
run '
lane_a() { quiet_step "a1" done touch "$marks/a1" && quiet_step "a2" done touch "$marks/a2"; }
lane_b() { quiet_step "b1" done touch "$marks/b1"; }
run_lanes lane_a lane_b'
((status == 0)) || fail "lanes that all succeeded gave status $status: $(cat "$work/err")"
[[ -e $work/marks/a2 && -e $work/marks/b1 ]] || fail "not every step of the lanes ran"
(($(grep -c '^\./test: [ab][12] done in ' "$work/err") == 3)) || fail "not every step said its time"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
