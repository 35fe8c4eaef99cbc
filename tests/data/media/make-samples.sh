#!/usr/bin/env bash
# Makes the sample JPEGs of the media and tag tests with independent tools:
# ImageMagick draws them, exiftool tags them. The tests ask exiftool again
# for what the files hold, so a rerun with newer tools stays valid.
#   tests/data/media/make-samples.sh     (writes next to itself)
set -euo pipefail
cd "$(dirname "$0")"
shot=(-Make=Canon "-Model=EOS 5D" "-DateTimeOriginal=2008:05:12 14:33:21")
tag() { exiftool -q -q -overwrite_original "$@"; }

convert -size 40x30 xc:steelblue -strip -quality 90 jpeg:plain.jpg
convert -size 300x200 plasma:fractal -seed 7 -strip -quality 90 jpeg:noisy-tagged.jpg
for order in MM II; do
  cp plain.jpg "${order,,}.jpg"
  tag -ExifByteOrder=$order "${shot[@]}" "${order,,}.jpg"
done
cp plain.jpg modifydate.jpg
tag "-ModifyDate=2010:01:02 03:04:05" modifydate.jpg
cp plain.jpg longmodel.jpg
tag "-Make=A maker with a name of 40 characters" "-Model=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi" \
  longmodel.jpg
tag "${shot[@]}" noisy-tagged.jpg
