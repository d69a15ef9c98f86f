#!/usr/bin/env bash
# Builds the libraries the web game links (SDL2, FreeType, SDL2_ttf, SDL2_mixer, SDL2_image) from
# Debian's own source packages with Debian's Emscripten, once, into a cache that later runs reuse.
#
#   scripts/web-deps.sh [threads|nothreads]
#                            prints the prefix that holds them (lib/, include/) on stdout
#   scripts/web-deps.sh both builds whichever of the two kinds is missing, side by side, and
#                            prints nothing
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
# shellcheck source=scripts/deps-common.sh
source "$root/scripts/deps-common.sh"

# Every library is built for size (-Oz) and kept as LLVM bitcode (-flto), so that the game's link
# optimises it together with the game's own code and keeps only what the game reaches.
size_flags="-Oz -flto"
kind=${1:-threads}

# Both kinds at once, one a process of its own, so that the two processors configure side by side
# (a configuration is one trial compile after another). The kind without threads goes first and
# hands each library's configuration results to the kind with threads (configure_and_install
# below), which then checks only what its threads can change. Should that one be cached already,
# or fail, the other checks everything itself.
if [[ $kind == both ]]; then
  results=$(mktemp -d "${TMPDIR:-/tmp}/quenly2-web-deps.XXXXXX")
  trap 'rm -rf "$results"' EXIT
  (
    status=0
    QUENLY2_WEB_DEPS_RESULTS_OUT=$results bash "$0" nothreads >/dev/null || status=$?
    touch "$results/.end"
    exit "$status"
  ) &
  first=$!
  status=0
  QUENLY2_WEB_DEPS_RESULTS_IN=$results bash "$0" threads >/dev/null || status=$?
  wait "$first" || status=$?
  exit "$status"
fi

case $kind in
  threads) name=web-deps flags="-pthread -sUSE_SDL=0" sdl_threads=(-DSDL_THREADS=ON -DSDL_PTHREADS=ON) ;;
  nothreads) name=web-deps-nothreads flags="-sUSE_SDL=0" sdl_threads=(-DSDL_THREADS=OFF) ;;
  *)
    echo "web-deps.sh: unknown kind '$kind' (threads, nothreads or both)" >&2
    exit 2
    ;;
esac

deps_begin "$name" "$0" "$root/scripts/deps-common.sh" "$root/scripts/emscripten-env.sh" \
  <(emcc --version | head -n 1)
work=$deps_work
fetch_debian_sources
source_dir() { echo "$work/src/$1"; }

