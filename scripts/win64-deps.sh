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

deps_begin win64-deps "$0" "$toolchain"
work=$deps_work
fetch_debian_sources
source_dir() { echo "$work/src/$1"; }

out=$work/prefix
mkdir -p "$out"
# The libraries are plain C, built as DLLs beside the game except FreeType, which goes into
# SDL2_ttf's DLL. -static-libgcc keeps MinGW's runtime DLLs out of theirs.
configure_and_install() {
  local name=$1 dir=$2
  shift 2
  deps_step "configuring $name" cmake -S "$dir" -B "$work/build-$name" -G "Unix Makefiles" \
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
# FreeType: TrueType outlines only, with no compression or image libraries from outside.
configure_and_install FreeType "$(source_dir freetype)" \
  -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
configure_and_install SDL2_ttf "$(source_dir libsdl2-ttf)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
# SDL2_mixer: WAV only.
configure_and_install SDL2_mixer "$(source_dir libsdl2-mixer)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON
# SDL2_image: PNG through its built-in loader (stb_image) only.
configure_and_install SDL2_image "$(source_dir libsdl2-image)" \
  -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON \
  -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF \
  -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF
# Its package configuration asks for libpng whenever PNG is on, though the built-in loader needs
# none and the DLL links nothing of it.
sed -i 's/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
  "$out/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"

# The licences travel with the libraries into the Windows downloads.
mkdir -p "$out/licenses"
for package in libsdl2 freetype libsdl2-ttf libsdl2-mixer libsdl2-image; do
  cp "$(source_dir "$package")/debian/copyright" "$out/licenses/$package.copyright"
done
cp "$(source_dir freetype)/docs/FTL.TXT" "$out/licenses/freetype.FTL.TXT"
deps_finish "$out"
