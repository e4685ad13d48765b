#!/usr/bin/env bash
# Runs every benchmark program of the build folder given as the first argument.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen
status=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
# The start of the whole program, timed from outside on its own X display.
echo "== startup_outside"
bash "$(dirname "$0")/../bench/startup_outside.sh" "$build" || status=1
exit $status
