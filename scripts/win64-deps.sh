#!/usr/bin/env bash
# Builds the libraries the Windows game links (SDL2, FreeType, SDL2_ttf, SDL2_mixer, SDL2_image)
# from Debian's own source packages with MinGW-w64, once, into a cache that later runs reuse.
#
#   scripts/win64-deps.sh      prints the prefix that holds them (bin/, lib/, include/) on stdout
#
# The sources come through apt from the archive this machine is already configured with: a private
# source list (deb-src lines made from the machine's deb lines) and private index and cache
# folders, so the machine's own apt set-up is neither read for writing nor changed. apt checks the
# sources against the archive's signed index. The cache is keyed by the upstream versions, this
# script and the toolchain file; a build happens in a temporary folder and is moved into place
# only once every library is installed, so a failed or cut-off run leaves nothing to be reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${QUENLY2_JOBS:-$(nproc)}

# Debian source package and the upstream version the Linux game is built against on Debian 12.
sources=(
  "libsdl2 2.26.5"
  "freetype 2.12.1"
  "libsdl2-ttf 2.20.1"
  "libsdl2-mixer 2.6.2"
  "libsdl2-image 2.6.3"
)

key=$( (printf '%s\n' "${sources[@]}"; cat "$0" "$toolchain") | sha256sum | cut -c1-16)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quenly2
prefix=$cache_root/win64-deps-$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.win64-deps-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/step.log

# Runs one step with its output in a log; on failure names the step, shows the log's end, stops.
step() {
  local name=$1
  shift
  echo "win64 deps: $name" >&2
  if ! "$@" >"$log" 2>&1; then
    echo "win64 deps: FAILED: $name" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# The private apt set-up: every deb line of the machine's sources, as deb-src.
apt_dir=$work/apt
mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,parts}
: >"$apt_dir/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $file ]] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
done
for file in /etc/apt/sources.list.d/*.sources; do
  [[ -f $file ]] || continue
  sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/parts/$(basename "$file")"
done
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root
)
step "reading the archive's source index" apt-get "${apt_options[@]}" update

# The newest Debian revision of each pinned upstream version.
wanted=()
for entry in "${sources[@]}"; do
  read -r package upstream <<<"$entry"
  version=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | grep -E "^([0-9]+:)?${upstream//./\\.}[+~-]" |
    sort -V | tail -n 1 || true)
  if [[ -z $version ]]; then
    echo "win64 deps: FAILED: the archive has no source of $package $upstream" >&2
    exit 1
  fi
  wanted+=("$package=$version")
done
downloads=$work/downloads
mkdir -p "$downloads"
step "downloading ${wanted[*]}" \
  bash -c 'cd "$1" && shift && apt-get source --download-only "$@"' _ "$downloads" \
  "${apt_options[@]}" "${wanted[@]}"

src=$work/src
mkdir -p "$src"
for dsc in "$downloads"/*.dsc; do
  package=$(basename "$dsc")
  step "unpacking ${package%.dsc}" dpkg-source -x "$dsc" "$src/${package%%_*}"
done
source_dir() { echo "$src/$1"; }

out=$work/prefix
mkdir -p "$out"
# The libraries are plain C, built as DLLs beside the game except FreeType, which goes into
# SDL2_ttf's DLL. -static-libgcc keeps MinGW's runtime DLLs out of theirs.
configure_and_install() {
  local name=$1 dir=$2
  shift 2
  step "configuring $name" cmake -S "$dir" -B "$work/build-$name" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_PREFIX_PATH="$out" \
    -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" "$@"
  step "building $name" cmake --build "$work/build-$name" -j "$jobs"
  step "installing $name" cmake --install "$work/build-$name"
}

# SDL2: video, audio, events and the renderers; nothing for joysticks, haptics or sensors.
configure_and_install SDL2 "$(source_dir libsdl2)" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
  -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_CCACHE=OFF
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
printf '%s\n' "${wanted[@]}" >"$out/versions.txt"
touch "$out/.complete"

rm -rf "$prefix"
mv "$out" "$prefix"
echo "win64 deps: ready in $prefix" >&2
echo "$prefix"
