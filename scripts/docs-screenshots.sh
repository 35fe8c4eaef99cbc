#!/usr/bin/env bash
# Refreshes the pictures that README.md shows, in docs/: the dialogs are
# taken under Xvfb by scripts/screenshots.sh and stored small (8-bit
# palette, no metadata).
#   scripts/docs-screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
"$root/scripts/screenshots.sh" "$build" "$shots" >/dev/null
mkdir -p "$root/docs"
for name in main-window edit-category preview; do
  if [ -f "$shots/$name.png" ]; then
    convert "$shots/$name.png" -strip -colors 256 PNG8:"$root/docs/$name.png"
    echo "docs/$name.png"
  fi
done
