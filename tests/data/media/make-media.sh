#!/usr/bin/env bash
# Writes songs and photos of every format the tag readers take into OUTDIR,
# with independent tools: ffmpeg, flac, oggenc and opusenc make the audio,
# eyeD3, id3, metaflac and vorbiscomment tag it; ImageMagick and heif-enc make
# the pictures, exiftool tags them. The tests ask exiftool what each file
# holds, so newer tools keep the files valid test input.
#   tests/data/media/make-media.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

# --- audio -------------------------------------------------------------------
silence() { ffmpeg -v error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 0.1 "$@"; }
silence -c:a libmp3lame -b:a 8k -write_xing 0 -id3v2_version 0 plain.mp3
silence -c:a pcm_s16le plain.wav
v2() { local file=$1; shift; cp plain.mp3 "$file"; eyeD3 -Q --no-color "$@" "$file" >/dev/null; }
v2 v23-utf16.mp3 --to-v2.3 --encoding utf16 -t "Молоко" -a "AC/DC" -A "Why?" --recording-date 1999 -n 3 -N 12 \
  --text-frame "TCON:(17)"
v2 v23-latin1.mp3 --to-v2.3 --encoding latin1 -t "Café Noir" -a "Zoë" -A "Été" --recording-date 1987 -n 5 \
  --text-frame "TCON:Cool Jazz"
v2 v24-utf8.mp3 --to-v2.4 --encoding utf8 -t "日本の歌" -a "Ångström" -A "Ωmega" --recording-date 2001-02-03 \
  -n 9 -N 10 --text-frame "TCON:(8)"
v2 v24-utf16be.mp3 --to-v2.4 --encoding utf16-be -t "Sønderho" -a "Ölund" -A "Ærø" --recording-date 2015 \
  -n 11 --text-frame "TCON:Ska"
# ID3v1 and ID3v2 together: a long title cut to 30 bytes in ID3v1, an artist
# in both (ID3v1's stays), an album only in ID3v2.
v2 both.mp3 --to-v2.3 --encoding latin1 -t "A Title Much Longer Than Thirty Bytes" -a "The v2 Artist" \
  -A "Only In v2" --recording-date 2004
id3 -t "A Title Much Longer Than Thirty Bytes" -a "The v1 Artist" -T 0 both.mp3 >/dev/null
# ID3v2.2 has no writer left in Debian: its frames are put together here.
python3 - plain.mp3 v22.mp3 <<'PY'
import sys
def frame(fid, text):
    data = b"\x00" + text.encode("latin-1")
    return fid.encode() + len(data).to_bytes(3, "big") + data
body = b"".join([frame("TT2", "Old Song"), frame("TP1", "Old Band"), frame("TAL", "Old Album"),
                 frame("TYE", "1996"), frame("TRK", "2/9"), frame("TCO", "(13)")])
size = len(body)
synch = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
audio = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(b"ID3\x02\x00\x00" + synch + body + audio)
PY
silence -c:a flac tagged.flac
metaflac --set-tag=TITLE=Hänsel --set-tag="ARTIST=AC/DC" --set-tag=ALBUM=Gretel --set-tag=DATE=2021-05-03 \
  --set-tag=GENRE=Rock --set-tag=TRACKNUMBER=3/12 tagged.flac
silence -c:a flac untagged.flac
oggenc -Q -t "Ogg Song" -a "Ogg Band" -l "Ogg Album" -d 1999 -G Jazz -N 7 plain.wav -o tagged.ogg
opusenc --quiet --title "Opus Song" --artist "Opus Band" --album "Opus Album" --date 2001 --genre Pop \
  --comment TRACKNUMBER=4 plain.wav tagged.opus
silence -c:a aac -metadata title="MP4 Song" -metadata artist="MP4 Band" -metadata album="MP4 Album" \
  -metadata date=2002 -metadata genre=Blues -metadata track=5/9 tagged.m4a
silence -c:a wmav2 -metadata title="WMA Song" -metadata artist="WMA Band" -metadata album="WMA Album" \
  -metadata genre=Funk -metadata track=6 tagged.wma
rm plain.wav

# --- photos ------------------------------------------------------------------
tag() { exiftool -q -q -overwrite_original "$@"; }
shot=(-Make=Canon "-Model=EOS 5D" "-DateTimeOriginal=2008:05:12 14:33:21")
convert -size 64x48 xc:steelblue photo.png
heif-enc -q 50 photo.png -o tagged.heic >/dev/null
tag -Make=Apple "-Model=iPhone 12" "-DateTimeOriginal=2023:07:08 09:10:11" tagged.heic
heif-enc -q 50 photo.png -o untagged.heic >/dev/null
# Noise does not compress: a HEIC file of a few hundred kilobytes.
convert -size 700x500 xc:gray +noise Random noise.png
heif-enc -q 90 noise.png -o large.heic >/dev/null
tag -Make=Samsung "-DateTimeOriginal=2022:02:03 04:05:06" large.heic
rm noise.png
convert -size 40x30 xc:steelblue tagged.png
tag "${shot[@]}" tagged.png
convert -size 40x30 xc:steelblue -define webp:lossless=false lossy.webp
convert -size 41x31 xc:steelblue -define webp:lossless=true lossless.webp
cp lossy.webp tagged.webp
tag "${shot[@]}" tagged.webp
convert -size 40x30 xc:steelblue -endian LSB tagged-ii.tif
tag -Make=Nikon "-Model=D750" "-CreateDate=2009:01:02 03:04:05" tagged-ii.tif
convert -size 30x20 xc:steelblue -endian MSB tagged-mm.tif
tag -Make=Pentax "-ModifyDate=2011:06:07 08:09:10" tagged-mm.tif
cp tagged-ii.tif tagged.nef
cp tagged-ii.tif tagged.dng
# Olympus raw files are TIFF files with the magic number "RO".
cp tagged-ii.tif tagged.orf
printf 'RO' | dd of=tagged.orf bs=1 seek=2 conv=notrunc status=none
# TIFF files larger than what is read at once: ImageMagick puts the directory
# after the pixels, exiftool moves it before them.
convert -size 700x500 xc:steelblue -compress none large-end.tif
cp large-end.tif large.tif
tag -Make=Sony "-DateTimeOriginal=2012:03:04 05:06:07" large.tif
convert -size 40x30 xc:steelblue -strip digitized.jpg
tag "-CreateDate=2010:11:12 13:14:15" "-ModifyDate=2019:01:01 00:00:00" digitized.jpg
convert -size 40x30 xc:steelblue -strip plain.jpg
