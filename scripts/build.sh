#!/usr/bin/env bash
# Installs what is missing, configures and builds.
#   scripts/build.sh [--target TARGET]... [BUILD_DIR] [extra cmake options...]
# Without --target everything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=()
while [ "${1:-}" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
build=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DSORTIVO_WERROR=ON "$@"
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
