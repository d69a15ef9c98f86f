#!/usr/bin/env bash
# Plays the built game on a Wayland-only desktop: a headless sway of the test's own (no X server),
# screenshots with grim, keys with wtype, the pointer with sway's seat commands:
# wayland_test.sh BUILD_DIR VIRTUAL_POINTER_PROGRAM
set -euo pipefail
build=$(readlink -f "$1")
virtual_pointer=$(readlink -f "$2")
app=io.github.quenly2.Quenly2

work=$(mktemp -d /tmp/quenly2-wayland.XXXXXX)
sway_pid=""
pointer_pid=""
game_pid=""
cleanup() {
  if [[ -n $game_pid ]]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [[ -n $pointer_pid ]]; then kill "$pointer_pid" 2>/dev/null || true; fi
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  # The last screenshot and the logs stay in the build folder.
  artifacts=$build/Testing/wayland-artifacts
  rm -rf "$artifacts" && mkdir -p "$artifacts"
  cp "$work"/*.png "$work"/*.log "$work"/*.err "$artifacts/" 2>/dev/null || true
  echo "The last screenshot and the logs are in $artifacts" >&2
  for log in sway.log game.err pointer.err; do
    [[ -s $work/$log ]] && { echo "--- $log" >&2; tail -n 30 "$work/$log" >&2; }
  done
  exit 1
}
step() { echo "== $*"; }

# Nothing of the caller's desktop may leak in: the game is to find Wayland only, and ours.
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK SDL_VIDEODRIVER
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -m 0700 "$XDG_RUNTIME_DIR" "$HOME"
cat >"$work/sway.config" <<EOF
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
# A floating window at the top-left corner, without borders: screen and window pixels coincide.
default_border none
default_floating_border none
for_window [app_id="$app"] floating enable, move position 0 0
EOF

step "starting a headless sway"
# sway refuses to run as root, so the test runs it as nobody with its folders handed over; clients
# running as root may still use its sockets.
as_sway=()
if [[ $(id -u) -eq 0 ]]; then
  chmod 0711 "$work"
  chown nobody "$XDG_RUNTIME_DIR" "$HOME" "$work/sway.config"
  as_sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_sway[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  sockets=("$XDG_RUNTIME_DIR"/sway-ipc.*.sock)
  [[ -S ${sockets[0]} && -S $XDG_RUNTIME_DIR/wayland-1 ]] && break
  kill -0 "$sway_pid" 2>/dev/null || fail "sway ended"
  sleep 0.1
done
export SWAYSOCK=${sockets[0]} WAYLAND_DISPLAY=wayland-1
swaymsg -t get_version >/dev/null || fail "sway does not answer"

# A headless seat has no pointer of its own; this adds one, which sway's cursor commands drive.
"$virtual_pointer" >"$work/pointer.out" 2>"$work/pointer.err" &
pointer_pid=$!
for _ in $(seq 50); do
  grep -q ready "$work/pointer.out" && break
  kill -0 "$pointer_pid" 2>/dev/null || fail "no virtual pointer"
  sleep 0.1
done
swaymsg -t get_seats | grep -q '"capabilities": [13]' || fail "the seat has no pointer"

# Lit or pure blue pixels of the last screenshot in a rectangle (x y w h).
shoot() { grim -g "0,0 600x600" "$work/shot.png"; }
lit() {
  convert "$work/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% \
    -format '%[fx:round(mean*w*h)]' info:
}
# The first of 20 pure blue pixels in a row, the player's width: only the player's square is so
# wide a run of pure blue (blocks are grey, rings are thin). Reads "X Y" pixel lines on stdin, all
# of them: a reader that stopped at the square could end the commands still writing the line with
# SIGPIPE, which pipefail makes a failure of the look, and errexit an end of the test without a
# word, as a busy machine once showed.
first_run() {
  awk '!found { if ($3 == 1) { if (++run == 20) { print $1 - 19; found = 1 } } else run = 0 }
       END { if (!found) print "none" }'
}
# The pixels of a line of the last screenshot (geometry WxH+X+Y) as "X Y BLUE", BLUE 1 or 0.
pixels_of() {
  convert "$work/shot.png" -crop "$1" -depth 8 txt:- |
    sed -nE 's/^([0-9]+),([0-9]+): \(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3 \4 \5/p' |
    awk -v ox="$2" -v oy="$3" '{ print $1 + ox, $2 + oy, ($3 == 0 && $4 == 0 && $5 == 255) }'
}
# The left edge of the square along the row through its middle (rows 300 to 319 at the start, and
# it moves only sideways here), or "none": the quick look, with one picture's pixels to read.
square_x() { pixels_of 600x1+0+310 0 310 | first_run; }
# Where the player's square is: its top-left corner "X Y" found along the row through its middle
# and then the column through its middle, or "none".
player_at() {
  local x y
  x=$(square_x)
  [[ $x == none ]] && { echo none; return; }
  y=$(pixels_of "1x600+$((x + 10))+0" "$((x + 10))" 0 | awk '{ print $2, $1, $3 }' | first_run)
  [[ $y == none ]] && { echo none; return; }
  echo "$x $y"
}

# The game-over screen: its three lines of text lit, each in its own band.
shows_game_over() {
  (($(lit 10 100 590 100) > 200 && $(lit 10 200 590 100) > 200 && $(lit 10 300 300 100) > 50))
}
# Holds the left button down until the square shows, as a player's click does; false if it never
# does. In a corner of the window, where the cursor sway draws hides nothing the test looks at.
click_to_play() {
  swaymsg seat seat0 cursor set 580 580 >/dev/null
  local playing=0
  for _ in $(seq 5); do
    swaymsg seat seat0 cursor press button1 >/dev/null
    for _ in $(seq 10); do
      shoot
      if [[ $(square_x) != none ]]; then
        playing=1
        break
      fi
      sleep 0.05
    done
    swaymsg seat seat0 cursor release button1 >/dev/null
    ((playing)) && return 0
  done
  return 1
}

step "starting the game with only Wayland to find ($WAYLAND_DISPLAY)"
cd "$build"
SDL_AUDIODRIVER=dummy "$build/quenly2" >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
found=0
# Ten times what the game needs on an idle machine, for one kept busy by other work.
for _ in $(seq 300); do
  if swaymsg "[app_id=\"^$app\$\" title=\"^Quenly 2\$\"] mark quenly2" >/dev/null 2>&1; then
    found=1
    break
  fi
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
  sleep 0.1
done
((found)) || fail "no window with app id $app and title 'Quenly 2': $(swaymsg -t get_tree)"
swaymsg -t get_tree | grep -q "\"app_id\": \"$app\"" || fail "the app id is not $app"

step "looking for the game-over screen"
seen=0
for _ in $(seq 50); do
  shoot
  if shows_game_over; then
    seen=1
    break
  fi
  sleep 0.1
done
((seen)) || fail "no game-over text (lit: $(lit 10 100 590 100), $(lit 10 200 590 100), $(lit 10 300 300 100))"

step "clicking to play"
click_to_play || fail "a click did not start a game"
start=$(player_at)
[[ $start == "300 300" ]] || fail "the square starts at ($start), not (300 300)"
echo "the square starts at ($start)"

step "holding D"
# Pressed and released by one wtype, whose keyboard lives as long as the key is down; the square is
# looked for while the key is held. The game may see that keyboard a moment after it appears,
# later on a busy machine: a hold that did not move the square is made again, after a longer wait.
# A falling block may end the game at any moment, most of all on a busy machine, where every look
# is slow: then the check is made again in a new game. Each of these costs one of a few tries, and
# the test says so.
tries=12
wait_ms=200
moved=none
for try in $(seq "$tries"); do
  wtype -s "$wait_ms" -P d -s 500 -p d &
  wtype_pid=$!
  over=0
  # While the key is held and a little after it: a picture of the square right of the middle.
  for _ in $(seq 40); do
    shoot
    x=$(square_x)
    if [[ $x != none ]] && ((x > 300)); then
      moved=$(player_at)
      break
    fi
    if [[ $x == none ]] && shows_game_over; then
      over=1
      break
    fi
    kill -0 "$wtype_pid" 2>/dev/null || [[ $x == none ]] || break
  done
  wait "$wtype_pid" || fail "wtype failed"
  [[ $moved != none ]] && break
  if ((over)); then
    echo "a block ended the game before the square was seen moving (try $try of $tries); a new game"
    click_to_play || fail "a click did not start a new game"
  else
    echo "the square has not moved: the game had not yet seen the key (try $try of $tries)"
    wait_ms=$((wait_ms * 2 > 3200 ? 3200 : wait_ms * 2))
  fi
done
read -r x y <<<"${moved/none/-1 -1}"
((x > 300 && y == 300)) || fail "after D the square is at ($moved), not right of (300 300)"
echo "after D the square is at ($moved)"

step "closing the window"
swaymsg '[con_mark="quenly2"] kill' >/dev/null
status=0
timeout 10 tail --pid="$game_pid" -f /dev/null || fail "the game did not end within 10 s of closing"
wait "$game_pid" || status=$?
game_pid=""
((status == 0)) || fail "the game ended with status $status"
[[ ! -s $work/game.out ]] || fail "the game wrote to standard output: $(cat "$work/game.out")"
echo "PASS"
