#!/usr/bin/env bash
# Times the tag expansion of today's formats against exiftool reading the
# same values of the same files, side by side in one hyperfine run:
#   photos  COUNT photos, a third each JPEG, HEIC and PNG, sorted by the photo
#           date (%photoyyyy%-%photomm%); exiftool prints DateTimeOriginal as
#           year and month
#   music   COUNT songs, a third each MP3 (ID3v2), FLAC and Ogg Vorbis, sorted
#           by artist and album; exiftool prints Artist and Album
#   bench/media_tags_vs_exiftool.sh photos|music [COUNT] [RUNS]   (defaults 2000, 3)
# Builds build-bench/ in the source tree with -DSORTIVO_BENCH=ON and prints
# the time of each and the ratio ours / exiftool's.
set -euo pipefail
mode=${1:?photos or music}
count=${2:-2000}
runs=${3:-3}
. "$(dirname "$0")/tag_bench_env.sh" exiftool hyperfine python3
mkdir "$work/files"
"$root/tests/data/media/make-media.sh" "$work/seed" >/dev/null 2>&1

case $mode in
photos)
  # Photos with a shot date; the HEIC file of a few hundred kilobytes.
  cp "$root/tests/data/media/noisy-tagged.jpg" "$work/seed/"
  seeds=(noisy-tagged.jpg large.heic tagged.png)
  template="$work/out/%photoyyyy%-%photomm%"
  exif=(exiftool -q -fast -d %Y-%m -p '$DateTimeOriginal' -ext jpg -ext heic -ext png "$work/files")
  ;;
music)
  seeds=(v23-utf16.mp3 tagged.flac tagged.ogg)
  template="$work/out/%mp3artist%/%mp3album%"
  exif=(exiftool -q -fast -p '$Artist/$Album' -ext mp3 -ext flac -ext ogg "$work/files")
  ;;
*)
  echo "photos or music" >&2
  exit 2
  ;;
esac
for ((n = 0; n < count; n++)); do
  seed=${seeds[$((n % 3))]}
  cp "$work/seed/$seed" "$work/files/$(printf 'f%05d' "$n").${seed##*.}"
done

"$build/bench/bench_tag_expansion" "$work/files" "$template"
quoted=$(printf "'%s' " "${exif[@]}")
hyperfine --runs "$runs" --export-json "$work/times.json" \
  -n sortivo "rm -rf '$work/out'; '$build/bench/bench_tag_expansion' '$work/files' '$template'" \
  -n exiftool "$quoted >/dev/null"
python3 - "$work/times.json" "$count" "$mode" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["sortivo"]["mean"], results["exiftool"]["mean"]
print(f"{sys.argv[2]} {sys.argv[3]}: tag expansion {ours:.3f} s, exiftool {theirs:.3f} s; "
      f"expansion / exiftool = {ours / theirs:.3f}")
PY
