#!/usr/bin/env bash
# Runs the unit tests built for Windows under Wine, each in its own process as on Linux, on SDL's
# dummy drivers: wine_unit_tests.sh WINDOWS_BUILD_FOLDER TEMPLATE_PREFIX. Non-zero on any failure.
#
# With a third argument, a renderer driver such as direct3d, runs instead the glow's pixel identity
# test on that renderer in a window of the X server that DISPLAY names (see in_xvfb.sh).
set -euo pipefail
folder=$1
template=$2
renderer=${3:-}
exe=$folder/quenly2_tests.exe
if [[ ! -f $exe ]]; then
  echo "$exe is missing: build the Windows game first (scripts/build-win64.sh)" >&2
  exit 1
fi
# The prefix's copy lies beside the one it is linked from: hard links cannot cross from the build
# folder's file system to another, such as a /tmp in memory.
mkdir -p "$template-runs"
scratch=$(mktemp -d "$template-runs/unit-XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [[ -n $renderer ]]; then
  export SDL_VIDEODRIVER=windows SDL_AUDIODRIVER=dummy QUENLY2_TEST_RENDERER=$renderer
else
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  unset DISPLAY
fi
unset WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
# Hard links for Wine's own files; copies of the registry, which Wine rewrites.
cp -al "$template" "$WINEPREFIX"
for reg in "$template"/*.reg; do cp --remove-destination "$reg" "$WINEPREFIX/"; done
# One Wine server and one set of Wine's own services for all the test processes: otherwise Wine
# stops them after each process and starts them again for the next, which costs seconds each time
# on a busy machine. The services keep the standard streams of the process that starts them, so
# they are started with none that a caller reads to the end.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

cd "$folder"
if [[ -n $renderer ]]; then
  output=$(wine "$exe" --gtest_filter='GlowIdentity.*' 2>&1 | tr -d '\r') || {
    echo "$output" >&2
    echo "FAILED under Wine: the glow's pixel identity on $renderer" >&2
    exit 1
  }
  grep -E '^\[glow\]|^\[  PASSED' <<<"$output"
  grep -q '^\[  PASSED  \] 1 test' <<<"$output"
  exit 0
fi
tests=()
suite=
while IFS= read -r line; do
  line=${line%$'\r'}
  line=${line%%#*}
  line=${line%"${line##*[! ]}"}
  if [[ $line == "  "* ]]; then
    tests+=("$suite${line#  }")
  elif [[ -n $line ]]; then
    suite=$line
  fi
done < <(wine "$exe" --gtest_list_tests 2>/dev/null)
if ((${#tests[@]} == 0)); then
  echo "no unit tests listed by $exe under Wine" >&2
  exit 1
fi
passed=0
failed=()
for test in "${tests[@]}"; do
  if output=$(wine "$exe" --gtest_filter="$test" 2>&1); then
    passed=$((passed + 1))
  else
    failed+=("$test")
    echo "$output" | tr -d '\r' >&2
  fi
done
for test in "${failed[@]}"; do echo "FAILED under Wine: $test" >&2; done
echo "$passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
