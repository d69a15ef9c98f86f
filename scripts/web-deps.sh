#!/usr/bin/env bash
# Builds the libraries the web game links (SDL2, FreeType, SDL2_ttf, SDL2_mixer, SDL2_image) from
# Debian's own source packages with Debian's Emscripten, once, into a cache that later runs reuse.
#
#   scripts/web-deps.sh [threads|nothreads]
#                            prints the prefix that holds them (lib/, include/) on stdout
#
# Static WebAssembly libraries, in two kinds kept apart: for the game with threads every object is
# compiled with -pthread (a program with threads shares its memory, and the linker takes only
# objects built for that); for the game without threads none is, and SDL has no threads either.
# Emscripten's own "ports"
# of these libraries are never used (they download at build time). The sources come from
# Debian's source packages through scripts/debian-sources.sh, which also keys the cache by the
# versions, this script and the Emscripten version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/emscripten-env.sh
source "$root/scripts/emscripten-env.sh"
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"

kind=${1:-threads}
case $kind in
  threads) name=web-deps flags="-pthread -sUSE_SDL=0" sdl_threads=(-DSDL_THREADS=ON -DSDL_PTHREADS=ON) ;;
  nothreads) name=web-deps-nothreads flags="-sUSE_SDL=0" sdl_threads=(-DSDL_THREADS=OFF) ;;
  *)
    echo "web-deps.sh: unknown kind '$kind' (threads or nothreads)" >&2
    exit 2
    ;;
esac

deps_begin "$name" "$0" "$root/scripts/emscripten-env.sh" <(emcc --version | head -n 1)
work=$deps_work
fetch_debian_sources
source_dir() { echo "$work/src/$1"; }

out=$work/prefix
mkdir -p "$out"
# -sUSE_SDL=0 (in the flags above): Emscripten otherwise puts the headers of its built-in SDL 1 on
# every compiler's include path.
# Only this prefix is searched for packages: Emscripten's sysroot holds stand-ins for its ports
# (an SDL2 configuration among them) that would pull a port, and its download, in.
configure_and_install() {
  local name=$1 dir=$2
  shift 2
  deps_step "configuring $name" emcmake cmake -S "$dir" -B "$work/build-$name" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" \
    -DCMAKE_FIND_ROOT_PATH="$out" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  deps_step "building $name" cmake --build "$work/build-$name" -j "$jobs"
  deps_step "installing $name" cmake --install "$work/build-$name"
}

# SDL2: video on WebGL, audio through Web Audio, events and the renderers; for the game with
# threads POSIX threads, which SDL leaves off on Emscripten unless asked; the joystick, which reads
# the browser's gamepads; nothing for haptics or sensors.
configure_and_install SDL2 "$(source_dir libsdl2)" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF "${sdl_threads[@]}" \
  -DSDL_JOYSTICK=ON -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_VULKAN=OFF \
  -DSDL_CCACHE=OFF
# FreeType: TrueType outlines only, with no compression or image libraries from outside.
configure_and_install FreeType "$(source_dir freetype)" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON
configure_and_install SDL2_ttf "$(source_dir libsdl2-ttf)" \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
# SDL2_mixer: WAV only.
configure_and_install SDL2_mixer "$(source_dir libsdl2-mixer)" \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON
# SDL2_image: PNG through its built-in loader (stb_image) only.
configure_and_install SDL2_image "$(source_dir libsdl2-image)" \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON \
  -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF \
  -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF
# Its package configuration asks for libpng whenever PNG is on, though the built-in loader needs
# none and the library holds nothing of it.
sed -i 's/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
  "$out/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"

# The licences travel with the libraries into the web download.
mkdir -p "$out/licenses"
for package in libsdl2 freetype libsdl2-ttf libsdl2-mixer libsdl2-image; do
  cp "$(source_dir "$package")/debian/copyright" "$out/licenses/$package.copyright"
done
cp "$(source_dir freetype)/docs/FTL.TXT" "$out/licenses/freetype.FTL.TXT"
deps_finish "$out"
