#!/usr/bin/env bash
# Starts the program on the user's display; without one, says how to start it.
set -euo pipefail
exe=$1
shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Velmora needs a graphical desktop, and none was found (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Start it from a desktop session, or on a virtual screen: xvfb-run -a $exe" >&2
  exit 1
fi
exec "$exe" "$@"
