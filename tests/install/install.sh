#!/usr/bin/env bash
# cmake --install puts koba, ptcsim and their manual pages under a prefix; the installed koba runs
# and the manual page formats without warnings (where man is there to format it).
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d /tmp/koba-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/koba bin/ptcsim share/man/man1/koba.1 share/man/man1/ptcsim.1; do
  [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed"; exit 1; }
done
"$prefix/bin/koba" --version | grep -q '^koba ' || { echo "FAIL: installed koba does not run"; exit 1; }
for page in koba.1 ptcsim.1; do
  cmp -s "$source/$page" "$prefix/share/man/man1/$page" || { echo "FAIL: $page differs"; exit 1; }
done
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/koba.1" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || { echo "FAIL: the manual page has warnings:"; echo "$warnings"; exit 1; }
  for opt in --port --demo --journal --adif --ports KOBA_COM1 KOBA_ESCDELAY KOBA_SOUND VOZEZUVO NO_COLOR TZ; do
    MANWIDTH=200 man -l "$prefix/share/man/man1/koba.1" 2>/dev/null | grep -q -- "$opt" ||
      { echo "FAIL: the manual page does not name $opt"; exit 1; }
  done
fi
echo "PASS (install)"
