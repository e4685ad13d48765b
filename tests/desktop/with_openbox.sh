#!/usr/bin/env bash
# Runs a command on a virtual X screen managed by openbox, a window manager that offers the
# minimise button on every window, whatever the window asks for.
set -euo pipefail
if [ -z "${VELMORA_ON_XVFB:-}" ]; then
  export VELMORA_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
openbox --sm-disable &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# The window manager has taken the screen once it names itself on the root window.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
"$@"
