#!/usr/bin/env bash
# Builds the page that runs the glow's identity test on WebGL (see CMakeLists.txt beside this file)
# into FOLDER/site: build.sh FOLDER [threads|nothreads [WEB_FONTS]], as the web game with threads
# (the default) or without; with WEB_FONTS, the folder of the cut fonts (the Linux build's web/),
# the cut fonts' identity test beside it in FOLDER/site/text.html. The web libraries come from scripts/web-deps.sh's cache, which building the web game
# has filled.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
folder=$1
kind=${2:-threads}
web_fonts=${3:-}
threads=ON
[[ $kind == nothreads ]] && threads=OFF
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/emscripten-env.sh
source "$root/scripts/emscripten-env.sh"
deps=$(bash "$root/scripts/web-deps.sh" "$kind" | tail -n 1)
# A folder configured against other libraries (their cache moved on) is configured afresh: the
# packages found there would still point at the old ones.
if [[ -f $folder/CMakeCache.txt ]] && ! grep -qxF "QUENLY2_WEB_DEPS:PATH=$deps" "$folder/CMakeCache.txt"; then
  rm -rf "$folder"
fi
if [[ ! -f $folder/CMakeCache.txt ]]; then
  emcmake cmake -S "$here" -B "$folder" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" -DQUENLY2_WEB_DEPS="$deps" \
    -DQUENLY2_SOURCE_DIR="$root" -DQUENLY2_WEB_THREADS=$threads >/dev/null
fi
# Configured again only when the fonts' folder changed: ./test builds the pages once before the
# suite, which then finds them built.
if ! grep -qxF "QUENLY2_WEB_FONTS:PATH=$web_fonts" "$folder/CMakeCache.txt"; then
  cmake "$folder" -DQUENLY2_WEB_FONTS="$web_fonts" >/dev/null
fi
cmake --build "$folder" -j "$jobs"
