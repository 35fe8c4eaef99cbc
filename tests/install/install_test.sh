#!/usr/bin/env bash
# cmake --install into a throwaway prefix: the installed programs find their
# files and tidy a folder; the tree still works after it moved elsewhere.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/installed_checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/sortivo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/usr" >/dev/null
mkdir "$work/first" "$work/moved"
check_installed "$work/usr" "$work/first"

mv "$work/usr" "$work/opt"
check_installed "$work/opt" "$work/moved"
echo "installed and relocated tree: ok"
