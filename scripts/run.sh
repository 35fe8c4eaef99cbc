#!/usr/bin/env bash
# Sets up a fresh machine, builds the console program, and tidies a folder
# with the starting configuration: sortivo-cli /pdq DIR, printing the tree
# before and after.
#   scripts/run.sh DIR              tidy DIR (its files are moved into DIR/Sorted/...)
#   scripts/run.sh --dry-run DIR    show what tidying DIR would do; nothing changes
#   scripts/run.sh                  tidy a generated sample folder of mixed files
# The starting configuration is used in a configuration folder of its own,
# so a configuration you already have is neither read nor changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

step() {
  printf '\n== %s\n' "$*"
}

dry=()
case "${1:-}" in
  -n | --dry-run) dry=(--dry-run); shift ;;
  -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
if [ $# -ge 1 ]; then
  [ -d "$1" ] || { echo "run.sh: no such folder: $1" >&2; exit 2; }
  folder=$(cd "$1" && pwd)
  if [ ${#dry[@]} -eq 0 ]; then
    # Said before anything happens: the run moves the user's own files.
    echo "This rearranges the real folder $folder: its files are moved into $folder/Sorted/..."
    echo "To see first what it would do, without changing anything: $0 --dry-run $1"
    if [ -t 0 ]; then
      read -r -p "Press Enter to go on, Ctrl-C to stop. " _
    fi
  fi
fi

# Only what the run needs: the console program and its starting configuration.
step "Installing missing packages, configuring $build, building sortivo-cli"
"$root/scripts/build.sh" --target sortivo-cli "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/sortivo-run-XXXXXX")
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

# A folder as a download folder looks: photos with EXIF dates, tagged MP3s,
# documents, archives, an installer, and a subfolder the run leaves alone.
make_sample() {
  local dir=$1
  mkdir -p "$dir/old stuff"
  local dates=("2019:06:14 10:21:00" "2021:12:24 18:05:00" "2023:03:02 07:45:00")
  local i=1
  for date in "${dates[@]}"; do
    convert -size 320x240 "plasma:fractal" "$dir/IMG_000$i.jpg" 2>/dev/null ||
      convert -size 320x240 xc:"rgb($((i * 60)),120,200)" "$dir/IMG_000$i.jpg"
    exiftool -q -overwrite_original "-DateTimeOriginal=$date" "-Make=Sortivo Cam" "-Model=Model $i" \
      "$dir/IMG_000$i.jpg"
    # The picture category sorts by last-write date: the day the photo was taken.
    touch -d "$(echo "$date" | sed 's/:/-/; s/:/-/')" "$dir/IMG_000$i.jpg"
    i=$((i + 1))
  done
  convert -size 200x100 xc:orange "$dir/diagram.png"
  local songs=("Morning Rain|Blue Harbour|Coastlines|2004" "Night Train|Blue Harbour|Coastlines|2004"
    "Paper Moon|The Tin Cans|First Light|1999")
  i=1
  for song in "${songs[@]}"; do
    IFS='|' read -r title artist album year <<<"$song"
    head -c 20000 /dev/urandom >"$dir/track$i.mp3"
    id3 -t "$title" -a "$artist" -A "$album" -y "$year" -T "$i" "$dir/track$i.mp3" >/dev/null
    i=$((i + 1))
  done
  printf 'Shopping list\n- milk\n- bread\n' >"$dir/notes.txt"
  printf '%%PDF-1.4\n%% sample\n' >"$dir/invoice 2024.pdf"
  printf 'a,b\n1,2\n' >"$dir/table.csv"
  tar -czf "$dir/photos-backup.tar.gz" -C "$dir" notes.txt
  printf 'not really a package\n' >"$dir/tool_1.0_amd64.deb"
  printf 'kept where it is\n' >"$dir/old stuff/readme.txt"
  printf 'no category takes this\n' >"$dir/unknown.xyz"
}

show_tree() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||; s|[^/]*/|    |g')
}

if [ -z "${folder:-}" ]; then
  step "Making a sample folder"
  folder=$work/Downloads
  make_sample "$folder"
fi

step "$folder before"
show_tree "$folder"
step "sortivo-cli ${dry[*]}${dry[*]:+ }/pdq $folder"
status=0
"$build/bin/sortivo-cli" "${dry[@]}" /pdq "$folder" || status=$?
step "$folder after"
show_tree "$folder"
if [ ${#dry[@]} -eq 0 ]; then
  step "activity log ($XDG_CONFIG_HOME/SVO/sortivo.log)"
  cat "$XDG_CONFIG_HOME/SVO/sortivo.log" 2>/dev/null | tr -d '\r' || true
fi
exit $status
