#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time and reports executions and findings.
#   scripts/fuzz.sh BUILD_DIR SECONDS
# FUZZ_RUNS, when set, runs each target for that many executions instead (for example 1000000).
# FUZZ_SEED fixes the mutation order (CI), so a short pass explores the same inputs every time.
# Each target starts from its committed corpus (fuzz/corpus/<target>) plus what earlier runs found
# (BUILD_DIR/corpus/<target>, not committed). A crash, a failed check or a sanitizer report leaves
# its input in BUILD_DIR/findings/<target>/ and makes the run fail.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
root="$(cd "$(dirname "$0")/.." && pwd)"
# A smaller quarantine than ASan's 256 MB: over a long run the quarantine and the records of where
# each block was allocated grow the resident size past libFuzzer's 2 GB limit, although nothing the
# program keeps grows (measured flat with both off).
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

status=0
printf '%-20s %12s %9s\n' target executions findings
while read -r name; do
  [ -n "$name" ] || continue
  seeds="$root/fuzz/corpus/$name"
  work="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/findings/$name.log"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  if [ -n "${FUZZ_RUNS:-}" ]; then bound=(-runs="$FUZZ_RUNS" -rss_limit_mb=4096); else bound=(-max_total_time="$seconds"); fi
  "$build/bin/fuzz_$name" "${bound[@]}" -timeout=10 -print_final_stats=1 ${FUZZ_SEED:+-seed=$FUZZ_SEED} \
    -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  printf '%-20s %12s %9s\n' "$name" "${runs:-?}" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "  fuzz_$name failed (exit $rc); its output: $log" >&2
    grep -m 5 -E 'ERROR|fuzz check failed|runtime error' "$log" | sed 's/^/  /' >&2
  fi
done <"$build/fuzzers.txt"
exit $status
