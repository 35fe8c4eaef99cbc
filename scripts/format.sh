#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format.
#   scripts/format.sh           rewrite files in place
#   scripts/format.sh --check   list files that differ and fail
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.h.in' | grep -v '^resources/')
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    if ! diff -q <(clang-format --style=file --assume-filename="${f%.in}" "$f") "$f" >/dev/null; then
      echo "needs formatting: $f"
      bad=1
    fi
  done
  exit $bad
fi
for f in "${files[@]}"; do
  [ -f "$f" ] && clang-format -i --style=file "$f"
done
