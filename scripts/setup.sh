#!/usr/bin/env bash
# Installs, through apt, whatever a Debian 12 machine lacks for one use of the game's source.
#
#   scripts/setup.sh play      what building and playing the game needs (./play)
#   scripts/setup.sh web       that, and what building the web game needs (./play web)
#   scripts/setup.sh package   that, and what building every download needs (./package)
#   scripts/setup.sh test-build  what building the Linux game with its tests needs
#   scripts/setup.sh test      all of that, and what running the test suite needs (./test)
#
# Installs nothing when everything is already there.
set -euo pipefail

profile=${1:-play}

play_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
)
# What the Linux build makes the web game's files with: fontTools, which cuts the page's fonts
# down, the Ogg Vorbis encoder of its music, and the stb_vorbis decoder the game carries to play it.
web_asset_packages=(
  fonttools vorbis-tools libstb-dev
)
# The web game's compiler, Emscripten, which brings Node.js (its tools, and the local web server of
# ./play web, run on it); terser, which shrinks the script Emscripten writes, and esbuild, which
# minifies the page's style and scripts into the one page that ships.
web_packages=(
  emscripten node-terser esbuild
  "${web_asset_packages[@]}"
)
# The Debian package's builder (CPack asks dpkg-shlibdeps and file); for the Windows downloads,
# the MinGW-w64 cross-compiler with POSIX threads, Ninja, which builds its libraries, and the NSIS
# installer builder; for the Linux folder, PipeWire's headers, the one sound back-end of its SDL
# whose headers SDL2's development package does not bring.
package_packages=(
  dpkg-dev file
  g++-mingw-w64-x86-64-posix ninja-build nsis
  libpipewire-0.3-dev
  "${web_packages[@]}"
)
# What the tests are built with: GoogleTest and Google Benchmark, Xlib, through which the tests
# look at the game's window, the Wayland client library the test's virtual pointer is built with,
# and GoogleTest's sources, built for Windows into its unit tests.
test_build_packages=(
  libgtest-dev libbenchmark-dev libx11-dev libwayland-dev googletest
)
# What the tests run: a private X server driven like a person (xdotool), looked at through xwd and
# ImageMagick; the validators of the desktop entry and the metainfo.
test_packages=(
  "${test_build_packages[@]}"
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  desktop-file-utils appstream
  # Debian's package checker, and man to read the manual page back.
  lintian man-db
  # A private sound server and its tools; a headless Wayland compositor with its screenshot and
  # key tools.
  pulseaudio pulseaudio-utils sway grim wtype
  # Wine, which runs the Windows game; debootstrap, which makes the systems of other Debian
  # releases that the Linux folder is played in.
  wine wine64 debootstrap
  # A load of its own beside the suite, to show that the tests hold on a busy machine; the
  # German locale's sources, in which the test of ./test's own timer runs it.
  stress-ng locales
  # The browsers the web game's tests play it in: Chromium (headless), Firefox ESR and WebKitGTK
  # (its WebDriver, which brings the engine and its MiniBrowser), the last two in a window of Xvfb.
  chromium firefox-esr webkit2gtk-driver
)

case $profile in
  play) packages=("${play_packages[@]}") ;;
  web) packages=("${play_packages[@]}" "${web_packages[@]}") ;;
  test) packages=("${play_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  test-build)
    packages=("${play_packages[@]}" "${web_asset_packages[@]}" "${test_build_packages[@]}") ;;
  package) packages=("${play_packages[@]}" "${package_packages[@]}") ;;
  *)
    echo "setup.sh: unknown profile '$profile' (play, web, package, test-build or test)" >&2
    exit 2
    ;;
esac

# The web game's tests drive the browser from Node.js, with a client that npm installs. A machine
# with an npm of its own keeps it (and its Node.js, which Debian's npm package would conflict with);
# only where there is none do Debian's come in.
if [[ $profile == test ]] && ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
# Configuring the tests looks for Node.js, which otherwise comes with Emscripten.
if [[ $profile == test-build ]] && ! command -v node >/dev/null; then
  packages+=(nodejs)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Setting up for $profile: installing ${missing[*]} and what they need, through apt" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# apt's full output goes to a file of our own, shown in part only when something fails; the
# terminal gets a line per step so a long install is visibly under way.
log=$(mktemp "${TMPDIR:-/tmp}/quenly2-apt.XXXXXX")
fail() {
  echo "Set-up failed while $1. The end of apt's output:" >&2
  tail -n 30 "$log" >&2
  echo "(the whole output is in $log)" >&2
  exit 1
}
progress() {
  awk '
    / newly installed, / { print "  " $0; fflush() }
    /^Need to get/ { print "  " $0; fflush() }
    /^Get:[0-9]+ / { n++; if (n % 20 == 1) { printf "  downloading package %d…\n", n; fflush() } }
    /^Setting up / { m++; if (m % 20 == 1) { printf "  setting up package %d (%s)…\n", m, $3; fflush() } }
  ' >&2
}

echo "  reading the package lists…" >&2
"${sudo_cmd[@]}" apt-get update >"$log" 2>&1 || fail "reading the package lists"
set +e
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}" 2>&1 \
  | tee -a "$log" | progress
status=${PIPESTATUS[0]}
set -e
((status == 0)) || fail "installing the packages"
echo "  done." >&2
rm -f "$log"
