#!/usr/bin/env bash
# Builds the libraries the Linux folder game links into itself (SDL2, FreeType, SDL2_ttf,
# SDL2_mixer, SDL2_image) as static libraries from Debian's own source packages, once, into a
# cache that later runs reuse.
#
#   scripts/linux-deps.sh      prints the prefix that holds them (lib/, include/) on stdout
#
# The sources come from Debian's source packages through scripts/debian-sources.sh, which also
# keys the cache by the versions and this script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUENLY2_JOBS:-$(nproc)}
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"
# shellcheck source=scripts/deps-common.sh
source "$root/scripts/deps-common.sh"

deps_begin linux-deps "$0" "$root/scripts/deps-common.sh"
work=$deps_work
fetch_debian_sources
source_dir() { echo "$work/src/$1"; }

out=$work/prefix
mkdir -p "$out"
# Static libraries, all of them linked into the game, so that the folder runs on a distribution
# whose own SDL is older, different or missing. Position-independent code, since Debian's gcc
# makes position-independent executables. Optimised with -O2, as Debian builds its own packages of
# them, which also compiles SDL in a tenth less processor time than CMake's -O3. Ninja rather than
# make runs SDL's hundreds of trial compiles in two fifths less processor time.
configure_and_install() {
  local name=$1 dir=$2
  shift 2
  deps_step "configuring $name" cmake -S "$dir" -B "$work/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF "$@"
  cp "$work/step.log" "$work/configure-$name.log"
  deps_step "building $name" cmake --build "$work/build-$name" -j "$jobs"
  deps_step "installing $name" cmake --install "$work/build-$name"
}

# SDL2: every display and sound back-end the player's machine may have is opened at run time
# (dlopen), none linked, so the game starts wherever any one of them is there: X11 and Wayland
# (with libdecor's title bars where it is installed), PulseAudio, PipeWire and ALSA. JACK, sndio,
# NAS, ESD and aRts, which a desktop's sound server stands in for, the console's KMS/DRM display
# and Vulkan are left out, as is libsamplerate (SDL converts rates itself). The joystick goes
# through the kernel's evdev and hidraw, with HIDAPI's drivers for the common pads and without
# libusb; nothing for haptics or sensors. No rpath: the game names no library folder of its own.
configure_and_install SDL2 "$(source_dir libsdl2)" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
  -DSDL_RPATH=OFF -DSDL_CCACHE=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_SHARED=ON \
  -DSDL_WAYLAND_LIBDECOR=ON -DSDL_WAYLAND_LIBDECOR_SHARED=ON \
  -DSDL_PULSEAUDIO=ON -DSDL_PULSEAUDIO_SHARED=ON -DSDL_PIPEWIRE=ON -DSDL_PIPEWIRE_SHARED=ON \
  -DSDL_ALSA=ON -DSDL_ALSA_SHARED=ON \
  -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_NAS=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF -DSDL_OSS=OFF \
  -DSDL_FUSIONSOUND=OFF -DSDL_LIBSAMPLERATE=OFF \
  -DSDL_KMSDRM=OFF -DSDL_DIRECTFB=OFF -DSDL_RPI=OFF -DSDL_VIVANTE=OFF -DSDL_VULKAN=OFF \
  -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_HIDAPI_JOYSTICK=ON -DSDL_HIDAPI_LIBUSB=OFF \
  -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF
# Those back-ends must really be in: without their headers SDL's configuration leaves them out
# without a word, and the game would then open no window or play no sound on such a machine.
for wanted in SDL_VIDEO_DRIVER_X11_DYNAMIC SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC \
  SDL_AUDIO_DRIVER_PULSEAUDIO_DYNAMIC SDL_AUDIO_DRIVER_PIPEWIRE_DYNAMIC \
  SDL_AUDIO_DRIVER_ALSA_DYNAMIC SDL_JOYSTICK_HIDAPI; do
  if ! grep -q "^#define $wanted " "$out/include/SDL2/SDL_config.h"; then
    echo "linux-deps: FAILED: SDL2 was built without $wanted, whose development package this" \
      "machine lacks (scripts/setup.sh package installs them). SDL's summary:" >&2
    sed -n '/was configured with/,$p' "$work/configure-SDL2.log" >&2
    exit 1
  fi
done
configure_and_install FreeType "$(source_dir freetype)" "${freetype_options[@]}"
configure_and_install SDL2_ttf "$(source_dir libsdl2-ttf)" "${sdl2_ttf_options[@]}"
configure_and_install SDL2_mixer "$(source_dir libsdl2-mixer)" "${sdl2_mixer_options[@]}"
configure_and_install SDL2_image "$(source_dir libsdl2-image)" "${sdl2_image_options[@]}"
deps_after_install "$out"
deps_finish "$out"
