#!/usr/bin/env python3
"""Writes the starting corpus of every fuzz target into OUTDIR/<target>/.

The seeds are the inputs the tests use: saved configurations of every record
version, the sample JPEGs of tests/data/media, files with and without an ID3v1
tag, the songs and photos of tests/data/media/make-media.sh (behind the byte
that chooses their format), and the masks of the regular-expression tests
with file names.
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1])


def put(target, name, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# --- configuration file -------------------------------------------------------
def i32(v):
    return struct.pack("<i", v)


def ansi(text):
    raw = text.encode("cp1252")
    return bytes([len(raw)]) + raw


def utf16(text):
    raw = text.encode("utf-16-le")
    units = len(raw) // 2
    if units < 0xFF:
        size = bytes([units])
    elif units < 0xFFFE:
        size = b"\xff" + struct.pack("<H", units)
    else:
        size = b"\xff\xff\xff" + struct.pack("<I", units)
    head = b"\xff\xfe\xff" + size
    return head + raw


def category(name, target, masks, regexps, action, version=4):
    data = i32(version) + utf16(name) + utf16(target) + utf16(masks) + i32(3)
    if version >= 2:
        data += i32(1 if regexps else 0) + utf16(regexps) + utf16("")
    if version >= 3:
        data += i32(1)
    if version >= 4:
        data += i32(action)
    return data


def options(version, categories, old_time=False):
    data = i32(version) + utf16("/home/ann/Downloads") + i32(1) + i32(0) + i32(0)
    data += i32(len(categories)) + b"".join(categories)
    if version >= 2:
        data += i32(1) + i32(1024) + i32(0) + utf16("Pictures\nMusic")
    if version >= 3:
        data += i32(1)
    if version >= 4:
        data += i32(2) + utf16("/home/ann/Downloads\n/tmp/in") + i32(2) + utf16("proxy.example")
        data += utf16("3128") + i32(1) + utf16("ann") + utf16("s3cret") + i32(1) + i32(90)
        data += i32(1700000000) if old_time else struct.pack("<IQ", 0x8000000A, 1700000000)
    if version >= 5:
        data += i32(1)
    return data


cats = [
    category("Pictures", "Sorted/Pictures/%yyyy%-%mm%", "*.jpg *.jpeg", "", 1),
    category("Music", "Sorted/Music/%mp3artist%/%mp3album%", "*.mp3", "", 1),
    category("Reports", "/home/ann/Reports", "", "^report-[0-9]+\\.(pdf|odt)$", 0),
    category("Old", "%ext%", "*.bak", "", 2, version=1),
]
put("options", "v5-four-categories.cfg", options(5, cats))
put("options", "v4-old-time.cfg", options(4, cats[:2], old_time=True))
put("options", "v3.cfg", options(3, cats[:1]))
put("options", "v9-future.cfg", options(9, cats[2:]))
legacy = ansi("Songs") + ansi("C:\\Music") + ansi(" mp3 wav ") + i32(2)
put("options", "v1-legacy.cfg", i32(1) + ansi("C:\\In") + i32(0) + i32(0) + i32(0) + i32(1) + legacy)
long_name = category("L" * 300, "T" * 300, "*.*", "", 0)
put("options", "long-strings.cfg", options(5, [long_name]))

# --- JPEG ---------------------------------------------------------------------
(out / "jpeg").mkdir(parents=True, exist_ok=True)
for sample in sorted((root / "tests/data/media").glob("*.jpg")):
    shutil.copy(sample, out / "jpeg" / sample.name)


# --- ID3v1 --------------------------------------------------------------------
def tag(title, artist, album, year, comment, track, genre):
    def field(text, size):
        return text.encode("cp1252").ljust(size, b"\0")[:size]

    body = field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
    body += field(comment, 28) + (bytes([0, track]) if track else field("", 2))
    return b"TAG" + body + bytes([genre])


audio = b"\xff\xfb\x90\x64" + bytes(400)
put("mp3", "v11-track.mp3", audio + tag("Song", "Artist", "Album", "1999", "note", 7, 17))
put("mp3", "v10-latin1.mp3", audio + tag("Caf\xe9", "M\xf6tley", "\xc6on", "2001", "x" * 28, 0, 200))
put("mp3", "no-tag.mp3", audio)
put("mp3", "tag-only.mp3", tag("", "", "", "", "", 0, 255))
put("mp3", "short.mp3", b"TAG")


# --- regular expressions --------------------------------------------------------
def regexp(pattern, subject, case_sensitive=False):
    escaped = pattern.encode().replace(b"\\", b"\\\\")
    return escaped + b"\\|" + subject.encode() + bytes([1 if case_sensitive else 0])


masks = [
    ("\\.mp3$", "song.MP3"),
    ("^report-[0-9]+\\.(pdf|odt)$", "report-2024.pdf"),
    ("^(a|b)*c{2,3}$", "ababccc"),
    ("(\\w+)-\\1", "abc-abc.txt"),
    ("[^a-z]+?x", "12345x"),
    ("\\d{4}-\\d\\d", "photo 2024-05.jpg"),
    ("[äöü].*\\.txt", "Grüße.txt"),
    ("(a+)+b", "aaaaaaaaaaaaaaaaaaaaaaaac"),
    ("^.{3}$", "ö1€"),
    ("x*?y|z+", "xxxyzz"),
]
for n, (pattern, subject) in enumerate(masks):
    put("regexp", f"mask-{n}", regexp(pattern, subject, n % 2 == 1))


# --- command line -------------------------------------------------------------
def command_line(text, as_arguments):
    escaped = text.encode().replace(b"\\", b"\\\\")
    return escaped + b"\\|" + bytes([40, 1 if as_arguments else 0])


lines = [
    ("/pdq /home/ann/Downloads", False),
    ('-pdm="/home/ann/My Folder"', False),
    ("'/pd' 'a b' c=d\r\nx", False),
    ("/p /pdq", False),
    ("-pdq\0/home/ann/In dir", True),
    ("-pdq=/tmp\0extra", True),
    ("-list=a\0-l\0b\0-pair\0k\0v\0-once\0-once", True),
    ("/xyz", True),
]
for n, (text, as_arguments) in enumerate(lines):
    put("cmdline", f"line-{n}", command_line(text, as_arguments))
# --- version file ---------------------------------------------------------------
put("version", "current.ver", b"@version=1.2\r\n@appname=Sortivo\r\n@urltoopen=http://example.org/sortivo\r\n@comment=Caf\xe9\r\n")
put("version", "unix-lines.ver", b"@version=12.34\n@URLtoOpen=https://example.org/x?a=b&c=d\n")
put("version", "odd.ver", b"junk\n@version=\n@version=65536.99999\n=@url\n@comment\n")


# --- songs and photos of every format ------------------------------------------
# The first byte chooses the reader, as the targets read it.
audio_formats = {".mp3": 0, ".flac": 1, ".ogg": 2, ".opus": 3, ".m4a": 4, ".wma": 5}
photo_formats = {".tif": 0, ".nef": 0, ".dng": 0, ".orf": 0, ".png": 1, ".webp": 2, ".heic": 3}
with tempfile.TemporaryDirectory() as media:
    made = subprocess.run([str(root / "tests/data/media/make-media.sh"), media],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    for path in sorted(pathlib.Path(media).iterdir()) if made else []:
        if path.stat().st_size > 64 * 1024:
            continue
        if path.suffix in audio_formats:
            put("audio", path.name, bytes([audio_formats[path.suffix]]) + path.read_bytes())
        elif path.suffix in photo_formats:
            put("photo", path.name, bytes([photo_formats[path.suffix]]) + path.read_bytes())

# --- configuration as TOML text -----------------------------------------------
put("config_text", "starting-config.toml", (root / "resources" / "starting-config.toml").read_bytes())
put("config_text", "everything.toml", b"""[options]
subfolders = true
date_format = 'MM-DD-YYYY'
log_limit_kb = -5
connection = 'proxy'
proxy_password = "s\\u00e9cret"
update_interval_days = 365

[[category]]
name = "Fotos \\u00fc"
enabled = false
action = 'copy'
target = '/x/%yyyy%'
filter = 'regex'
wildcards = '  *.a   *.b '
regex = ['^IMG_\\d+$', '(a|b)+']
icon = 15
extra = 'x'

[[category]]
action = 'delete'
wildcards = ['*.tmp']
""")
put("config_text", "bad-regex.toml", b"[[category]]\naction = 'delete'\nregex = ['[b']\n")
put("config_text", "empty-list.toml", b"category = []\n")
