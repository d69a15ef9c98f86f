#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests copy for each of their processes, in the folder
# given (inside the build folder: never the user's ~/.wine). Kept between runs while the Wine
# version is the same; the Mono and Gecko installers are never offered.
set -euo pipefail
prefix=$1
version=$(wine --version)
if [[ -f $prefix/.made-by && $(cat "$prefix/.made-by") == "$version" ]]; then
  exit 0
fi
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
log=$(mktemp)
if ! wineboot --init >"$log" 2>&1 || ! wineserver --wait; then
  echo "wine_prefix.sh: Wine could not make its prefix in $prefix:" >&2
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "$version" >"$prefix/.made-by"
