#!/usr/bin/env bash
# The Linux folder download: unpacks its tar.gz, checks the folder's files, what its binary asks of
# the C library against what the README promises, the desktop entry it installs, the itch.io
# manifests of it and of the Windows zip, and starts the game from elsewhere under a private X
# server: linux_folder_test.sh LINUX_BUILD WIN64_BUILD README VERSION
set -euo pipefail
linux_build=$(readlink -f "$1")
win64_build=$(readlink -f "$2")
readme=$3
version=$4
name=quenly2-$version
archive=$linux_build/$name-linux-x86_64.tar.gz
windows_zip=$win64_build/quenly2-$version-win64.zip
# What the binary may need: the C library, its maths library and the loader, which every
# distribution has. Anything else is a library some distributions lack.
allowed_needed=(libc.so.6 libm.so.6 ld-linux-x86-64.so.2)

work=$(mktemp -d /tmp/quenly2-linux-folder.XXXXXX)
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
# alive PID: the process runs still (a child that has ended but not been waited for is not).
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

[[ -f $archive ]] || fail "$archive is missing: scripts/build-linux.sh and cpack -G TGZ make it"
[[ -f $windows_zip ]] || fail "$windows_zip is missing: scripts/build-win64.sh and cpack make it"

step "unpacking $archive"
# Into a folder whose name a shell, a menu entry or the game could trip over.
unpacked="$work/un packed \$HOME \"it's\" back\\slash"
mkdir -p "$unpacked"
(cd "$unpacked" && tar -xzf "$archive")
top=$(ls -A "$unpacked")
[[ $top == "$name" ]] || fail "the archive holds '$top' at its top, not the one folder $name"
folder=$unpacked/$name

step "checking the folder's files"
expected=(
  quenly2 quenly2.wav MetalMania-Regular.ttf DelaGothicOne-Regular.ttf README.txt .itch.toml
  install-desktop-entry.sh
  licenses/LICENSE licenses/MetalMania-OFL.txt licenses/DelaGothicOne-OFL.txt
  licenses/libsdl2.copyright licenses/freetype.copyright licenses/freetype.FTL.TXT
  licenses/libsdl2-ttf.copyright licenses/libsdl2-mixer.copyright licenses/libsdl2-image.copyright
)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("icons/hicolor/${size}x${size}/apps/quenly2.png"); done
for file in "${expected[@]}"; do
  [[ -f $folder/$file && -s $folder/$file ]] || fail "the folder lacks $file, or it is empty"
