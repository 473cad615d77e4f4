#!/usr/bin/env bash
# Builds koba and starts it in the directory it was called from (koba keeps its files in the
# current directory). Without arguments it runs on the built-in controller stand-in (--demo)
# unless a controller is attached at /dev/ttyUSB0; any arguments go to koba as they are.
set -euo pipefail
here=$PWD
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
if (($# == 0)); then
  if [ -c /dev/ttyUSB0 ]; then set -- --port /dev/ttyUSB0; else set -- --demo; fi
fi
cd "$here"
exec "$top/build/koba" "$@"
