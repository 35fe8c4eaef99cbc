#!/usr/bin/env bash
# Whole runs of sortivo-cli /pdq against the usual shell tools on identical
# copies of the same generated trees, side by side, as ratios (ours / tool;
# below 1.0 = we are faster).
#   bench/cli_run.sh [ROUNDS]     (default 3)
#   SMALL=10000 LARGE=100000 BIG_FILES=4 BIG_MIB=64 PHOTOS=2000 bench/cli_run.sh
# Cases: a move category (rename within one file system) against
# find -exec mv; a copy category against find -exec cp; a %jpgdate% photo
# category against exiftool '-Directory<DateTimeOriginal'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
small=${SMALL:-10000}
large=${LARGE:-100000}
big_files=${BIG_FILES:-4}
big_mib=${BIG_MIB:-64}
photos=${PHOTOS:-2000}
build=${BUILD:-$root/build-bench} # BUILD=an existing build folder skips the build

if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORTIVO_TESTS=OFF -DSORTIVO_GUI=OFF >/dev/null
  cmake --build "$build" --target sortivo-cli make_starting_config >/dev/null
fi
cli=$build/bin/sortivo-cli

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/sortivo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME/SVO"

# One category, no log, no trash: the same work the tool does.
configure() { # ACTION TARGET MASKS
  cat >"$work/list" <<EOF
option logging = 0
option recycle_bin = 0
option date_format = 2
category Bench
    action = $1
    target = $2
    masks = $3
EOF
  "$build/tools/make_starting_config" "$work/list" "$XDG_CONFIG_HOME/SVO/sortivo.cfg"
}

make_files() { # FOLDER COUNT SIZE
  python3 - "$@" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
data = b"x" * size
for i in range(count):
    with open(os.path.join(folder, "f%06d.dat" % i), "wb") as f:
        f.write(data)
PY
}

make_photos() { # FOLDER COUNT
  mkdir -p "$1" "$work/seed"
  for d in 1 2 3 4 5 6 7 8; do
    convert -size 64x48 xc:"rgb($((d * 30)),90,120)" "$work/seed/p$d.jpg"
    exiftool -q -overwrite_original "-DateTimeOriginal=2019:0$d:1$d 10:00:00" "$work/seed/p$d.jpg"
  done
  for ((i = 0; i < $2; i++)); do cp "$work/seed/p$((i % 8 + 1)).jpg" "$1/img$i.jpg"; done
}

# Seconds of one command run on a fresh copy of the tree.
timed() { # TREE COMMAND...
  local tree=$1
  shift
  rm -rf "$work/run" "$work/out"
  cp -a "$tree" "$work/run"
  mkdir -p "$work/out"
  sync
  /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}

median() { python3 -c "import statistics,sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }

compare() { # NAME TREE ACTION TARGET MASKS -- TOOL COMMAND...
  local name=$1 tree=$2
  configure "$3" "$4" "$5"
  shift 6
  local ours=() theirs=()
  for ((i = 0; i < rounds; i++)); do
    ours+=("$(timed "$tree" "$cli" /pdq "$work/run")")
    theirs+=("$(timed "$tree" "$@")")
  done
  local a b
  a=$(median "${ours[@]}")
  b=$(median "${theirs[@]}")
  printf '%-34s ours %7.3f s   %-10s %7.3f s   ratio %5.2f\n' "$name" "$a" "$(basename "$1")" "$b" \
    "$(python3 -c "print($a / max($b, 1e-3))")"
}

make_files "$work/small" "$small" 1024
make_files "$work/large" "$large" 1024
make_files "$work/big" "$big_files" $((big_mib * 1024 * 1024))
make_photos "$work/photos" "$photos"

echo "median of $rounds rounds; ratio = ours / tool"
for tree in small large big; do
  compare "move $tree" "$work/$tree" move "$work/out" '*.dat' -- \
    find "$work/run" -maxdepth 1 -name '*.dat' -type f -exec mv -t "$work/out" {} +
  compare "copy $tree" "$work/$tree" copy "$work/out" '*.dat' -- \
    find "$work/run" -maxdepth 1 -name '*.dat' -type f -exec cp -p -t "$work/out" {} +
done
compare "photos by %jpgdate% ($photos)" "$work/photos" move "$work/out/%jpgdate%" '*.jpg' -- \
  exiftool -q -d "$work/out/%Y-%m-%d" '-Directory<DateTimeOriginal' "$work/run"
