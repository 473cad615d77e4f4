#!/usr/bin/env bash
# Builds koba and starts it. Without arguments it runs on the built-in controller stand-in
# (--demo) unless a controller is attached at /dev/ttyUSB0; any arguments go to koba as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if (($# == 0)); then
  if [ -c /dev/ttyUSB0 ]; then set -- --port /dev/ttyUSB0; else set -- --demo; fi
fi
exec build/koba "$@"
