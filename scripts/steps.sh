# How ./test runs its steps (sourced, not run): one at a time in the foreground, or in lanes side
# by side, each step saying on standard error how long it took, on the clock and in processor time,
# and a failed one naming itself. Before sourcing, the caller sets `logs` to a folder of its own,
# where a lane's step keeps its output (and leaves a file "failed" when one fails).

# minutes SECONDS: "M min S s".
minutes() {
  echo "$(($1 / 60)) min $(($1 % 60)) s"
}
# took START: the time since START (an earlier $SECONDS).
took() {
  minutes $((SECONDS - $1))
}
# times_ms LINE: the milliseconds of one line of `times` ("0m1.234s 0m0.056s": user, then system),
# summed; the decimal mark is the locale's, a point or a comma. Empty when the line says otherwise.
times_ms() {
  local part ms=0
  for part in $1; do
    [[ $part =~ ^([0-9]+)m([0-9]+)[.,]([0-9]+)s$ ]] || return 0
    # Three decimals as bash prints them; any other number of them read as a fraction all the same.
    local fraction=${BASH_REMATCH[3]}000
    ms=$((ms + (10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}) * 1000 + 10#${fraction:0:3}))
  done
  echo "$ms"
}
# cpu_now: sets cpu_ms to the processor time, user and system, that this shell's finished children
# (a step's commands and all they started) have taken so far, in milliseconds. On a busy machine it
# says what a step costs better than the time on the clock. (Set, not printed: `times` in a
# command substitution would speak of that subshell's children.) Unreadable, it counts as 0: a
# timer is no reason to stop the tests.
cpu_now() {
  local line
  times >"$logs/.times.$BASHPID"
  { read -r _ && read -r line; } <"$logs/.times.$BASHPID"
  cpu_ms=$(times_ms "$line")
  cpu_ms=${cpu_ms:-0}
}
# say_done WHAT START_SECONDS START_CPU_MS: says on standard error how long since then WHAT took, on
# the clock and in processor time.
say_done() {
  cpu_now
  echo "./test: $1 in $(took "$2") ($(minutes $(((cpu_ms - $3) / 1000))) of processor time)" >&2
}

# step WHAT DONE COMMAND...: runs one step in the foreground, its output on the terminal, and says
# how long it took ("WHAT DONE in ..."); a failed step names itself and ends the script.
step() {
  local what=$1 done=$2 began=$SECONDS cpu_ms began_cpu
  shift 2
  cpu_now
  began_cpu=$cpu_ms
  if ! "$@"; then
    echo "./test: FAILED: $what, after $(took "$began")" >&2
    exit 1
  fi
  say_done "$what $done" "$began" "$began_cpu"
}

# quiet_step WHAT DONE COMMAND...: runs one step of a lane (below) with its output in a log of its
# own, so that two lanes never mix their lines; says how long it took, or on failure names itself
# and shows the end of its log, and returns non-zero.
quiet_step() {
  local what=$1 done=$2 began=$SECONDS log cpu_ms began_cpu
  shift 2
  cpu_now
  began_cpu=$cpu_ms
  log=$logs/$(tr -c 'A-Za-z0-9\n' - <<<"$what").log
  if ! "$@" >"$log" 2>&1 </dev/null; then
    touch "$logs/failed"
    {
      echo "./test: FAILED: $what, after $(took "$began"). The end of its log ($log):"
      tail -n 60 "$log"
    } >&2
    return 1
  fi
  say_done "$what $done" "$began" "$began_cpu"
}

# The lanes running now, by process group; stop_lanes ends them all (./test does when it ends).
lanes=()
stop_lanes() {
  local pid
  for pid in "${lanes[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  lanes=()
}
# run_lanes FUNCTION...: runs each function, a lane of quiet steps, side by side, each in a process
# group of its own; returns 0 once all have succeeded, or non-zero as soon as one fails, having
# ended the others. A lane ends at its first failed step: it runs with errexit, whatever the
# caller's options, so a step whose failure the lane forgets to pass on still ends it.
run_lanes() {
  local lane
  set -m
  for lane in "$@"; do
    (
      set -e
      "$lane"
    ) &
    lanes+=($!)
  done
  set +m
  for _ in "$@"; do
    if ! wait -n; then
      stop_lanes
      return 1
    fi
  done
  lanes=()
}
