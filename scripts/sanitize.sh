#!/usr/bin/env bash
# The second pass of the tests: every unit and scenario test built again with the address and
# undefined-behaviour sanitizers in build-san/, and, where clang and its libFuzzer are there,
# the fuzz targets, each for a bounded number of inputs. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc); ((jobs > 8)) && jobs=8
compiler=() fuzz=OFF
if command -v clang++ >/dev/null; then
  compiler=(-DCMAKE_CXX_COMPILER=clang++); fuzz=ON
else
  echo "sanitize.sh: no clang++; the fuzz targets are skipped"
fi
# cmake's own progress is left out; koba's notes (such as fuzz targets skipped) are shown.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOBA_SANITIZE=ON \
  -DKOBA_FUZZ=$fuzz "${compiler[@]}" "$@" | { grep '^-- koba:' || true; }
cmake --build build-san -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# The end-to-end runs and the install check run on the ordinary build only.
ctest --test-dir build-san --output-on-failure -j "$jobs" -E '^(e2e\.|install$)'
bash scripts/shuffled.sh build-san
