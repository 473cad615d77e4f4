#!/usr/bin/env bash
# Runs the fuzz targets long: scripts/fuzz.sh [RUNS [TARGET...]] (default 10 million new inputs
# each, every target, one target after another on every core; FUZZ_JOBS=N for fewer cores).
# Needs clang with libFuzzer. The fuzzing build (build-fuzz/) is optimised and has the
# undefined-behaviour sanitizer, which costs little; every input the run kept is then run once
# more in build-san/ under the address sanitizer too. What a target keeps goes to
# fuzz-out/NAME/corpus, a failing input to fuzz-out/NAME/ (crash-*, timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}; shift || true
jobs=${FUZZ_JOBS:-$(nproc)}
bash scripts/deps.sh
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang++"; exit 1; }
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in tests/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
names=("${targets[@]/#/fuzz_}")
# Without the check of a polymorphic object's dynamic type (vptr), which costs the whole-program
# targets a third of their speed; the replay under the address sanitizer has it.
ubsan="-fsanitize=undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOBA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-g $ubsan" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=undefined" >/dev/null
cmake --build build-fuzz --target "${names[@]}"
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBA_SANITIZE=ON \
  -DKOBA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-san --target "${names[@]}"
# The test host writes and removes the files of every input: on tmpfs that costs next to nothing.
[ -w /dev/shm ] && export TMPDIR=/dev/shm
status=0
for t in "${targets[@]}"; do
  out=fuzz-out/$t
  mkdir -p "$out/corpus"
  rm -f "$out"/fuzz-*.log
  start=$(date +%s)
  (cd "$out" && ../../build-fuzz/"fuzz_$t" -jobs="$jobs" -workers="$jobs" \
     -runs=$(((runs + jobs - 1) / jobs)) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     corpus ../../tests/fuzz/corpus/"$t" >driver.log 2>&1) || status=1
  secs=$(($(date +%s) - start))
  inputs=$(cat "$out"/fuzz-*.log | awk '/^stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  (cd "$out" && ../../build-san/"fuzz_$t" -runs=0 -timeout=10 -rss_limit_mb=2048 corpus \
     >replay.log 2>&1) || status=1
  kept=$(ls "$out/corpus" | wc -l)
  found=$(ls "$out" | grep -cE '^(crash|timeout|oom|leak)-' || true)
  printf '%-10s %11s inputs in %6s s (%s a second), %5s kept, %s failing\n' "$t" "$inputs" \
    "$secs" "$((inputs / (secs > 0 ? secs : 1)))" "$kept" "$found"
  ((found == 0)) || status=1
done
exit $status
