#!/usr/bin/env bash
# The cost per file of a run over many small files: sortivo-cli /pdq against
# find -exec mv / cp -p on identical fresh trees, side by side (hyperfine,
# a fresh copy of the tree before every timed run), as ratios of the median
# wall-clock and CPU times (ours / tool; below 1.0 = we are faster); then
# the system calls per file of one run of each, counted by strace -c -f.
#   bench/small_files.sh [N]      (default 20000 files of 300 bytes)
#   ROUNDS=5 BENCH_DIR=folder BUILD=an existing build folder bench/small_files.sh
# Cases: "flat" is one folder of N files; "nested" spreads them over 8
# subfolders (the subfolders option on). Every category puts its files below
# the tidied folder (move: Sorted/%ext%, copy: Copies/%ext%), the tools into
# the same folder made beforehand. "log" cases write the activity log, the
# others run with logging off, as the tools write none.
set -euo pipefail
count=${1:-20000}
rounds=${ROUNDS:-5}
source "$(dirname "$0")/cli_env.sh" small
cli=$build/bin/sortivo-cli
command -v hyperfine >/dev/null && command -v strace >/dev/null || "$root/scripts/install-deps.sh"

configure() { # ACTION TARGET LOGGING SUBFOLDERS
  cat >"$work/list" <<EOF
option logging = $3
option subfolders = $4
option recycle_bin = 0
option date_format = 2
category Bench
    action = $1
    target = $2
    masks = *.dat
EOF
  "$build/tools/make_starting_config" "$work/list" "$XDG_CONFIG_HOME/SVO/sortivo.cfg"
}

make_tree() { # FOLDER COUNT SUBFOLDERS
  python3 - "$@" <<'PY'
import os, sys
folder, count, subfolders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = b"s" * 300
for i in range(count):
    sub = folder if subfolders == 0 else os.path.join(folder, "d%d" % (i % subfolders))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "f%07d.dat" % i), "wb") as f:
        f.write(data)
PY
}

make_tree "$work/flat" "$count" 0
make_tree "$work/nested" "$count" 8
run=$work/run
fresh() { # TREE: the command that gives the next timed run its own copy
  printf 'rm -rf %q && cp -a %q %q && mkdir -p %q/Sorted/dat %q/Copies/dat && sync' \
    "$run" "$1" "$run" "$run" "$run"
}
# The tools' commands over the tree at $run; nested trees hold unique names.
mv_cmd() { # TREE
  local depth=(-maxdepth 1)
  [ "$1" = nested ] && depth=(-path "$run/Sorted" -prune -o -path "$run/Copies" -prune -o)
  printf 'find %q %s -type f -name "*.dat" -exec mv -t %q {} +' "$run" "${depth[*]}" "$run/Sorted/dat"
}
cp_cmd() { # TREE
  local depth=(-maxdepth 1)
  [ "$1" = nested ] && depth=(-path "$run/Sorted" -prune -o -path "$run/Copies" -prune -o)
  printf 'find %q %s -type f -name "*.dat" -exec cp -p -t %q {} +' "$run" "${depth[*]}" "$run/Copies/dat"
}

# Checks that a run left every file at its target.
check() { # ACTION
  local folder=Sorted
  [ "$1" = copy ] && folder=Copies
  local placed
  placed=$(find "$run/$folder/dat" -type f | wc -l)
  [ "$placed" -eq "$count" ] || { echo "$1: $placed of $count files at the target" >&2; exit 1; }
}

results=()
# Each round times both once, in turns first, so that a busy moment of the
# machine falls on both alike; the ratios are those of the medians of wall
# clock and of CPU time (user + system, the steadier on a busy machine).
compare() { # NAME ACTION TREE LOGGING
  local name=$1 action=$2 tree=$3 logging=$4 target=Sorted/%ext% tool i
  [ "$action" = copy ] && target=Copies/%ext%
  configure "$action" "$target" "$logging" "$([ "$tree" = nested ] && echo 1 || echo 0)"
  if [ "$action" = move ]; then tool=$(mv_cmd "$tree"); else tool=$(cp_cmd "$tree"); fi
  local ours
  ours=$(printf '%q /pdq %q' "$cli" "$run")
  : >"$work/rounds"
  for ((i = 0; i < rounds; i++)); do
    rm -f "$XDG_CONFIG_HOME/SVO/sortivo.log"
    local order=(-n ours "$ours" -n tool "$tool")
    ((i % 2)) && order=(-n tool "$tool" -n ours "$ours")
    hyperfine --style none --runs 1 --prepare "$(fresh "$work/$tree")" --export-json "$work/h.json" \
      "${order[@]}" >/dev/null
    check "$action"
    python3 - "$work/h.json" >>"$work/rounds" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print(" ".join(f'{runs[c]["times"][0]} {runs[c]["user"] + runs[c]["system"]}' for c in ("ours", "tool")))
PY
  done
  results+=("$(python3 - "$name" "$work/rounds" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[2])]
ours, ours_cpu, tool, tool_cpu = (statistics.median(r[i] for r in rows) for i in range(4))
print(f"{sys.argv[1]:24} ours {ours:6.3f} s  tool {tool:6.3f} s  ratio {ours / tool:5.2f}"
      f"   cpu: ours {ours_cpu:6.3f} s  tool {tool_cpu:6.3f} s  ratio {ours_cpu / tool_cpu:5.2f}")
PY
)")
}

compare "move flat (log off)" move flat 0
compare "move flat (log on)" move flat 1
compare "move nested (log off)" move nested 0
compare "copy flat (log off)" copy flat 0
compare "copy flat (log on)" copy flat 1
compare "copy nested (log off)" copy nested 0

# System calls per file of one run, ours and the tool's, flat tree, log on
# for ours (a run as a user makes it).
syscalls() { # NAME COMMAND...
  local name=$1
  shift
  eval "$(fresh "$work/flat")"
  strace -c -f -o "$work/strace" "$@" >/dev/null 2>&1
  python3 - "$name" "$count" "$work/strace" <<'PY'
import sys
name, count = sys.argv[1], int(sys.argv[2])
calls = {}
for line in open(sys.argv[3]):
    parts = line.split()
    # "% time seconds usecs/call calls [errors] syscall"; the total line has no percentage first
    if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
        calls[parts[-1]] = int(parts[3])
total = sum(calls.values())
top = sorted(calls.items(), key=lambda kv: -kv[1])[:8]
print(f"{name:30} {total / count:6.2f} calls per file:  " +
      ", ".join(f"{k} {v / count:.2f}" for k, v in top))
PY
}

echo "$count files of 300 bytes, median of $rounds rounds; ratio = ours / tool"
printf '%s\n' "${results[@]}"
echo "system calls per file (strace -c -f, one run, flat tree):"
configure move Sorted/%ext% 1 0
syscalls "ours move (log on)" "$cli" /pdq "$run"
syscalls "find -exec mv" bash -c "$(mv_cmd flat)"
configure copy Copies/%ext% 1 0
syscalls "ours copy (log on)" "$cli" /pdq "$run"
syscalls "find -exec cp -p" bash -c "$(cp_cmd flat)"
