#!/usr/bin/env bash
# The manual pages pass mandoc's lint without a message (style notes such as long input lines
# included), and man-db formats them without a warning.
#   bash tests/man/lint.sh SOURCE_DIR
set -u
top=$1
pages=("$top/koba.1" "$top/ptcsim.1")
status=0
command -v mandoc >/dev/null || { echo "mandoc is not installed (scripts/deps.sh installs it)"; exit 1; }
for page in "${pages[@]}"; do
  out=$(mandoc -T lint -W style "$page" 2>&1)
  if [ -n "$out" ]; then
    echo "$out"
    status=1
  fi
  if command -v man >/dev/null; then
    # In a UTF-8 locale and in plain ASCII (a character that only UTF-8 has is a warning there).
    for locale in C.UTF-8 C; do
      out=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      if [ -n "$out" ]; then
        echo "man --warnings $page (LC_ALL=$locale):"
        echo "$out"
        status=1
      fi
    done
  fi
done
((status == 0)) && echo "PASS (manual pages)"
exit $status
