#!/usr/bin/env bash
# Runs a command in an X server of its own, which ends with it: in_xvfb.sh COMMAND [ARGS...]
# The server picks a free display itself (-displayfd), so several of these may run side by side.
# Its screen is 1024 x 768 unless QUENLY2_XVFB_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
set -euo pipefail
scratch=$(mktemp -d /tmp/quenly2-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 "${QUENLY2_XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do
  [[ -s $scratch/display ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[[ -s $scratch/display ]] || { echo "in_xvfb.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$scratch/display")
unset WAYLAND_DISPLAY
"$@"
