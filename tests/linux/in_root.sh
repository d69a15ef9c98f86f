#!/bin/sh
# Runs a program inside the root of another Debian release as if that root were the whole system:
# in_root.sh ROOT PROGRAM [ARGUMENT...], from the working folder the program is to have.
#
# The root sees the machine's /dev, /proc, /sys and /tmp (the X server's socket, and the tests'
# game folders lie there) and the working folder at its own path; nothing else of the machine. The
# mounts are made in a mount namespace of the program's own, so they go with it. Each step execs
# the next, so that in the end the program is this process: its signals, its exit status and its
# processor time are the program's. Run as root, as the roots themselves are made.
set -eu
if [ "$1" != --inside ]; then
  root=$1
  shift
  exec unshare --mount --propagation private -- "$0" --inside "$root" "$PWD" "$@"
fi
root=$2
here=$3
shift 3
for folder in /dev /proc /sys /tmp; do
  mount --rbind "$folder" "$root$folder"
done
case $here in
  /tmp | /tmp/*) ;;
  *)
    mkdir -p "$root$here"
    mount --bind "$here" "$root$here"
    ;;
esac
exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' in_root "$here" "$@"
