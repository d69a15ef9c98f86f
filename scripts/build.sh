#!/usr/bin/env bash
# Configures and builds the game in a build folder:
#
#   build.sh FOLDER BUILD_TYPE [-DNAME=VALUE ...] [--target TARGET ...]
#
# The folder is configured the first time, and again only when a -D setting differs from what its
# cache holds, so a second run just builds what changed. Without --target everything is built.
set -euo pipefail
folder=$1
type=$2
shift 2
settings=()
targets=()
while (($#)); do
  case $1 in
    --target)
      targets+=(--target "$2")
      shift 2
      ;;
    -D*)
      settings+=("$1")
      shift
      ;;
    *)
      echo "build.sh: unexpected argument '$1'" >&2
      exit 2
      ;;
  esac
done
cd "$(dirname "$0")/.."

configure=0
cache=$folder/CMakeCache.txt
if [[ ! -f $cache ]]; then
  configure=1
else
  for setting in "${settings[@]}"; do
    name=${setting#-D}
    name=${name%%=*}
    value=${setting#*=}
    grep -qxE "${name}(:[A-Z]+)?=${value}" "$cache" || configure=1
  done
fi
if ((configure)); then
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE="$type" "${settings[@]}" >/dev/null
fi
cmake --build "$folder" -j "$(nproc)" "${targets[@]}"
