#!/usr/bin/env bash
# The sortivo executable as a user or a script starts it:
#   - without a display, "/pdq DIR" tidies the folder and any other start
#     says that a display is needed;
#   - on a virtual X server, "/pdq DIR" tidies the folder without a question
#     and exits, and "/pdm DIR" waits at "Start the process?" (a second
#     window titled Sortivo) and touches nothing.
# Usage: sortivo_test.sh PATH/TO/sortivo
set -euo pipefail
sortivo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
# Leaks of system libraries are not ours (sanitizer builds only).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
failures=0
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# A folder with a document; the starting configuration moves documents to
# Sorted/Documents/<extension>.
make_folder() { mkdir -p "$1" && printf 'report' >"$1/report.pdf"; }
tidied() { [[ ! -e $1/report.pdf && -f $1/Sorted/Documents/pdf/report.pdf ]]; }
untouched() { [[ -f $1/report.pdf && ! -e $1/Sorted ]]; }

headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
make_folder "$work/a"
check "no display: /pdq tidies" "${headless[@]}" timeout 60 "$sortivo" /pdq "$work/a"
check "no display: folder tidied" tidied "$work/a"
make_folder "$work/b"
status=0
"${headless[@]}" "$sortivo" /pdm "$work/b" 2>"$work/err" || status=$?
check "no display: /pdm refused with status 2" test "$status" -eq 2
check "no display: the reason is given" grep -q "needs a graphical display" "$work/err"
check "no display: /pdm touched nothing" untouched "$work/b"

if ! command -v xvfb-run >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "xvfb-run or xwininfo missing: the checks on a virtual X server were skipped"
else
  # Each server starts its search for a free display at a number of its own:
  # one that a server just ended may still be held while it shuts down.
  xvfb() {
    env QT_QPA_PLATFORM=xcb timeout 60 xvfb-run -a -n "$((100 + RANDOM % 400))" -s "-screen 0 1024x768x24" "$@"
  }
  make_folder "$work/c"
  check "X: /pdq exits by itself" xvfb "$sortivo" /pdq "$work/c"
  check "X: folder tidied" tidied "$work/c"

  make_folder "$work/d"
  # Inside the virtual server: start /pdm, wait for the main window and its
  # question (both titled Sortivo), then end the program.
  cat >"$work/pdm.sh" <<'INNER'
set -u
"$1" /pdm "$2" & pid=$!
found=0
for _ in $(seq 150); do
  if [ "$(xwininfo -root -tree | grep -c '"Sortivo": ("sortivo"')" -ge 2 ]; then found=1; break; fi
  sleep 0.1
done
sleep 0.5
running=0; kill -0 "$pid" 2>/dev/null && running=1
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
[ "$found" = 1 ] && [ "$running" = 1 ]
INNER
  check "X: /pdm waits at its question" xvfb bash "$work/pdm.sh" "$sortivo" "$work/d"
  check "X: /pdm touched nothing before the answer" untouched "$work/d"
fi
[[ $failures -eq 0 ]]
