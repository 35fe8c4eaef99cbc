#!/usr/bin/env bash
# Times the JPEG tag expansion (make, model, shot date, width, height) for
# COUNT photos against exiftool printing the same fields of the same files,
# side by side in one hyperfine run, and prints the ratio.
#   bench/tag_expansion_vs_exiftool.sh [COUNT] [RUNS]      (defaults 10000, 1: exiftool needs a minute or two)
# Builds build-bench/ in the source tree with -DSORTIVO_BENCH=ON.
set -euo pipefail
count=${1:-10000}
runs=${2:-1}
. "$(dirname "$0")/tag_bench_env.sh" convert exiftool hyperfine python3
mkdir "$work/photos" "$work/seed"

# A few differently tagged photos, both byte orders, copied to COUNT files.
makes=(Canon Nikon Sony Fujifilm)
for i in 0 1 2 3; do
  seed=$work/seed/$i.jpg
  convert -size $((320 + 16 * i))x240 plasma: -quality 85 "jpeg:$seed"
  order=$([ $((i % 2)) -eq 0 ] && echo MM || echo II)
  exiftool -q -q -overwrite_original -ExifByteOrder=$order "-Make=${makes[$i]}" "-Model=Model $i" \
    "-DateTimeOriginal=20$((10 + i)):0$((1 + i)):1$i 12:00:00" "$seed"
done
for ((n = 0; n < count; n++)); do
  cp "$work/seed/$((n % 4)).jpg" "$work/photos/$(printf 'IMG_%05d.jpg' "$n")"
done

template="$work/out/%jpgcameramake%/%jpgcameramodel%/%jpgdate%/%jpgwidth%x%jpgheight%"
format='$Make/$Model/$DateTimeOriginal/${ImageWidth}x$ImageHeight'
"$build/bench/bench_tag_expansion" "$work/photos" "$template"
hyperfine --runs "$runs" --export-json "$work/times.json" \
  -n sortivo "'$build/bench/bench_tag_expansion' '$work/photos' '$template'" \
  -n exiftool "exiftool -q -fast -d %Y-%m-%d -p '$format' -ext jpg '$work/photos' >/dev/null"
python3 - "$work/times.json" "$count" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["sortivo"]["mean"], results["exiftool"]["mean"]
count = int(sys.argv[2])
print(f"{count} JPEGs: tag expansion {ours:.3f} s ({ours / count * 1e6:.1f} us per file), "
      f"exiftool -p {theirs:.3f} s; exiftool / expansion = {theirs / ours:.1f}")
PY
