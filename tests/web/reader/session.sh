#!/usr/bin/env bash
# One screen reader session, run inside `dbus-run-session` with HOME,
# XDG_RUNTIME_DIR and DISPLAY of its own: a sound server with a null sink
# (without one the speech server's synthesiser blocks and Orca stops at
# launch), then Orca with its record of what it speaks in $1/orca.log. Writes
# the session bus's address to $1/bus for the browser, and its own process id
# to $1/pid; ends on SIGTERM, ending Orca, the speech server Orca started (it
# would outlive the session and hang the next one) and the sound server.
set -u
dir=$1
echo $$ >"$dir/pid"
pulse="" orca=""
finish() {
  trap - TERM INT EXIT
  [ -n "$orca" ] && kill "$orca" 2>/dev/null && wait "$orca" 2>/dev/null
  speechd="$XDG_RUNTIME_DIR/speech-dispatcher/pid/speech-dispatcher.pid"
  [ -s "$speechd" ] && kill "$(cat "$speechd")" 2>/dev/null
  [ -n "$pulse" ] && kill "$pulse" 2>/dev/null && wait "$pulse" 2>/dev/null
  exit 0
}
trap finish TERM INT EXIT

pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$dir/pulse.log" \
  --load="module-null-sink sink_name=silence" --load=module-native-protocol-unix &
pulse=$!
for _ in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/pulse/native" ] || { echo "the sound server did not start (see $dir/pulse.log)" >&2; exit 1; }

echo "$DBUS_SESSION_BUS_ADDRESS" >"$dir/bus"
# The record written a line at a time (python/sitecustomize.py), so that it
# can be read as Orca speaks.
ACIDBASE_ORCA_RECORD="$dir/orca.log" PYTHONPATH="$(dirname "$0")/python" \
  orca --debug-file "$dir/orca.log" -u "$dir/orca-prefs" >"$dir/orca.out" 2>&1 &
orca=$!
wait "$orca"
