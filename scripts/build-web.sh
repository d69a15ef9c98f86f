#!/usr/bin/env bash
# Builds the web game with Emscripten in a build folder, beside a Linux build whose generators
# make its music, its cut fonts and its icon:
#   build-web.sh [FOLDER [LINUX_FOLDER [-DNAME=VALUE...]]]   (build-web, build)
# The page and every file it loads end up in FOLDER/site/, ready to be served: the game with
# threads, built in FOLDER, and the game without threads, built first in FOLDER-nothreads. Further
# arguments go to the configuration of both (the page benchmark's build: -DQUENLY2_WEB_SCENE=ON).
set -euo pipefail
folder=${1:-build-web}
host=${2:-build}
shift $(($# < 2 ? $# : 2))
cd "$(dirname "$0")/.."
root=$PWD
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/emscripten-env.sh
source scripts/emscripten-env.sh
# The two kinds of libraries, built side by side when missing (see scripts/web-deps.sh).
bash scripts/web-deps.sh both
deps=$(bash scripts/web-deps.sh threads | tail -n 1)
deps_nothreads=$(bash scripts/web-deps.sh nothreads | tail -n 1)
cmake --build "$host" -j "$jobs" --target quenly2_web_assets quenly2_icons quenly2_window_icon

# configure FOLDER DEPS [-DNAME=VALUE...]: configures a web build folder the first time, and again
# with its settings afterwards. Only the libraries' prefix is searched for packages, not
# Emscripten's sysroot, whose stand-ins for its ports would pull a download in.
configure() {
  local dir=$1 prefix=$2
  shift 2
  local where=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
               -DQUENLY2_WEB_DEPS="$prefix" "$@")
  # A folder configured against other libraries (their cache moved on) is configured afresh: the
  # packages found there would still point at the old ones.
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qxF "QUENLY2_WEB_DEPS:PATH=$prefix" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUENLY2_HOST_BUILD="$root/$host" \
      "${where[@]}" >/dev/null
  else
    cmake "$dir" "${where[@]}" >/dev/null
  fi
}

configure "$folder-nothreads" "$deps_nothreads" -DQUENLY2_WEB_THREADS=OFF "$@"
cmake --build "$folder-nothreads" -j "$jobs" --target quenly2
configure "$folder" "$deps" -DQUENLY2_WEB_THREADS=ON \
  -DQUENLY2_WEB_NOTHREADS_SITE="$root/$folder-nothreads/site" "$@"
cmake --build "$folder" -j "$jobs"
