#!/usr/bin/env bash
# Runs the fuzz targets long: scripts/fuzz.sh [RUNS [TARGET...]] (default 10 million new inputs
# each, every target; all at once, one core each). Needs clang with libFuzzer; builds in
# build-san/. New inputs that found new paths go to fuzz-out/NAME/, a crash's input there too.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}; shift || true
bash scripts/deps.sh
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang++"; exit 1; }
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBA_SANITIZE=ON \
  -DKOBA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-san
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in tests/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  mkdir -p "fuzz-out/$t"
  (cd "fuzz-out/$t" && ../../build-san/"fuzz_$t" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 . ../../tests/fuzz/corpus/"$t" >log 2>&1; echo $? >status) &
done
wait
for t in "${targets[@]}"; do
  s=$(cat "fuzz-out/$t/status")
  printf '%-16s exit %s  %s  %s\n' "$t" "$s" \
    "$(grep -E '^stat::number_of_executed_units' "fuzz-out/$t/log" | tail -1)" \
    "$(grep -E '^stat::average_exec_per_sec' "fuzz-out/$t/log" | tail -1)"
  ((s == 0)) || status=1
done
exit $status
