#!/usr/bin/env bash
# Runs a command with a sound server of its own, which ends with it: with_sound_server.sh COMMAND
# [ARGS...]. A private PulseAudio daemon plays into a null sink (no sound device is needed) and
# listens on a socket in a temporary folder; the command finds it through PULSE_SERVER. The
# daemon's home and runtime folder are that folder too, so nothing of the user's is read or written.
set -euo pipefail
scratch=$(mktemp -d /tmp/quenly2-pulse.XXXXXX)
chmod 700 "$scratch"
socket=$scratch/native
(
  export HOME=$scratch XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch
  unset DBUS_SESSION_BUS_ADDRESS
  exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-target=stderr --load="module-null-sink sink_name=quenly2_null" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket"
) >"$scratch/pulse.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export PULSE_SERVER=unix:$socket
# pactl speaks the user's language; the server's answer is looked for in English.
for _ in $(seq 200); do
  LC_ALL=C pactl info 2>/dev/null | grep -q '^Default Sink: ' && break
  kill -0 "$server" 2>/dev/null || { cat "$scratch/pulse.log" >&2; exit 1; }
  sleep 0.05
done
LC_ALL=C pactl info 2>/dev/null | grep -q '^Default Sink: ' ||
  { echo "with_sound_server.sh: PulseAudio did not answer" >&2; cat "$scratch/pulse.log" >&2; exit 1; }
"$@"
