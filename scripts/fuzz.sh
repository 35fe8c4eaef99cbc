#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UBSan) in
# build-fuzz/, replays the saved crashers of fuzz/regressions/ and fuzzes each
# target for a fixed time, one after the other, at low priority.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 20 s per target, all targets
# The corpus grows in build-fuzz/corpus/TARGET across runs; a finding is saved
# in build-fuzz/artifacts/TARGET/ and the script fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-20}
shift || true

"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/fuzz_*; do
    [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
  done
fi

rm -rf "$build/seeds"
python3 "$root/fuzz/make-seeds.py" "$build/seeds"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for t in "${targets[@]}"; do
  exe=$build/fuzz_$t
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts" "$build/seeds/$t"
  echo "== fuzz_$t"
  regressions=("$root"/fuzz/regressions/"$t"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$exe" "${regressions[@]}" >"$build/replay-$t.log" 2>&1; then
      echo "fuzz_$t: a saved crasher fails again (see $build/replay-$t.log)"
      failed+=("$t")
      continue
    fi
    echo "replayed ${#regressions[@]} saved crasher(s)"
  fi
  log=$build/fuzz-$t.log
  if nice -n 10 "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$(date -u +%FT%TZ) $seconds s ${runs:-0} executions" >>"$build/history-$t.txt"
    total=$(awk '{s+=$2; e+=$4} END {print s " s, " e " executions"}' "$build/history-$t.txt")
    echo "${runs:-0} executions in $seconds s, no finding (all runs in build-fuzz: $total)"
  else
    echo "fuzz_$t found a fault; the log ends:"
    tail -n 40 "$log"
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
