#!/usr/bin/env bash
# Builds the Debian package and checks it for real on this machine: dpkg -i,
# the installed programs tidy a sample folder (tests/install/installed_checks.sh),
# the desktop entry validates, dpkg -r, and nothing of the package is left
# below /usr or /etc. Leaves the machine as it was; refuses to run when a
# sortivo package is already installed.
#   scripts/package-check.sh [BUILD_DIR]     (default: build/, as scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if dpkg-query -W -f='${Status}' sortivo 2>/dev/null | grep -q 'installed'; then
  echo "package-check: a sortivo package is installed already; remove it first" >&2
  exit 2
fi

"$root/scripts/build.sh" "$build" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/sortivo_*.deb | head -1)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size

work=$(mktemp -d "${TMPDIR:-/tmp}/sortivo-package-XXXXXX")
installed=0
cleanup() {
  [ "$installed" -eq 0 ] || $sudo dpkg -r sortivo >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

listing() { find /usr /etc -xdev 2>/dev/null | LC_ALL=C sort; }
listing >"$work/before"

echo "== dpkg -i"
$sudo dpkg -i "$deb"
installed=1
dpkg -L sortivo | grep -E '/(bin|sortivo|applications|icons|man1)/' | grep -v '/$' || true

. "$root/tests/install/installed_checks.sh"
mkdir "$work/scratch"
check_installed /usr "$work/scratch"
echo "== the installed programs work"

echo "== dpkg -r"
$sudo dpkg -r sortivo
installed=0
listing >"$work/after"
if ! diff "$work/before" "$work/after"; then
  fail "the removal left the entries above behind (< gone, > new)"
fi
# CPack gives a package with a module below /usr/lib ldconfig calls in its
# maintainer scripts; dpkg keeps the record of such a package (no files)
# until it is purged.
status=$(dpkg-query -W -f='${db:Status-Status}' sortivo 2>/dev/null || echo not-installed)
if [ "$status" = "config-files" ]; then
  $sudo dpkg --purge sortivo >/dev/null
  status=$(dpkg-query -W -f='${db:Status-Status}' sortivo 2>/dev/null || echo not-installed)
fi
[ "$status" = "not-installed" ] || fail "dpkg still knows the package as: $status"
echo "package-check: ok (installs, runs, validates, removes without a trace)"
