#!/usr/bin/env bash
# Installs what koba needs to build, test and run, on Debian, only where it is missing (picocom
# for the run of two programs on one device, mandoc to check the manual pages).
set -euo pipefail
need=()
for pkg in g++ clang cmake ninja-build pkg-config libncurses-dev libasound2-dev libgtest-dev tmux \
    libhamlib-dev libhamlib-utils picocom mandoc locales; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
