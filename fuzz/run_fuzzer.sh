#!/usr/bin/env bash
# Runs one fuzz target for a bounded number of executions over its seed corpus and kept
# findings. A finding is saved under the regressions folder and fails the run.
set -euo pipefail
target=$1 seeds=$2 regressions=$3 work=$4 runs=$5 seconds=$6
mkdir -p "$regressions" "$work"
rm -rf "${work:?}"/*
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$target" -runs="$runs" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$regressions/" -print_final_stats=1 "$work" "$seeds" "$regressions"
