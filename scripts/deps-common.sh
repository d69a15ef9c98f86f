# Shared by scripts/win64-deps.sh, scripts/web-deps.sh and scripts/linux-deps.sh (sourced after
# scripts/debian-sources.sh, not run): the options on which the Windows, the web and the Linux
# folder's libraries agree, and what each script does after installing them. Each passes this file
# to deps_begin, so changing it rebuilds every cache.

# FreeType: TrueType outlines only, with no compression or image libraries from outside.
freetype_options=(
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON
  -DFT_DISABLE_BROTLI=ON
)
# SDL2_ttf: FreeType alone, without HarfBuzz's shaping, and no samples.
sdl2_ttf_options=(-DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF)
# SDL2_mixer: WAV only, the one format the game plays.
sdl2_mixer_options=(
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON
)
# SDL2_image: PNG through its built-in loader (stb_image) and nothing else. The game loads no
# image, but starts the library with IMG_Init(IMG_INIT_PNG), which fails (and the game says so on
# start-up) unless PNG is built in; with no IMG_Load call the linker keeps none of the loader.
# (The WIC backend exists on Windows only; elsewhere the option is ignored.)
sdl2_image_options=(
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON
  -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF
  -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF
  -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF
  -DSDL2IMAGE_XV=OFF
)

# deps_after_install PREFIX: called by each script once every library is installed in PREFIX.
# SDL2_image's package configuration asks for libpng whenever PNG is on, though the built-in loader
# needs none and the library holds nothing of it. The licences travel with the libraries into the
# downloads.
deps_after_install() {
  local out=$1 package
  sed -i 's/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED/' \
    "$out/lib/cmake/SDL2_image/SDL2_imageConfig.cmake"
  mkdir -p "$out/licenses"
  for package in libsdl2 freetype libsdl2-ttf libsdl2-mixer libsdl2-image; do
    cp "$deps_work/src/$package/debian/copyright" "$out/licenses/$package.copyright"
  done
  cp "$deps_work/src/freetype/docs/FTL.TXT" "$out/licenses/freetype.FTL.TXT"
}
