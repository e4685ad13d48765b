#!/usr/bin/env bash
# Runs test executables with runtime folders as deep as a checkout or a home deep in the file
# system gives them: 150 characters, and the two lengths at which a socket's path there is
# 107 bytes, one more than Qt's local server takes ("/velmora-phone" after 93 characters, the
# single-instance "/velmora-<16 hex digits>" after 82). The program's local sockets must work
# in each.
# Usage: with_long_runtime.sh <folder of the test executables> <test>...
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
for length in 150 93 82; do
  runtime=$base/$length/runtime-
  if [ ${#runtime} -gt "$length" ]; then
    echo "with_long_runtime.sh: $base is too deep for a runtime folder of $length characters" >&2
    exit 1
  fi
  while [ ${#runtime} -lt "$length" ]; do runtime+=x; done
  # Under "test-home": the tests empty their settings and data homes only there.
  home=$base/$length/test-home
  mkdir -p "$runtime" "$home/config" "$home/data"
  chmod 700 "$runtime"
  echo "XDG_RUNTIME_DIR (${#runtime} characters): $runtime"
  for test in "$@"; do
    XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
      QT_QPA_PLATFORM=offscreen VELMORA_BIN_DIR=$bin VELMORA_SOURCE_DIR=$source_dir "$bin/$test"
  done
done
