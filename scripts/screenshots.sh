#!/usr/bin/env bash
# Pictures of every dialog at the default font, taken from a virtual X
# server, to check the layouts for clipped or overlapping text.
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
cmake --build "$build" --target ui_gallery
mkdir -p "$out"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
# A throwaway home: the main window loads and saves its configuration there.
HOME=$runtime XDG_CONFIG_HOME=$runtime/.config XDG_DATA_HOME=$runtime/.local/share \
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/bin/ui_gallery" "$out"
ls "$out"/*.png
