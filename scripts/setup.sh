#!/usr/bin/env bash
# Installs, through apt, whatever a Debian 12 machine lacks to build, run and test the game.
# Sourced or run by ./play and ./test; installs nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils libx11-dev imagemagick
  pulseaudio pulseaudio-utils sway grim wtype libwayland-dev
  dpkg-dev file desktop-file-utils appstream lintian man-db
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >&2
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/quenly2-apt.log 2>&1 \
    || { tail -n 30 /tmp/quenly2-apt.log >&2; exit 1; }
fi
