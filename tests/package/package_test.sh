#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and starts the installed game from
# another folder under a private X server: package_test.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
app=io.github.quenly2.Quenly2

work=$(mktemp -d /tmp/quenly2-package.XXXXXX)
xvfb_pid=""
game_pid=""
cleanup() {
  if [[ -n $game_pid ]]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

# The package must carry every file that the build placed beside the game.
fonts=()
for font in MetalMania-Regular.ttf DelaGothicOne-Regular.ttf; do
  [[ -f $build/$font ]] && fonts+=("$font")
done
has_music=0
[[ -f $build/quenly2.wav ]] && has_music=1

step "building the package"
# cpack first brings the build up to date (its preinstall step), then installs into its own tree.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  find "$work/pkg" -name PreinstallOutput.log -exec tail -n 40 {} + >&2
  fail "cpack -G DEB failed"
fi
debs=("$work"/pkg/quenly2_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one quenly2_*.deb, found: ${debs[*]}"
deb=${debs[0]}

step "checking the control fields"
dpkg-deb -I "$deb" >"$work/control"
cat "$work/control"
section=$(dpkg-deb -f "$deb" Section)
[[ $section == games ]] || fail "Section is '$section', not games"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libsdl2-image-2.0-0; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == *"<"*"@"*">" ]] || fail "Maintainer is not 'Name <address>': $maintainer"

step "running lintian"
# Errors, warnings and info tags all fail: an info tag is either fixed or overridden, with its
# reason on the line above the override (unused overrides are info tags of their own).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh test installs it)"
# Status 1 means error tags, which the check below reports; anything above that, a failed run.
lintian_status=0
lintian --info --display-info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
((lintian_status <= 1)) || fail "lintian did not run (status $lintian_status)"
if grep -E '^[EWI]: ' "$work/lintian" >/dev/null; then fail "lintian reports tags"; fi

