#!/usr/bin/env bash
# Runs a command as a client of weston, a Wayland compositor, on its headless back end.
set -euo pipefail
: "${XDG_RUNTIME_DIR:=$(mktemp -d)}"
export XDG_RUNTIME_DIR
socket="velmora-test-$$"
# A Unix socket's path holds at most 107 bytes: a checkout deep in the file system gives the
# compositor a short runtime folder of its own (and its clients with it).
own_runtime=""
if [ $(( ${#XDG_RUNTIME_DIR} + ${#socket} + 1 )) -gt 100 ]; then
  own_runtime=$(mktemp -d /tmp/vwl-XXXXXX)
  XDG_RUNTIME_DIR=$own_runtime
fi
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Screenshots for looking at the windows need pixels and the compositor's screenshot protocol.
shots=()
[ -n "${VELMORA_SCREENSHOTS:-}" ] && shots=(--use-pixman --debug --width=1280 --height=800)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 "${shots[@]}" >"$XDG_RUNTIME_DIR/$socket.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null || true; [ -z "$own_runtime" ] || rm -rf "$own_runtime"' EXIT
for _ in $(seq 1 200); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  sleep 0.05
done
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
