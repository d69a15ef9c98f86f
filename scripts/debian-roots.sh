#!/usr/bin/env bash
# Makes, once, the roots of other Debian releases in which the tests play the Linux folder: a
# system of that release with a desktop's base libraries (the X11 client libraries, ALSA's, Mesa's
# OpenGL) and no SDL, as a player's machine of another distribution has it.
#
#   scripts/debian-roots.sh make RELEASE...   makes the missing ones and prints each one's folder
#   scripts/debian-roots.sh path RELEASE      prints the folder of a made root, or nothing
#   scripts/debian-roots.sh can               succeeds where roots can be made and played in
#
# A root comes from debootstrap, from the archive this machine's apt is configured with, checked
# against Debian's keyring. It is kept in the cache folder the libraries use, keyed by the release
# and what goes into it (the debootstrap options and the packages), and put in place only once
# whole. Making one needs root (debootstrap
# makes device files and gives files to the system's users) and the game is played in one in a mount
# namespace of its own: a user who is not root, or a container that does not let even root make a
# mount namespace, gets nothing.
set -euo pipefail
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quenly2
# The root being made, removed with what is in it if the script ends before it is whole.
work=""
trap '[[ -z $work ]] || rm -rf "$work"' EXIT

# What a desktop of every distribution has, which the folder's SDL opens when it finds it: X11's
# client libraries, ALSA's, and OpenGL and EGL with Mesa's drivers (software rendering on the
# tests' X server). ALSA's library has a new name from Debian 13 on.
packages() {
  local release=$1
  local common=libx11-6,libxext6,libxcursor1,libxi6,libxrandr2,libxfixes3,libxss1
  common+=,libgl1,libegl1,libgl1-mesa-dri
  case $release in
    bookworm) echo "$common,libasound2" ;;
    *) echo "$common,libasound2t64" ;;
  esac
}

# What the root is made with, besides the release and its packages; a change makes new roots.
options=(--variant=minbase)
# What is taken out of a root once made: what no test needs.
unneeded=(var/cache/apt/archives usr/share/doc usr/share/man usr/share/locale)

folder() {
  local release=$1 key
  key=$(echo "$release ${options[*]} $(packages "$release") ${unneeded[*]}" | sha256sum |
    cut -c1-16)
  echo "$cache/root-$release-$key"
}

# The Debian archive this machine installs from: the address of the first source whose suite is
# the machine's own release (not its security updates, which live elsewhere).
archive() {
  local codename file
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    # deb [options] URI SUITE COMPONENT...
    awk -v suite="$codename" '$1 == "deb" {
      i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk -v suite="$codename" 'BEGIN { RS = ""; FS = "\n" } {
      uri = ""; deb = 0; ours = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Types:/ && $i ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1
        if ($i ~ /^URIs:/) { split($i, words, /[[:space:]]+/); uri = words[2] }
        if ($i ~ /^Suites:/) { n = split($i, words, /[[:space:]]+/)
          for (j = 2; j <= n; j++) if (words[j] == suite) ours = 1 }
      }
      if (deb && ours && uri != "") { print uri; exit }
    }' "$file"
  done
}

make_root() {
  local release=$1 target mirror
  target=$(folder "$release")
  if [[ -f $target/.complete ]]; then
    echo "$target"
    return
  fi
  mirror=$(archive | head -n 1)
  if [[ -z $mirror ]]; then
    echo "debian-roots: FAILED: no Debian archive in this machine's apt sources" >&2
    return 1
  fi
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/.root-$release.XXXXXX")
  echo "debian-roots: making the $release root" >&2
  if ! debootstrap "${options[@]}" --include="$(packages "$release")" "$release" \
         "$work/root" "$mirror" >"$work/debootstrap.log" 2>&1; then
    echo "debian-roots: FAILED: debootstrap $release" >&2
    tail -n 40 "$work/debootstrap.log" >&2
    return 1
  fi
  local folder
  for folder in "${unneeded[@]}"; do
    rm -rf "${work:?}/root/$folder"
  done
  touch "$work/root/.complete"
  rm -rf "$target"
  mv "$work/root" "$target"
  rm -rf "$work"
  work=""
  echo "debian-roots: $release ready in $target" >&2
  echo "$target"
}

# Why no root can be made here, or nothing when one can.
cannot() {
  if [[ $EUID -ne 0 ]]; then
    echo "making a root of another release needs root"
  elif ! unshare --mount --propagation private true 2>/dev/null; then
    echo "this machine does not let root make a mount namespace (a container without CAP_SYS_ADMIN)"
  fi
}

case ${1:-} in
  can)
    why=$(cannot)
    [[ -z $why ]] || { echo "$why"; exit 1; }
    ;;
  make)
    shift
    why=$(cannot)
    if [[ -n $why ]]; then
      echo "debian-roots: not made: $why" >&2
      exit 0
    fi
    if ! command -v debootstrap >/dev/null; then
      echo "debian-roots: FAILED: debootstrap is missing (scripts/setup.sh test installs it)" >&2
      exit 1
    fi
    for release in "$@"; do make_root "$release"; done
    ;;
  path)
    target=$(folder "$2")
    if [[ -f $target/.complete ]]; then echo "$target"; fi
    ;;
  *)
    echo "usage: $0 make RELEASE... | path RELEASE | can" >&2
    exit 2
    ;;
esac
