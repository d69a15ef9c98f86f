#!/usr/bin/env bash
# Runs the unit tests built for Windows under Wine, each in its own process as on Linux, on SDL's
# dummy drivers: wine_unit_tests.sh WINDOWS_BUILD_FOLDER TEMPLATE_PREFIX. Non-zero on any failure.
set -euo pipefail
folder=$1
template=$2
exe=$folder/quenly2_tests.exe
if [[ ! -f $exe ]]; then
  echo "$exe is missing: build the Windows game first (scripts/build-win64.sh)" >&2
  exit 1
fi
scratch=$(mktemp -d /tmp/quenly2-wine-unit-XXXXXX)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
# Hard links for Wine's own files; copies of the registry, which Wine rewrites.
cp -al "$template" "$WINEPREFIX"
for reg in "$template"/*.reg; do cp --remove-destination "$reg" "$WINEPREFIX/"; done

cd "$folder"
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