done
[[ -x $folder/quenly2 ]] || fail "quenly2 is not executable"
[[ -x $folder/install-desktop-entry.sh ]] || fail "install-desktop-entry.sh is not executable"
libraries=$(find "$folder" -name '*.so' -o -name '*.so.*')
[[ -z $libraries ]] || fail "the folder carries shared libraries: $libraries"
for size in "${sizes[@]}"; do
  got=$(identify -format '%wx%h' "$folder/icons/hicolor/${size}x${size}/apps/quenly2.png")
  [[ $got == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
done

step "checking what the binary needs"
binary=$folder/quenly2
readelf -d "$binary" >"$work/dynamic"
mapfile -t needed < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' "$work/dynamic")
printf '  needs %s\n' "${needed[@]}"
((${#needed[@]})) || fail "readelf shows no NEEDED entry: not the dynamically linked game"
for library in "${needed[@]}"; do
  allowed=0
  for ok in "${allowed_needed[@]}"; do [[ $library == "$ok" ]] && allowed=1; done
  ((allowed)) || fail "the binary needs $library, which is not the C library's own" \
    "(allowed: ${allowed_needed[*]})"
done
if grep -qE '\((RPATH|RUNPATH)\)' "$work/dynamic"; then
  fail "the binary names a library folder: $(grep -E '\((RPATH|RUNPATH)\)' "$work/dynamic")"
fi

# The C library the README promises: its downloads table gives the version on the tar.gz's row.
promised=$(grep -E '^\| `quenly2-<version>-linux-x86_64\.tar\.gz` \|' "$readme" |
  grep -oE 'glibc [0-9]+\.[0-9]+' | head -n 1 | cut -d ' ' -f 2 || true)
[[ -n $promised ]] || fail "README.md's row of the tar.gz names no 'glibc X.Y'"
objdump -T "$binary" >"$work/symbols"
highest=$(grep -oE '\(GLIBC_[0-9.]+\)' "$work/symbols" | tr -d '()' | sed 's/^GLIBC_//' |
  sort -uV | tail -n 1)
[[ -n $highest ]] || fail "objdump shows no GLIBC_ version"
echo "  needs glibc $highest; README.md promises glibc $promised or newer"
if [[ $(printf '%s\n' "$promised" "$highest" | sort -V | tail -n 1) != "$promised" ]]; then
  fail "the binary needs glibc $highest, newer than the $promised of README.md, for:" \
    "$(grep -F "(GLIBC_$highest)" "$work/symbols" | awk '{print $NF}' | tr '\n' ' ')"
fi

step "checking the itch.io manifests"
# itch_path MANIFEST: the path of its one "play" action.
itch_path() {
  grep -qx '\[\[actions\]\]' "$1" || fail "$2's .itch.toml has no [[actions]]"
  grep -qx 'name = "play"' "$1" || fail "$2's .itch.toml has no action named play"
  sed -n 's/^path = "\(.*\)"$/\1/p' "$1"
}
path=$(itch_path "$folder/.itch.toml" "the folder")
[[ -n $path && -f $folder/$path && -x $folder/$path ]] ||
  fail "the folder's .itch.toml starts '$path', which is not an executable of the folder"
[[ $(head -c 4 "$folder/$path" | od -An -c | tr -d ' ') == '177ELF' ]] ||
  fail "the folder's .itch.toml starts '$path', which is not a Linux program"
mkdir "$work/windows"
(cd "$work/windows" && unzip -q "$windows_zip")
[[ -f $work/windows/.itch.toml ]] || fail "the Windows zip has no .itch.toml at its top"
path=$(itch_path "$work/windows/.itch.toml" "the Windows zip")
[[ -n $path && -f $work/windows/$path ]] ||
  fail "the Windows zip's .itch.toml starts '$path', which is not in the zip"
[[ $path == *.exe && $(head -c 2 "$work/windows/$path") == MZ ]] ||
  fail "the Windows zip's .itch.toml starts '$path', which is not a Windows program"

step "installing and removing the desktop entry"
home=$work/home
mkdir "$home"
entry=$home/.local/share/applications/io.github.quenly2.Quenly2.desktop
HOME=$home XDG_DATA_HOME="" "$folder/install-desktop-entry.sh" >"$work/install.out" ||
  fail "install-desktop-entry.sh failed"
[[ -f $entry ]] || fail "install-desktop-entry.sh wrote no $entry"
cat "$entry"
desktop-file-validate "$entry" || fail "desktop-file-validate"
# A value of the file as a reader takes it: the escapes of every string undone, and of Exec's one
# quoted argument also its quotes and its backslash escapes.
value() { sed -n "s/^$1=//p" "$entry" | sed 's/\\\\/\x01/g; s/\\s/ /g; s/\x01/\\/g'; }
exec_line=$(value Exec)
[[ $exec_line == \"*\" ]] || fail "Exec is not one quoted argument: $exec_line"
exec_line=${exec_line:1:-1}
exec_line=$(sed 's/\\\(.\)/\1/g' <<<"$exec_line")
[[ $exec_line == "$folder/quenly2" ]] || fail "Exec starts '$exec_line', not $folder/quenly2"
[[ $(value Path) == "$folder" ]] || fail "Path is '$(value Path)', not $folder"
[[ $(value Icon) == quenly2 ]] || fail "Icon is not quenly2"
for size in "${sizes[@]}"; do
  icon=$home/.local/share/icons/hicolor/${size}x${size}/apps/quenly2.png
  cmp -s "$icon" "$folder/icons/hicolor/${size}x${size}/apps/quenly2.png" ||
    fail "the ${size}x${size} icon was not copied to $icon"
done
HOME=$home XDG_DATA_HOME="" "$folder/install-desktop-entry.sh" --remove >/dev/null ||
  fail "install-desktop-entry.sh --remove failed"
left=$(find "$home/.local/share" -type f)
[[ -z $left ]] || fail "install-desktop-entry.sh --remove left $left"
# GNOME's menu could not start the game from a folder with a percent sign in its path: refused.
mv "$folder" "$unpacked/100% $name"
if HOME=$home XDG_DATA_HOME="" "$unpacked/100% $name/install-desktop-entry.sh" 2>/dev/null; then
  fail "install-desktop-entry.sh took a folder with a percent sign in its path"
fi
mv "$unpacked/100% $name" "$folder"
[[ ! -e $entry ]] || fail "install-desktop-entry.sh wrote an entry for a folder it refused"

step "starting a private X server"
Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [[ -s $work/display ]]; do
  alive "$xvfb_pid" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# heard: the game's sound file holds a sample other than silence.
heard() { [[ -n $(tr -d '\0' <"$work/sound.raw" 2>/dev/null | head -c 1) ]]; }
# played_long: the game has written thirty seconds of sound (16-bit stereo at 44.1 kHz), silence
# or not. SDL's disk driver writes at the pace of play, so a wait that the game outlasts by that
# much has failed, however busy the machine is.
played_long() { (($(stat -c %s "$work/sound.raw" 2>/dev/null || echo 0) >= 44100 * 4 * 30)); }
# Lit pixels in a rectangle (x y w h) of a screenshot of the window.
lit() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% \
    -format '%[fx:round(mean*w*h)]' info:
}
# The ways a player starts the game: each from a folder other than the game's, by its full path, by
# a path relative to that folder, and through a symbolic link elsewhere (as in ~/bin).
mkdir -p "$work/elsewhere/bin"
ln -s "$binary" "$work/elsewhere/bin/quenly2"
ways=(
  "full path|$binary"
  "relative path|../${unpacked#"$work/"}/$name/quenly2"
  "symbolic link|bin/quenly2"
)
first=1
for way in "${ways[@]}"; do
  how=${way%%|*}
  command=${way#*|}
  step "starting the game by its $how from another folder ($DISPLAY)"
  rm -f "$work/sound.raw"
  cd "$work/elsewhere"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$command" >"$work/out" 2>"$work/err" &
  game_pid=$!
  # SDL may make its window anew for OpenGL: the one named so once the game has settled is used.
  window=""
  until [[ -n $window ]]; do
    alive "$game_pid" || { cat "$work/err" >&2; fail "the game ended at start-up"; }
    sleep 0.2
    window=$(xdotool search --name '^Quenly 2$' | tail -n 1 || true)
  done
  [[ $(readlink -f "/proc/$game_pid/cwd") == "$(readlink -f "$folder")" ]] ||
    fail "the game runs in $(readlink -f "/proc/$game_pid/cwd"), not its folder"

  # Its fonts: the game-over screen's "Click to continue", "Your Score " and the score, each in a
  # band of its own.
  until xwd -silent -id "$window" 2>/dev/null | convert xwd:- "$work/shot.png" 2>/dev/null &&
    (($(lit 10 100 590 100) > 200 && $(lit 10 200 590 100) > 200 && $(lit 10 300 300 100) > 50)); do
    alive "$game_pid" || { cat "$work/err" >&2; fail "the game ended before it showed its text"; }
    ! played_long || fail "thirty seconds of play and no text: the game did not find its fonts"
    window=$(xdotool search --name '^Quenly 2$' | tail -n 1 || true)
    sleep 0.2
  done

  # Its music, once: clicks start a game, which plays the track; a click that comes with the
  # window's focus is dropped, so they go on until a sample that is not silence was written. A
  # game without its track would write silence on and on.
  if ((first)); then
    xdotool mousemove --window "$window" 300 300
    until heard; do
      alive "$game_pid" || { cat "$work/err" >&2; fail "the game ended before its music"; }
      ! played_long || fail "thirty seconds of play and no music: the game did not find quenly2.wav"
      xdotool mousedown 1
      sleep 0.3
      xdotool mouseup 1
    done
    first=0
  fi

  kill -TERM "$game_pid"
  status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [[ $status -eq 0 ]] || { cat "$work/err" >&2; fail "the game ended with status $status"; }
  [[ ! -s $work/out ]] || fail "the game wrote to standard output: $(cat "$work/out")"
done
echo "PASS"
