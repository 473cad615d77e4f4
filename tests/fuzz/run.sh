#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus and then for a bounded number of new inputs:
#   run.sh TARGET SEED_DIR RUNS
# New inputs go to a scratch directory, never into the tree; a failure keeps its input there
# and names it.
set -uo pipefail
target=$1 seeds=$2 runs=$3
scratch=$(mktemp -d /tmp/koba-fuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
cd "$scratch" || exit 1
# The test host makes a fresh directory for every input: on tmpfs that costs next to nothing.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
"$target" -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$scratch/corpus" "$seeds" 2>"$scratch/log"
status=$?
grep -E "^stat::number_of_executed_units|Done [0-9]+ runs" "$scratch/log" | tail -2
if ((status != 0)); then
  tail -40 "$scratch/log"
  for crash in "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/leak-* "$scratch"/oom-*; do
    [ -e "$crash" ] && { echo "input:"; od -A x -t x1z "$crash" | head -20; }
  done
  exit 1
fi
