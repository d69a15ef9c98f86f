#!/usr/bin/env bash
# Builds the libraries the Windows game links (SDL2, FreeType, SDL2_ttf, SDL2_mixer, SDL2_image)
# from Debian's own source packages with MinGW-w64, once, into a cache that later runs reuse.
#
#   scripts/win64-deps.sh      prints the prefix that holds them (bin/, lib/, include/) on stdout
#
# The sources come from Debian's source packages through scripts/debian-sources.sh, which also
# keys the cache by the versions, this script and the toolchain file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"
# shellcheck source=scripts/deps-common.sh
source "$root/scripts/deps-common.sh"

deps_begin win64-deps "$0" "$root/scripts/deps-common.sh" "$toolchain"
work=$deps_work
fetch_debian_sources
source_dir() { echo "$work/src/$1"; }

out=$work/prefix
mkdir -p "$out"
# The libraries are plain C, built as DLLs beside the game except FreeType, which goes into
# SDL2_ttf's DLL. -static-libgcc keeps MinGW's runtime DLLs out of theirs. Ninja rather than make
# runs SDL's hundreds of trial compiles in two fifths less processor time.
configure_and_install() {
  local name=$1 dir=$2
  shift 2
  deps_step "configuring $name" cmake -S "$dir" -B "$work/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" "$@"
  deps_step "building $name" cmake --build "$work/build-$name" -j "$jobs"
  deps_step "installing $name" cmake --install "$work/build-$name"
}

# SDL2: video, audio, events, the renderers and the joystick with every Windows driver its build
# finds (XInput, DirectInput, raw input, Windows.Gaming.Input and HIDAPI), which the game's
# gamepads go through; nothing for haptics or sensors.
configure_and_install SDL2 "$(source_dir libsdl2)" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_JOYSTICK=ON -DSDL_HAPTIC=OFF \
  -DSDL_HIDAPI=ON -DSDL_SENSOR=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_CCACHE=OFF
configure_and_install FreeType "$(source_dir freetype)" -DBUILD_SHARED_LIBS=OFF "${freetype_options[@]}"
configure_and_install SDL2_ttf "$(source_dir libsdl2-ttf)" -DBUILD_SHARED_LIBS=ON "${sdl2_ttf_options[@]}"
configure_and_install SDL2_mixer "$(source_dir libsdl2-mixer)" -DBUILD_SHARED_LIBS=ON \
  "${sdl2_mixer_options[@]}"
configure_and_install SDL2_image "$(source_dir libsdl2-image)" -DBUILD_SHARED_LIBS=ON \
  "${sdl2_image_options[@]}"
deps_after_install "$out"
deps_finish "$out"
