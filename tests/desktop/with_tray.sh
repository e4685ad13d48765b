#!/usr/bin/env bash
# Runs a command on a virtual screen that has a notification area (Debian's trayer), as a
# desktop session would offer it.
set -euo pipefail
if [ -z "${VELMORA_ON_XVFB:-}" ]; then
  export VELMORA_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
  --SetDockType true --transparent false &
tray=$!
trap 'kill "$tray" 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=xcb
# A session's runtime folder is private to its user; Qt does not use one that is not.
if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
"$@"
