#!/usr/bin/env bash
# Configures (once) and builds the game in a build folder: build.sh FOLDER BUILD_TYPE [CMAKE ARGS...]
set -euo pipefail
folder=$1
type=$2
shift 2
cd "$(dirname "$0")/.."
if [[ ! -f "$folder/CMakeCache.txt" ]]; then
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
fi
cmake --build "$folder" -j "$(nproc)"
