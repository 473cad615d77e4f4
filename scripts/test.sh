#!/usr/bin/env bash
# Builds koba and runs every test: unit and scenario tests on the virtual test host, and the
# end-to-end runs of the real binary in tmux against ptcsim; then the unit and scenario tests
# again with sanitizers, and the fuzz targets (scripts/sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
jobs=$(nproc); ((jobs > 8)) && jobs=8
ctest --test-dir build --output-on-failure -j "$jobs"
# Each test program once more as a whole, in shuffled order: every test stands alone.
bash scripts/shuffled.sh build
# The same tests again under the address and undefined-behaviour sanitizers, with the fuzz
# targets for a bounded number of inputs each.
bash scripts/sanitize.sh
