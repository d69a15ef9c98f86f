#!/usr/bin/env bash
# Builds the Linux folder download's game, with its libraries linked in, in a build folder beside
# a Linux build whose generators make its music and icons: build-linux.sh [FOLDER [LINUX_FOLDER]]
# (build-linux, build). `cpack` in FOLDER then makes the tar.gz.
set -euo pipefail
folder=${1:-build-linux}
host=${2:-build}
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
deps=$(bash scripts/linux-deps.sh | tail -n 1)
cmake --build "$host" -j "$jobs" --target quenly2_music quenly2_icons quenly2_window_icon
if [[ ! -f "$folder/CMakeCache.txt" ]]; then
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQUENLY2_LINUX_FOLDER=ON \
    -DCMAKE_PREFIX_PATH="$deps" -DQUENLY2_LINUX_DEPS="$deps" -DQUENLY2_HOST_BUILD="$root/$host" \
    >/dev/null
else
  cmake "$folder" -DCMAKE_PREFIX_PATH="$deps" -DQUENLY2_LINUX_DEPS="$deps" >/dev/null
fi
cmake --build "$folder" -j "$jobs"