step "unpacking into a temporary root"
root=$work/root
dpkg -x "$deb" "$root"
usr=$root/usr
expected=(
  games/quenly2 lib/games/quenly2/quenly2
  share/applications/$app.desktop share/metainfo/$app.metainfo.xml
  share/man/man6/quenly2.6.gz share/doc/quenly2/copyright share/doc/quenly2/changelog.Debian.gz
  share/lintian/overrides/quenly2
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/quenly2.png"); done
for font in "${fonts[@]}"; do expected+=("share/games/quenly2/$font"); done
((has_music)) && expected+=(share/games/quenly2/quenly2.wav)
for file in "${expected[@]}"; do
  [[ -f $usr/$file ]] || fail "the package lacks /usr/$file"
done
[[ -x $usr/games/quenly2 && -x $usr/lib/games/quenly2/quenly2 ]] || fail "launcher or game not executable"
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$usr/share/icons/hicolor/${size}x${size}/apps/quenly2.png")
  [[ $got == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
done
if ((${#fonts[@]})); then
  ls "$usr/share/doc/quenly2/fonts/"* >/dev/null 2>&1 || fail "no font licences in /usr/share/doc/quenly2"
fi

step "checking the manual page, the copyright and the overrides"
man_text=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man6/quenly2.6.gz" 2>"$work/man.err")
[[ ! -s $work/man.err ]] || { cat "$work/man.err" >&2; fail "the manual page has troff warnings"; }
for section in NAME SYNOPSIS DESCRIPTION CONTROLS FILES DIAGNOSTICS "EXIT STATUS" ENVIRONMENT; do
  grep -qx "$section" <<<"$man_text" || fail "the manual page has no $section section"
done
for text in "SDL Init failed: " "Error: " "Image init failed: " "Font init failed" SDL_VIDEODRIVER \
  SDL_AUDIODRIVER /usr/share/games/quenly2/quenly2.wav; do
  grep -qF -- "$text" <<<"$man_text" || fail "the manual page does not mention '$text'"
done
copyright=$usr/share/doc/quenly2/copyright
# The same format line as Debian's own machine-readable copyright files, SDL2's among them.
format=$(grep -m 1 '^Format: ' /usr/share/doc/libsdl2-2.0-0/copyright)
[[ -n $format && $(head -n 1 "$copyright") == "$format" ]] ||
  fail "the copyright file is not machine-readable"
[[ $(grep -c '^License: OFL-1.1$' "$copyright") -eq 3 && $(grep -c '^License: Zlib$' "$copyright") -eq 2 ]] ||
  fail "the copyright file lacks a Zlib or OFL-1.1 paragraph"
for licence in "$usr"/share/doc/quenly2/fonts/*-OFL.txt; do
  line=$(head -n 1 "$licence" | tr -d '\r' | sed -E 's/^Copyright *(\(c\))? *//')
  grep -qxF "Copyright: $line" "$copyright" || fail "the copyright file lacks the line of $licence"
done
zcat "$usr/share/doc/quenly2/changelog.Debian.gz" | head -n 1 |
  grep -q "^quenly2 ($(dpkg-deb -f "$deb" Version)) " || fail "the changelog's first entry is not this version"
# Every override says why on the line above it.
previous=""
while IFS= read -r line; do
  if [[ $line == quenly2:* && $previous != "# "* ]]; then fail "override without a reason: $line"; fi
  previous=$line
done <"$usr/share/lintian/overrides/quenly2"

step "validating the desktop entry and the metainfo"
desktop-file-validate "$usr/share/applications/$app.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=quenly2' "$usr/share/applications/$app.desktop" || fail "Exec is not quenly2"
grep -qx 'Icon=quenly2' "$usr/share/applications/$app.desktop" || fail "Icon is not quenly2"
grep -qx "StartupWMClass=$app" "$usr/share/applications/$app.desktop" || fail "StartupWMClass is not $app"
grep -q '<project_license>Zlib AND OFL-1.1</project_license>' "$usr/share/metainfo/$app.metainfo.xml" ||
  fail "the metainfo does not give the licences"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" \
  "$usr/share/metainfo/$app.metainfo.xml" || fail "the metainfo does not launch $app.desktop"

step "starting a private X server"
Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not report its display"
export DISPLAY=:$(head -n 1 "$work/display")

step "starting the installed launcher from another folder ($DISPLAY)"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
SDL_AUDIODRIVER=dummy "$usr/games/quenly2" --ignored-argument >"$work/out" 2>"$work/err" &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Quenly 2$' | head -n 1) ||
  { cat "$work/err" >&2; fail "no window named 'Quenly 2' within 20 s"; }
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
[[ $geometry == 600x600 ]] || fail "the window is $geometry, not 600x600"
# The launcher must have changed to the data folder, passed the argument on and become the game.
[[ $(readlink -f "/proc/$game_pid/cwd") == "$(readlink -f "$usr/share/games/quenly2")" ]] ||
  fail "the game runs in $(readlink -f "/proc/$game_pid/cwd"), not its data folder"
[[ $(readlink -f "/proc/$game_pid/exe") == "$(readlink -f "$usr/lib/games/quenly2/quenly2")" ]] ||
  fail "the launcher did not exec the game"
tr '\0' ' ' <"/proc/$game_pid/cmdline" | grep -q -- '--ignored-argument' || fail "argument not passed on"

# Lit pixels in a rectangle (x y w h) of a screenshot of the window.
lit() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% \
    -format '%[fx:round(mean*w*h)]' info:
}
if ((${#fonts[@]} == 2)); then
  step "looking for the game-over screen's text"
  seen=0
  for _ in $(seq 50); do
    xwd -silent -id "$window" | convert xwd:- "$work/shot.png"
    # "Click to continue", "Your Score " and the score, each in its own band.
    if (($(lit 10 100 590 100) > 200 && $(lit 10 200 590 100) > 200 && $(lit 10 300 300 100) > 50)); then
      seen=1
      break
    fi
    sleep 0.2
  done
  ((seen)) || fail "no white text in the game-over rectangles (lit: $(lit 10 100 590 100)," \
    "$(lit 10 200 590 100), $(lit 10 300 300 100))"
  (($(lit 0 420 600 180) == 0)) || fail "the game-over screen is not black below the text"
else
  echo "(the build has no fonts beside the game: only the window is checked)"
fi

step "closing the game"
kill -TERM "$game_pid"
status=0
timeout 10 tail --pid="$game_pid" -f /dev/null || fail "the game did not end within 10 s of SIGTERM"
wait "$game_pid" || status=$?
game_pid=""
[[ $status -eq 0 ]] || { cat "$work/err" >&2; fail "the game ended with status $status"; }
[[ ! -s $work/out ]] || fail "the game wrote to standard output: $(cat "$work/out")"
echo "PASS"
