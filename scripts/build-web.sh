#!/usr/bin/env bash
# Builds the web game with Emscripten in a build folder, beside a Linux build whose generators
# make its music and icon: build-web.sh [FOLDER [LINUX_FOLDER]] (build-web, build). The page and
# every file it loads end up in FOLDER/site/, ready to be served.
set -euo pipefail
folder=${1:-build-web}
host=${2:-build}
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/emscripten-env.sh
source scripts/emscripten-env.sh
deps=$(bash scripts/web-deps.sh | tail -n 1)
cmake --build "$host" -j "$jobs" --target quenly2_music quenly2_icons quenly2_window_icon
# Only the libraries' prefix is searched for packages, not Emscripten's sysroot, whose stand-ins
# for its ports would pull a download in.
if [[ ! -f "$folder/CMakeCache.txt" ]]; then
  emcmake cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" \
    -DQUENLY2_WEB_DEPS="$deps" -DQUENLY2_HOST_BUILD="$root/$host" >/dev/null
else
  cmake "$folder" -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" \
    -DQUENLY2_WEB_DEPS="$deps" >/dev/null
fi
cmake --build "$folder" -j "$jobs"
