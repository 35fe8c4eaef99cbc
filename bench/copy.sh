#!/usr/bin/env bash
# Copy throughput of our copy with progress against cp, measured side by side.
#   bench/copy.sh [ROUNDS]        (default 5; SIZE_MIB=1024, BENCH_DIR=folder on the disk to test)
# Builds bench_copy in build-bench/, writes a SIZE_MIB file of random bytes,
# then alternates cp and our copy ROUNDS times (each onto a fresh target,
# dirty pages written back before every timing) and prints the median
# throughputs and their ratio (ours / cp; 1.0 = as fast as cp), by wall clock
# and by CPU time (the steadier figure on a busy machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
size_mib=${SIZE_MIB:-1024}
build=$root/build-bench

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORTIVO_BENCH=ON \
  -DSORTIVO_TESTS=OFF -DSORTIVO_GUI=OFF >/dev/null
cmake --build "$build" --target bench_copy >/dev/null

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/sortivo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/source.bin"
sync

# One timed copy: wall-clock and CPU seconds (user + system) appended to the list.
timed() {
  local list=$1
  shift
  rm -f "$work/target.bin"
  sync
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/$list.out"
  read -r wall user sys <"$work/time"
  printf '%s %s\n' "$wall" "$(python3 -c "print($user + $sys)")" >>"$work/$list"
  if [ "$list" = ours ]; then
    cmp -s "$work/source.bin" "$work/target.bin" || { echo "our copy differs from the source" >&2; exit 1; }
  fi
}

: >"$work/cp"
: >"$work/ours"
for ((i = 1; i <= rounds; i++)); do
  # Alternate who goes first, so neither always inherits the other's writeback.
  if ((i % 2)); then
    timed cp cp "$work/source.bin" "$work/target.bin"
    timed ours "$build/bench/bench_copy" "$work/source.bin" "$work/target.bin"
  else
    timed ours "$build/bench/bench_copy" "$work/source.bin" "$work/target.bin"
    timed cp cp "$work/source.bin" "$work/target.bin"
  fi
done
read -r _ polls last <"$work/ours.out"
[ "$last" = 100 ] || { echo "our copy ended its bar at $last %" >&2; exit 1; }

python3 - "$size_mib" "$rounds" "$work/cp" "$work/ours" "$polls" <<'PY'
import statistics, sys
size, rounds = int(sys.argv[1]), int(sys.argv[2])
def load(path):
    rows = [tuple(map(float, line.split())) for line in open(path)]
    return [r[0] for r in rows], [r[1] for r in rows]
cp_wall, cp_cpu = load(sys.argv[3])
our_wall, our_cpu = load(sys.argv[4])
def show(name, wall, cpu):
    print(f"{name:18} {size / statistics.median(wall):7.0f} MiB/s   wall s: {' '.join(f'{x:.2f}' for x in wall)}"
          f"   cpu s: {' '.join(f'{x:.2f}' for x in cpu)}")
print(f"{size} MiB file, {rounds} rounds, {sys.argv[5]} progress calls per copy of ours; medians")
show("cp", cp_wall, cp_cpu)
show("copy with progress", our_wall, our_cpu)
print(f"throughput ratio ours/cp, wall clock: {statistics.median(cp_wall) / statistics.median(our_wall):.3f}"
      f"   cpu time: {statistics.median(cp_cpu) / max(statistics.median(our_cpu), 1e-9):.3f}   (target >= 0.9)")
PY
