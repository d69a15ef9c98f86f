#!/usr/bin/env bash
# Builds the game with AddressSanitizer and UndefinedBehaviorSanitizer, and apart with
# ThreadSanitizer, and runs in each the unit tests, the reliability tests of the real game in Xvfb
# and a short soak. Any sanitizer report, leaks included, fails the run.
#
#   scripts/sanitizers.sh [address|thread]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
kinds=("$@")
((${#kinds[@]})) || kinds=(address thread)

# Soak length in the sanitizer builds: long enough for many games and spawner/sweep interleavings,
# short enough for the test run (the plain build runs the longer one).
soak_frames=10000

failed=0
for kind in "${kinds[@]}"; do
  case $kind in
    address) folder=build-asan ;;
    thread) folder=build-tsan ;;
    *) echo "sanitizers.sh: unknown sanitizer '$kind' (address or thread)" >&2; exit 2 ;;
  esac
  echo "== $kind sanitizer: building in $folder" >&2
  start=$SECONDS
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLY2_SANITIZE="$kind" \
    -DQUENLY2_SOAK_PLAY_FRAMES="$soak_frames" >/dev/null
  cmake --build "$folder" -j "$jobs" --target quenly2 quenly2_tests quenly2_reliability quenly2_soak

  # Reports go to files as well as failing the process, so that even a report from a process
  # whose exit status no test looks at fails the run. Open to all: one test runs the game as
  # another user.
  logs=$root/$folder/sanitizer-logs
  rm -rf "$logs"
  mkdir -p "$logs"
  chmod 1777 "$logs"
  # intercept_tls_get_addr=0: this GCC's LeakSanitizer misreads the dynamic TLS of libraries that
  # SDL loads and crashes in its own tracer ("Tracer caught signal 11") at exit; without the
  # interception that TLS is simply not scanned, which can only add leak reports, never hide one.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0:log_path=$logs/asan"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:log_path=$logs/tsan:suppressions=$root/tests/sanitizers/tsan.supp"

  echo "== $kind sanitizer: testing" >&2
  # The unit tests, the soak and the reliability tests; the plain build runs the end-to-end and
  # package tests, which are not built here.
  if ! ctest --test-dir "$folder" --output-on-failure -j "$jobs" -LE '^(e2e|package)$' \
    -E '_NOT_BUILT$'; then
    failed=1
  fi
  if compgen -G "$logs/*" >/dev/null; then
    echo "== $kind sanitizer: reports:" >&2
    for report in "$logs"/*; do
      echo "-- $report" >&2
      cat "$report" >&2
    done
    failed=1
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS
  echo "== $kind sanitizer: $((SECONDS - start)) s" >&2
done
exit "$failed"
