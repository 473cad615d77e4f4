#!/usr/bin/env bash
# Runs every test program of a build once as a whole, its tests in an order shuffled afresh, so
# that a test that leans on what another left behind fails: scripts/shuffled.sh [BUILD_DIR].
# Each run names its seed; --gtest_random_seed=SEED repeats the order of a run that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0 passed=0 failed=0
for program in "$build"/test_*; do
  [ -x "$program" ] || continue
  seed=$((RANDOM % 99999 + 1))
  if "$program" --gtest_shuffle --gtest_random_seed=$seed --gtest_brief=1 >"$program.shuffled.log" 2>&1; then
    echo "$(basename "$program"): passed in shuffled order (seed $seed)"
    passed=$((passed + 1))
  else
    status=1 failed=$((failed + 1))
    tail -30 "$program.shuffled.log"
    echo "$(basename "$program"): FAILED in shuffled order; repeat with" \
      "$program --gtest_shuffle --gtest_random_seed=$seed"
  fi
done
echo "shuffled: $passed passed, $failed failed"
exit $status
