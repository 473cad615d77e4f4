#!/usr/bin/env bash
# Installs what koba needs to build, test and run, on Debian, only where it is missing: the
# compilers, the libraries, the runtime of clang's sanitizers and its libFuzzer (libclang-rt-dev
# is the one of the default clang), tmux and ps/pgrep for the end-to-end runs, picocom for the
# run of two programs on one device, man and mandoc to check the manual pages.
set -euo pipefail
need=()
for pkg in g++ clang libclang-rt-dev cmake ninja-build pkg-config libncurses-dev libasound2-dev \
    libgtest-dev tmux procps libhamlib-dev libhamlib-utils picocom mandoc man-db locales; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  # apt's and dpkg's progress goes to a log, shown only when the install fails; errors show.
  log=$(mktemp /tmp/koba-deps-XXXXXX)
  trap 'rm -f "$log"' EXIT
  if ! { $sudo apt-get update -qq &&
         $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
           -o Dpkg::Use-Pty=0 "${need[@]}"; } >"$log"; then
    tail -40 "$log"
    exit 1
  fi
fi
