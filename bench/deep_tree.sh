#!/usr/bin/env bash
# Peak memory and time of sortivo-cli /pdq with subfolders over a tree DEPTH
# folders deep (default 200, one file per level, names long enough to make
# paths of a few thousand bytes) against one a tenth as deep: the walk keeps
# little per level, so the peak must stay nearly flat.
#   bench/deep_tree.sh [DEPTH]     (BUILD=an existing build folder)
set -euo pipefail
depth=${1:-200}
source "$(dirname "$0")/cli_env.sh" deep
# The folder structure is kept below the target, so the targets are as deep.
cat >"$work/list" <<'LIST'
option subfolders = 1
option keep_structure = 1
option logging = 1
category Deep
    action = move
    target = Sorted
    masks = *.dat
LIST
"$build/tools/make_starting_config" "$work/list" "$XDG_CONFIG_HOME/SVO/sortivo.cfg"

measure() { # DEPTH -> "peak-KiB seconds" of one run
  rm -rf "$work/in"
  python3 - "$work/in" "$1" <<'PY'
import os, sys
folder, depth = sys.argv[1], int(sys.argv[2])
for level in range(depth):
    folder = os.path.join(folder, "level-%03d" % level)
    os.makedirs(folder)
    open(os.path.join(folder, "file-%03d.dat" % level), "wb").close()
PY
  /usr/bin/time -f "%M %e" -o "$work/usage" "$build/bin/sortivo-cli" /pdq "$work/in" >/dev/null 2>&1
  moved=$(find "$work/in/Sorted" -type f | wc -l)
  [ "$moved" -eq "$1" ] || { echo "moved $moved of $1" >&2; exit 1; }
  cat "$work/usage"
}

read -r small small_s < <(measure $((depth / 10)))
read -r big big_s < <(measure "$depth")
printf 'peak RSS: depth %d %d KiB (%.2f s), depth %d %d KiB (%.2f s), ratio %.2f\n' $((depth / 10)) "$small" \
  "$small_s" "$depth" "$big" "$big_s" "$(python3 -c "print($big / $small)")"
