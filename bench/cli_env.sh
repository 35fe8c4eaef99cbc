# Sourced by the whole-program benchmarks with a name for their scratch
# folder: builds sortivo-cli and make_starting_config in build-bench/ (or
# takes them from BUILD) and gives the runs a throwaway home in $work, which
# goes away on exit. Sets root, build and work.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build-bench}
if [ -z "${BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORTIVO_TESTS=OFF -DSORTIVO_GUI=OFF >/dev/null
  cmake --build "$build" --target sortivo-cli make_starting_config >/dev/null
fi
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/sortivo-$1-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_STATE_HOME=$work/home/.local/state
mkdir -p "$XDG_CONFIG_HOME/SVO"
