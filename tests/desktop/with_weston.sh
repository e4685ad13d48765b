#!/usr/bin/env bash
# Runs a command as a client of weston, a Wayland compositor, on its headless back end.
set -euo pipefail
: "${XDG_RUNTIME_DIR:=$(mktemp -d)}"
export XDG_RUNTIME_DIR
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
socket="velmora-test-$$"
# Screenshots for looking at the windows need pixels and the compositor's screenshot protocol.
shots=()
[ -n "${VELMORA_SCREENSHOTS:-}" ] && shots=(--use-pixman --debug --width=1280 --height=800)
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 "${shots[@]}" >"$XDG_RUNTIME_DIR/$socket.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  sleep 0.05
done
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
