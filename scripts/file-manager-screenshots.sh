#!/usr/bin/env bash
# Shows the file-manager item in a real Thunar under Xvfb and keeps the
# pictures in docs/: the item on a selected folder, on the background of the
# folder shown, and what choosing it says once the program is gone. The item
# is registered by the built SVOExt.so from a copy of the build's programs in
# a throwaway home; that copy of sortivo is then deleted. Needs thunar and
# xdotool (not in scripts/packages.txt: CI does not run this).
#   scripts/file-manager-screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for tool in thunar xdotool Xvfb import dbus-run-session; do
  command -v "$tool" >/dev/null || {
    echo "file-manager-screenshots: $tool is missing" >&2
    exit 2
  }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The file manager runs as an ordinary user (as root it shows a warning bar),
# with a home and an installation of its own.
user=nobody
home=$work/home
mkdir -p "$home/.local/share" "$home/.config" "$home/Downloads/Photos" "$home/Downloads/Music" "$work/install"
touch "$home/Downloads/notes.txt" "$home/Downloads/song.mp3"
cp "$build/bin/sortivo" "$build/bin/SVOExt.so" "$work/install/"
chown -R "$user:" "$work"
as_user() {
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env -i PATH=/usr/bin:/bin \
    HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" LANG=C.UTF-8 "$@"
}

Xvfb -displayfd 3 -screen 0 800x500x24 -ac -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=:$(cat "$work/display")
install -d -m 0700 -o "$user" "$work/runtime"
as_user python3 -c 'import ctypes, sys; sys.exit(ctypes.CDLL(sys.argv[1]).DllRegisterServer())' \
  "$work/install/SVOExt.so"

# One script in one D-Bus session: Thunar and the clicks of xdotool.
cat >"$work/session.sh" <<'EOF'
set -eu
shots=$1
thunar "$HOME/Downloads" >/dev/null 2>&1 &
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --class Thunar 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
xdotool windowsize "$window" 800 500 windowmove "$window" 0 0
sleep 2
menu() { # x y picture: right-click there and take the picture with the menu
  xdotool mousemove "$1" "$2" click 1
  sleep 0.3
  xdotool click 3
  sleep 1
  [ "$3" = /dev/null ] || import -window root "$shots/$3"
}
menu 300 160 thunar-folder.png
xdotool key Escape
menu 600 380 thunar-background.png
xdotool key Escape
# The program is removed; the item is still there and says so.
rm "$shots/../install/sortivo"
menu 300 160 /dev/null
xdotool key Up Up Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name SVOExt >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
import -window root "$shots/thunar-program-removed.png"
EOF
mkdir "$work/shots"
chown "$user:" "$work/shots" "$work/install"
as_user dbus-run-session sh "$work/session.sh" "$work/shots"
for name in thunar-folder thunar-background thunar-program-removed; do
  convert "$work/shots/$name.png" -strip -colors 256 PNG8:"$root/docs/$name.png"
  echo "docs/$name.png"
done
