#!/usr/bin/env bash
# Cross-builds the Windows game with MinGW-w64 in a build folder, beside a Linux build whose
# generators make its music and icon: build-win64.sh [FOLDER [LINUX_FOLDER]] (build-win64, build).
set -euo pipefail
folder=${1:-build-win64}
host=${2:-build}
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
deps=$(bash scripts/win64-deps.sh | tail -n 1)
cmake --build "$host" -j "$jobs" --target quenly2_music quenly2_ico quenly2_window_icon
if [[ ! -f "$folder/CMakeCache.txt" ]]; then
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$deps" \
    -DQUENLY2_WIN64_DEPS="$deps" -DQUENLY2_HOST_BUILD="$root/$host" >/dev/null
else
  cmake "$folder" -DCMAKE_PREFIX_PATH="$deps" -DQUENLY2_WIN64_DEPS="$deps" >/dev/null
fi
cmake --build "$folder" -j "$jobs"
