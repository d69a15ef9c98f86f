#!/usr/bin/env bash
# Puts Quenly 2 from this folder into your desktop's menu, for you alone: a menu entry that starts
# the game here, and its icon. Run it again after moving the folder.
#
#   ./install-desktop-entry.sh            add the entry (or bring it up to date)
#   ./install-desktop-entry.sh --remove   take the entry and the icon away again
#
# It writes into ${XDG_DATA_HOME:-~/.local/share}: applications/io.github.quenly2.Quenly2.desktop
# and icons/hicolor/SIZExSIZE/apps/quenly2.png, and nothing else. It needs no root.
set -euo pipefail
app=io.github.quenly2.Quenly2
folder=$(dirname "$(readlink -f "$0")")
data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/$app.desktop
sizes=(16 32 48 64 128 256)

case ${1:-} in
  "") ;;
  --remove)
    rm -f "$entry"
    for size in "${sizes[@]}"; do
      rm -f "$data/icons/hicolor/${size}x${size}/apps/quenly2.png"
    done
    echo "Removed $entry and the icon."
    exit 0
    ;;
  *)
    echo "usage: $0 [--remove]" >&2
    exit 2
    ;;
esac

if [[ ! -x $folder/quenly2 ]]; then
  echo "install-desktop-entry.sh: $folder/quenly2 is missing: keep this script in the game's" \
    "folder" >&2
  exit 1
fi
# A menu entry is one line a key: a path that spans lines cannot be written into it. A percent
# sign can, doubled, but GNOME's menu (GLib) looks for the program before it undoes that, finds
# none and leaves the entry out.
if [[ $folder == *$'\n'* || $folder == *%* ]]; then
  echo "install-desktop-entry.sh: $folder holds a line break or a percent sign, which a menu" \
    "entry cannot start the game from; move or rename the folder first" >&2
  exit 1
fi

# The binary's path as the one quoted argument of Exec: within the quotes a backslash, a double
# quote, a backquote and a dollar sign take a backslash; then, as in every value of the file, each
# backslash is doubled.
exec_argument() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s="\"$s\""
  printf '%s' "${s//\\/\\\\}"
}

mkdir -p "$data/applications"
for size in "${sizes[@]}"; do
  mkdir -p "$data/icons/hicolor/${size}x${size}/apps"
  cp "$folder/icons/hicolor/${size}x${size}/apps/quenly2.png" \
    "$data/icons/hicolor/${size}x${size}/apps/quenly2.png"
done
# Written beside the entry and moved over it, so the menu never reads half a file. Path also
# starts the game in its folder, though the game finds its files there by itself.
cat >"$entry.new" <<ENTRY
[Desktop Entry]
Type=Application
Name=Quenly 2
GenericName=Arcade Game
Comment=Steer the blue square and dodge the falling blocks
Exec=$(exec_argument "$folder/quenly2")
Path=${folder//\\/\\\\}
Icon=quenly2
Terminal=false
Categories=Game;ArcadeGame;
StartupWMClass=$app
Keywords=arcade;dodge;blocks;square;
ENTRY
mv "$entry.new" "$entry"
echo "Added Quenly 2 to your menu ($entry), starting $folder/quenly2."
