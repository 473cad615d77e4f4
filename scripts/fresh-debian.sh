#!/usr/bin/env bash
# Runs the README's test command on a fresh machine: makes a Debian 12 (bookworm) minbase root
# with debootstrap, clones the tree's current commit into it and runs `bash scripts/test.sh`
# there in a chroot, as root, so that every dependency comes from scripts/deps.sh and none from
# this machine. A check to run by hand before a change of the dependencies lands; it needs root
# and Debian's mirror, and takes 12 to 15 minutes with 4 cores (half of it the end-to-end runs).
#
#   sudo bash scripts/fresh-debian.sh > fresh.log 2>&1
#
# FRESH_JOBS=N gives the build and the tests N cores (the default is every core, at most 8, as
# test.sh chooses); FRESH_KEEP=1 keeps the root (its path is printed); FRESH_MIRROR names another
# mirror. Only committed work is tested: the clone is of HEAD.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh must run as root (debootstrap, chroot)"; exit 1; }
repo=$(pwd)
commit=$(git rev-parse HEAD)
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
started=$SECONDS

if ! command -v debootstrap >/dev/null; then
  echo "installing debootstrap"
  { apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o Dpkg::Use-Pty=0 debootstrap; } >/dev/null
fi

root=$(mktemp -d /var/tmp/koba-fresh-XXXXXX)
chmod 755 "$root"  # it is the chroot's /, where apt's and man's own users look too
# Every mount is made in a mount namespace of its own (unshare) and goes with it, so nothing of
# this machine is mounted in the root when it is removed; the check below makes sure of it.
cleanup() {
  if [ -n "${FRESH_KEEP:-}" ]; then echo "the root is kept: $root"; return; fi
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "still mounted under $root; not removed"
    return
  fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "debootstrap bookworm (minbase) into $root"
debootstrap_log=$root.debootstrap.log
if ! unshare --mount --propagation private \
     debootstrap --variant=minbase bookworm "$root" "$mirror" >"$debootstrap_log" 2>&1; then
  tail -30 "$debootstrap_log"
  rm -f "$debootstrap_log"
  exit 1
fi
rm -f "$debootstrap_log"
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "cloning $commit"
git clone -q --no-hardlinks "$repo" "$root/root/koba"
git -C "$root/root/koba" checkout -q --detach "$commit"

jobs_env=()
[ -n "${FRESH_JOBS:-}" ] && jobs_env=(OMP_NUM_THREADS="$FRESH_JOBS")  # what nproc reports
echo "running scripts/test.sh in the root"
set +e
unshare --mount --propagation private bash -c '
  set -e
  root=$1; shift
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  # The device nodes debootstrap made, with pseudo-terminals of their own.
  rm -f "$root/dev/ptmx"; ln -s pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" \
    bash -c "cd /root/koba && bash scripts/test.sh"
' fresh "$root" "${jobs_env[@]}" 2>&1 | tee "$root.log"
status=${PIPESTATUS[0]}
set -e

echo "=== fresh Debian 12: scripts/test.sh ended with $status after $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
grep -E "tests passed|tests failed out of|^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted)" "$root.log" || true
rm -f "$root.log"
exit "$status"
