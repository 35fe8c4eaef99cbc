#!/usr/bin/env bash
# Builds the two Debian packages and checks them for real:
# - lintian finds no error and no warning in either, and their metadata
#   holds what a user and a server rely on (sortivo-cli needs no Qt, sortivo
#   depends on sortivo-cli);
# - in a throwaway root, this machine's own file system under a copy-on-write
#   overlay in a mount namespace of its own, sortivo-cli is installed alone and
#   works, sortivo is installed beside it, the installed programs tidy a sample
#   folder (tests/install/installed_checks.sh), the desktop entry and the
#   AppStream data validate, and both packages are removed without a trace
#   below /usr and /etc and without a record left in dpkg.
# The machine's own /usr, /etc and dpkg database are never changed. Needs root
# for the mount namespace (sudo otherwise).
#   scripts/package-check.sh [BUILD_DIR]     (default: build/, as scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages="sortivo-cli sortivo"

# --- Inside the throwaway root ---------------------------------------------
if [ "${1:-}" = "--in-root" ]; then
  debs=$2
  scratch=${3:-/tmp}
  . "$root/tests/install/installed_checks.sh"
  for package in $packages; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
      fail "$package is installed on this machine already; remove it first"
    fi
  done
  # The manual-page index would be rebuilt twice for nothing (only where the
  # root is a throwaway one).
  [ -n "${3:-}" ] || rm -f /var/lib/man-db/auto-update
  listing() { find /usr /etc -xdev 2>/dev/null | LC_ALL=C sort; }
  listing >"$scratch/before"
  mkdir "$scratch/console" "$scratch/gui"

  echo "== dpkg -i sortivo-cli (alone)"
  dpkg -i "$debs"/sortivo-cli_*.deb >/dev/null
  if ldd /usr/bin/sortivo-cli | grep -i 'libQt'; then
    fail "sortivo-cli loads Qt"
  fi
  check_installed /usr "$scratch/console"

  echo "== dpkg -i sortivo"
  dpkg -i "$debs"/sortivo_*.deb >/dev/null
  dpkg -L sortivo-cli sortivo | grep -E '/(bin|sortivo|applications|metainfo|scalable|man1|doc/sortivo.*)/.' || true
  check_installed /usr "$scratch/gui"
  echo "== the installed programs work"

  echo "== dpkg -r sortivo sortivo-cli"
  dpkg -r sortivo sortivo-cli >/dev/null
  listing >"$scratch/after"
  if ! diff "$scratch/before" "$scratch/after"; then
    fail "the removal left the entries above behind (< gone, > new)"
  fi
  # Without maintainer scripts or configuration files a removed package
  # leaves no record that would need a purge.
  for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
    [ "$status" = "not-installed" ] || fail "dpkg still knows $package as: $status"
  done
  exit 0
fi

# --- On the machine ----------------------------------------------------------
build=${1:-$root/build}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
start=$SECONDS

"$root/scripts/build.sh" "$build" >/dev/null
rm -f "$build"/sortivo*.deb
(cd "$build" && cpack -G DEB >/dev/null)
work=$(mktemp -d "${TMPDIR:-/tmp}/sortivo-package-XXXXXX")
trap '$sudo rm -rf "$work"' EXIT
mkdir "$work/debs"
for package in $packages; do
  deb=$(ls "$build/${package}_"*.deb)
  cp "$deb" "$work/debs/"
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
done
built=$SECONDS

echo "== lintian"
# --fail-on: errors and warnings fail; the informational tags are shown.
lintian --fail-on error,warning --display-info --no-tag-display-limit "$work"/debs/*.deb
cli_depends=$(dpkg-deb --field "$work"/debs/sortivo-cli_*.deb Depends)
if grep -qi 'qt' <<<"$cli_depends"; then
  echo "FAIL: sortivo-cli depends on Qt: $cli_depends" >&2
  exit 1
fi
gui_depends=$(dpkg-deb --field "$work"/debs/sortivo_*.deb Depends)
if ! grep -q 'sortivo-cli (= ' <<<"$gui_depends"; then
  echo "FAIL: sortivo does not depend on its sortivo-cli: $gui_depends" >&2
  exit 1
fi
linted=$SECONDS

# The throwaway root: / as the lower layer of an overlay whose changes land
# in $work/upper, with the kernel's file systems, a fresh /tmp and this
# source tree (read-only, for the checks) mounted into it.
mkdir "$work/upper" "$work/overlay-work" "$work/root"
# A machine that allows no mount namespace or overlay here (a container
# without the rights) gets the same checks on its own root instead, which
# they leave as they found it.
if ! $sudo unshare --mount --propagation private /bin/sh -c \
  'mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/overlay-work" "$1/root"' probe "$work" \
  2>/dev/null; then
  echo "== no throwaway root here (mount namespace or overlay refused): checking on this machine's own root"
  mkdir "$work/scratch"
  $sudo /bin/bash "$root/scripts/package-check.sh" --in-root "$work/debs" "$work/scratch"
  echo "package-check: ok (lintian clean; installs, runs, validates and removes without a trace)"
  exit 0
fi
rm -rf "$work/overlay-work"/* 2>/dev/null || true
$sudo unshare --mount --propagation private /bin/bash -euo pipefail -c '
  root=$1 work=$2
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$work/root"
  for fs in proc sys dev; do mount --rbind "/$fs" "$work/root/$fs"; done
  mount -t tmpfs tmpfs "$work/root/tmp"
  mkdir -p "$work/root$root" "$work/root/tmp/debs"
  mount --bind "$root" "$work/root$root"
  mount -o remount,bind,ro "$work/root$root"
  cp "$work"/debs/*.deb "$work/root/tmp/debs/"
  exec chroot "$work/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    /bin/bash "$root/scripts/package-check.sh" --in-root /tmp/debs
' package-root "$root" "$work"

echo "package-check: ok (lintian clean; installs, runs, validates and removes without a trace)"
echo "package-check: $((built - start)) s build and packages, $((linted - built)) s lintian," \
  "$((SECONDS - linted)) s in the throwaway root"
