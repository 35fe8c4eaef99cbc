#!/usr/bin/env bash
# Installs what is missing, configures and builds.
#   scripts/build.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DSORTIVO_WERROR=ON "$@"
cmake --build "$build" --parallel "$(nproc)"
