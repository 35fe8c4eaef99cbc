#!/usr/bin/env bash
# Peak memory of sortivo-cli /pdq over a flat folder of N files against one of
# N/10 files: the run streams the folder, so the peak must not grow with N.
#   bench/cli_memory.sh [N]       (default 200000; BUILD=an existing build folder)
set -euo pipefail
count=${1:-200000}
source "$(dirname "$0")/cli_env.sh" memory
# A move by %ext% and a copy category, with the log on: every file goes
# through the tag expansion, the target checks and one log line.
cat >"$work/list" <<'LIST'
option logging = 1
option recycle_bin = 0
category Move
    action = move
    target = Sorted/%ext%
    masks = *.dat
category Copy
    action = copy
    target = Copies
    masks = *.txt
LIST
"$build/tools/make_starting_config" "$work/list" "$XDG_CONFIG_HOME/SVO/sortivo.cfg"

peak() { # COUNT -> peak resident KiB of one run
  rm -rf "$work/in"
  python3 - "$work/in" "$1" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for i in range(count):
    open(os.path.join(folder, "f%07d.%s" % (i, "dat" if i % 2 else "txt")), "wb").close()
PY
  /usr/bin/time -f "%M" -o "$work/rss" "$build/bin/sortivo-cli" /pdq "$work/in" 2>/dev/null
  moved=$(find "$work/in/Sorted" -type f | wc -l)
  [ "$moved" -eq $(($1 / 2)) ] || { echo "moved $moved of $(($1 / 2))" >&2; exit 1; }
  cat "$work/rss"
}

small=$(peak $((count / 10)))
big=$(peak "$count")
printf 'peak RSS: %d files %d KiB, %d files %d KiB, ratio %.2f\n' $((count / 10)) "$small" "$count" "$big" \
  "$(python3 -c "print($big / $small)")"
