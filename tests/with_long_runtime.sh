#!/usr/bin/env bash
# Runs test executables with a runtime folder whose path is 150 characters long, as a checkout
# or a home deep in the file system gives them: the program's local sockets must work there too.
# Usage: with_long_runtime.sh <folder of the test executables> <test>...
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
runtime=$base/runtime-
while [ ${#runtime} -lt 150 ]; do runtime+=x; done
# Under "test-home": the tests empty their settings and data homes only there.
home=$base/test-home
mkdir -p "$runtime" "$home/config" "$home/data"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export QT_QPA_PLATFORM=offscreen VELMORA_BIN_DIR=$bin VELMORA_SOURCE_DIR=$source_dir
echo "XDG_RUNTIME_DIR (${#runtime} characters): $runtime"
for test in "$@"; do
  "$bin/$test"
done
