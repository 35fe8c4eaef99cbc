#!/usr/bin/env bash
# Sets up a fresh machine, builds and runs every test.
#   scripts/test.sh                 normal build in build/
#   scripts/test.sh --sanitize      AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --no-gui        core and console only, in build-nogui/, with Qt hidden from
#                                   CMake so the build proves the core needs none
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
opts=()
case "${1:-}" in
  --sanitize) build=$root/build-asan; opts+=(-DSORTIVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --no-gui) build=$root/build-nogui; opts+=(-DSORTIVO_GUI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON) ;;
  "") ;;
  *) echo "usage: $0 [--sanitize|--no-gui]" >&2; exit 2 ;;
esac
"$root/scripts/build.sh" "$build" "${opts[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
