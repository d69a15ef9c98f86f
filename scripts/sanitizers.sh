#!/usr/bin/env bash
# Builds the game with AddressSanitizer and UndefinedBehaviorSanitizer, and apart with
# ThreadSanitizer, and runs in each the unit tests, a soak of many games and the real game in Xvfb
# (a played session and abrupt ends; under AddressSanitizer also the hostile files). Any sanitizer
# report, a leak included, fails the run.
#
#   scripts/sanitizers.sh [--build-only] [address|thread]...   (both when none is named)
#
# --build-only builds the two and runs nothing: ./test builds the two beside its other builds, before the
# suite, and runs them after it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
build_only=0
if [[ ${1:-} == --build-only ]]; then
  build_only=1
  shift
fi
kinds=("$@")
((${#kinds[@]})) || kinds=(address thread)

failed=0
for kind in "${kinds[@]}"; do
  # Tests that time the game against real time (the sound written by SDL's disk driver, signals
  # sent a fixed time after the start) run on their own after the others, so that no sanitized
  # test beside them makes them late.
  timed='^(RecordedAudio|GameProcess)\.'
  case $kind in
    address)
      folder=build-asan
      skip=''
      soak_frames=10000
      soak_frame_seconds=0.01
      ;;
    thread)
      folder=build-tsan
      # What runs on one thread of the game's own has nothing to show ThreadSanitizer: the
      # soundtrack's generator and its file, and the hostile files, all covered under
      # AddressSanitizer. The recorded sound comes from SDL's own threads, which are not
      # instrumented, and is timed too tightly for a sanitized test process. The whole-process
      # tests signal the game half a second after its start, before which a ThreadSanitizer
      # binary on a busy machine has not always reached main; the reliability tests signal it
      # once its start-up is under way, except in the first moments: ThreadSanitizer holds an
      # asynchronous signal until the receiving thread reaches one of its own safe points, and one
      # that comes while the process is still making its threads was now and then never handed
      # on (about one run in fifty). Those moments are tested in the other two builds.
      skip='|^Soundtrack|^RecordedAudio\.|HostileFile\.|^GameProcess\.|SigtermAt(StartUp|FirstWindow)$'
      timed=''
      soak_frames=2000
      soak_frame_seconds=0.02
      ;;
    *) echo "sanitizers.sh: unknown sanitizer '$kind' (address or thread)" >&2; exit 2 ;;
  esac
  echo "== $kind sanitizer: building in $folder" >&2
  start=$SECONDS
  # -O1 with line tables: half the compile time of -O2 -g, and reports still name file and line.
  # The soak's frames are 10 or 20 ms of game time, so that its games come and go quickly in the
  # fewer frames that a sanitized build can afford. Configured only when a setting changed (a run
  # after --build-only finds it built).
  bash scripts/build.sh "$folder" RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DQUENLY2_SANITIZE="$kind" -DQUENLY2_BUILD_TESTS=ON \
    -DQUENLY2_SOAK_PLAY_FRAMES="$soak_frames" -DQUENLY2_SOAK_FRAME_SECONDS="$soak_frame_seconds" \
    --target quenly2 --target quenly2_tests --target quenly2_gamepad_tests \
    --target quenly2_reliability --target quenly2_soak
  if ((build_only)); then
    echo "== $kind sanitizer: built in $((SECONDS - start)) s" >&2
    continue
  fi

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
  # The plain build runs the end-to-end, desktop, package, Windows and Linux folder tests, which are
  # not built here,
  # the browser tests, which play the web game's own build whatever the sanitizer, and the test of
  # ./test's own steps, which has no code of the game's.
  if ! ctest --test-dir "$folder" --output-on-failure -j "$jobs" -LE '^(e2e|desktop|package|windows|web|script|linux)$' \
    -E "_NOT_BUILT\$${timed:+|$timed}$skip"; then
    failed=1
  fi
  if [[ -n $timed ]] && ! ctest --test-dir "$folder" --output-on-failure -R "$timed"; then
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