out=$work/prefix
mkdir -p "$out"
# check_results CACHE: the results of a configuration's compiler checks (CMake's check_* modules,
# which skip a check whose result is set), as an initial cache for the other kind's configuration.
# The kinds differ only in -pthread, which defines _REENTRANT, __EMSCRIPTEN_PTHREADS__ and the
# atomics' macros (no C header of Emscripten's reads them) and links the threaded builds of the C
# library and its JavaScript, which add and drop only thread, lock, semaphore, scheduling and
# atomics functions and Emscripten's own: the checks named for those are left to run again.
# Compiler and thread detection (CMAKE_*, THREADS_*) runs again too.
check_results() {
  awk '
    /^\/\/(Have (include|includes|function|symbol|library) |Test |Result of TRY_COMPILE|CHECK_TYPE_SIZE: )/ {
      check = 1; next
    }
    check && /^[A-Za-z0-9_]+:INTERNAL=/ {
      name = $0; sub(/:INTERNAL=.*/, "", name)
      value = $0; sub(/^[^=]*=/, "", value)
      if (name !~ /^(CMAKE_|THREADS_)/ && name !~ /THREAD|THRD|TSS|SEM|SCHED|ATOMIC|LOCK|MUTEX|TLS|EMSCRIPTEN/) {
        gsub(/[\\"$]/, "\\\\&", value)
        printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", name, value
      }
    }
    { check = 0 }
  ' "$1"
}

# -sUSE_SDL=0 (in the flags above): Emscripten otherwise puts the headers of its built-in SDL 1 on
# every compiler's include path.
# The size flags replace Release's own -O3: in its flags, rather than the common ones, they stay out
# of the configuration's many trial programs, which would each be optimised for size for nothing.
# Only this prefix is searched for packages: Emscripten's sysroot holds stand-ins for its ports
# (an SDL2 configuration among them) that would pull a port, and its download, in. The trial
# compiles get the Emscripten version from the configuration: their reading of Emscripten's CMake
# toolchain would otherwise ask emcc for it in each, a Python start-up every time.
configure_and_install() {
  local name=$1 dir=$2 seed=() what="configuring $1"
  shift 2
  if [[ -n ${QUENLY2_WEB_DEPS_RESULTS_IN:-} ]]; then
    while [[ ! -e $QUENLY2_WEB_DEPS_RESULTS_IN/$name.cmake && ! -e $QUENLY2_WEB_DEPS_RESULTS_IN/.end ]]; do
      sleep 1
    done
    if [[ -e $QUENLY2_WEB_DEPS_RESULTS_IN/$name.cmake ]]; then
      seed=(-C "$QUENLY2_WEB_DEPS_RESULTS_IN/$name.cmake")
      what+=", with the results of the checks that threads leave alone from the kind without"
    fi
  fi
  deps_step "$what" emcmake cmake "${seed[@]}" \
    -S "$dir" -B "$work/build-$name" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" \
    -DCMAKE_FIND_ROOT_PATH="$out" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELEASE="$size_flags -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$size_flags -DNDEBUG" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_TRY_COMPILE_PLATFORM_VARIABLES=EMSCRIPTEN_VERSION "$@"
  if [[ -n ${QUENLY2_WEB_DEPS_RESULTS_OUT:-} ]]; then
    check_results "$work/build-$name/CMakeCache.txt" >"$QUENLY2_WEB_DEPS_RESULTS_OUT/.$name.cmake"
    mv "$QUENLY2_WEB_DEPS_RESULTS_OUT/.$name.cmake" "$QUENLY2_WEB_DEPS_RESULTS_OUT/$name.cmake"
  fi
  deps_step "building $name" cmake --build "$work/build-$name" -j "$jobs"
  deps_step "installing $name" cmake --install "$work/build-$name"
}

# SDL2: video on WebGL, audio through Web Audio, events, timers and the WebGL renderer; for the
# game with threads POSIX threads, which SDL leaves off on Emscripten unless asked; the joystick,
# which reads the browser's gamepads. Nothing for haptics, sensors, power, locales, opening
# addresses or the file system's folders, and no dummy, disk or offscreen drivers (the browser's are
# the ones a page has). No software renderer either: the page starts the game only where WebGL
# works, so the WebGL one is always there; no YUV textures, run-length-encoded surfaces, surfaces
# of fewer than 8 bits a pixel or 16-bit RGB ones, which the game never makes. SDL's own character
# conversions (UTF-8, UTF-16, UTF-32, Latin-1) rather than the C library's iconv, whose tables for
# Asian character sets were a quarter of the game's code.
sdl_leaner="-DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0"
sdl_leaner+=" -DSDL_HAVE_BLIT_N_RGB565=0"
configure_and_install SDL2 "$(source_dir libsdl2)" \
  -DCMAKE_C_FLAGS="$flags $sdl_leaner" -DSDL_SYSTEM_ICONV=OFF \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF "${sdl_threads[@]}" \
  -DSDL_JOYSTICK=ON -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_VULKAN=OFF \
  -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF \
  -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
  -DSDL_CCACHE=OFF
# FreeType: the modules that draw a TrueType font as SDL_ttf asks, and no other: the TrueType
# driver and the tables it reads (sfnt), the autohinter for fonts without hinting of their own (the
# score's), and the two rasterisers (solid text is drawn with the monochrome one). None of what the game's two fonts do without: variation fonts, embedded bitmaps, BDF, colour or
# SVG glyphs, glyph and table names, compressed fonts (WOFF, gzip, LZW), Mac font files, fonts
# loaded piecemeal, cmap formats other than 4 and 12, and the autohinter's CJK and Indic scripts.
freetype=$(source_dir freetype)
cat >"$freetype/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
for option in TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF \
  TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS FT_CONFIG_OPTION_SVG \
  FT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST \
  TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_SFNT_NAMES FT_CONFIG_OPTION_USE_ZLIB \
  FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_MAC_FONTS FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK \
  FT_CONFIG_OPTION_INCREMENTAL TT_CONFIG_CMAP_FORMAT_0 TT_CONFIG_CMAP_FORMAT_2 \
  TT_CONFIG_CMAP_FORMAT_6 TT_CONFIG_CMAP_FORMAT_8 TT_CONFIG_CMAP_FORMAT_10 \
  TT_CONFIG_CMAP_FORMAT_13 TT_CONFIG_CMAP_FORMAT_14 AF_CONFIG_OPTION_CJK AF_CONFIG_OPTION_INDIC; do
  sed -i "s|^#define $option\\b.*|/* & */|" "$freetype/include/freetype/config/ftoption.h"
done
configure_and_install FreeType "$freetype" "${freetype_options[@]}"
configure_and_install SDL2_ttf "$(source_dir libsdl2-ttf)" "${sdl2_ttf_options[@]}"
configure_and_install SDL2_mixer "$(source_dir libsdl2-mixer)" "${sdl2_mixer_options[@]}"
configure_and_install SDL2_image "$(source_dir libsdl2-image)" "${sdl2_image_options[@]}"
deps_after_install "$out"
deps_finish "$out"
