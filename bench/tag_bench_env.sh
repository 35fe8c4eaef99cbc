# Sourced by the tag-expansion benchmarks with the tools they need: checks
# them, builds bench_tag_expansion in build-bench/ (Release) and makes a
# scratch folder, $work, that goes away on exit. Sets root, build and work.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
for tool in "$@"; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
cmake -S "$root" -B "$build" -G Ninja -DSORTIVO_BENCH=ON -DSORTIVO_TESTS=OFF -DSORTIVO_GUI=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_tag_expansion >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/sortivo-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
