# Checks of an installed Sortivo below a prefix, sourced by the install test
# and by scripts/package-check.sh:
#   check_installed PREFIX SCRATCH
# SCRATCH is an empty folder for the home and the sample. Fails (set -e) on
# the first problem, saying what it was.

fail() {
  echo "FAIL: $*" >&2
  return 1
}

# A man page must render at 80 columns without a warning.
check_man_page() {
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$1 renders with warnings: $warnings"
}

# The installed sortivo-cli tidies a folder with the shipped starting
# configuration, run from another folder by a user who has no configuration.
check_tidy() {
  local prefix=$1 scratch=$2
  local home=$scratch/home sample=$scratch/Downloads
  mkdir -p "$home" "$sample"
  printf 'N' >"$sample/notes.txt"
  printf 'S' >"$sample/song.mp3"
  printf 'Z' >"$sample/pack.zip"
  printf 'P' >"$sample/photo.png"
  touch -d '2021-07-04 12:00' "$sample/photo.png"
  local status=0
  (cd / && env -i PATH=/usr/bin:/bin HOME="$home" "$prefix/bin/sortivo-cli" /pdq "$sample" </dev/null) ||
    status=$?
  [ "$status" -eq 0 ] || fail "sortivo-cli /pdq ended with status $status"
  local tree expected
  tree=$(cd "$sample" && find . -type f | LC_ALL=C sort)
  expected=$(printf '%s\n' ./Sorted/Archives/pack.zip ./Sorted/Documents/txt/notes.txt \
    './Sorted/Music/{empty_mp3_artist}/{empty_mp3_album}/song.mp3' ./Sorted/Pictures/2021-07/photo.png)
  [ "$tree" = "$expected" ] || fail "the sample was tidied into"$'\n'"$tree"
  [ -s "$home/.config/SVO/sortivo.cfg" ] || fail "the configuration was not saved"
  grep -q "pack.zip" "$home/.config/SVO/sortivo.log" || fail "the activity log does not name the files"
}

# The installed SVOExt.so registers the file-manager items with a launcher
# that starts the installed sortivo, and removes them again.
check_module() {
  local prefix=$1 scratch=$2 module
  module=$(find "$prefix" -name SVOExt.so)
  [ -n "$module" ] || fail "SVOExt.so is not installed"
  if [ -n "${SORTIVO_SKIP_MODULE_LOAD:-}" ]; then
    echo "SVOExt.so is installed; not loaded (SORTIVO_SKIP_MODULE_LOAD)"
    return 0
  fi
  local data=$scratch/module-home/.local/share
  mkdir -p "$data" "$scratch/module-home/.config"
  HOME=$scratch/module-home XDG_DATA_HOME=$data XDG_CONFIG_HOME=$scratch/module-home/.config \
    python3 - "$module" <<'PY'
import ctypes, sys
module = ctypes.CDLL(sys.argv[1])
sys.exit(module.DllRegisterServer())
PY
  local launcher=$data/SVO/sortivo-rearrange
  grep -qxF "dir='$(cd "$prefix/bin" && pwd -P)'" "$launcher" ||
    fail "the launcher does not start the installed program: $(grep '^dir=' "$launcher")"
  HOME=$scratch/module-home XDG_DATA_HOME=$data XDG_CONFIG_HOME=$scratch/module-home/.config \
    python3 -c 'import ctypes, sys; sys.exit(ctypes.CDLL(sys.argv[1]).DllUnregisterServer())' "$module"
  [ ! -e "$launcher" ] || fail "the launcher is still there after unregistration"
}

check_installed() {
  local prefix=$1 scratch=$2
  local file
  for file in bin/sortivo-cli share/sortivo/sortivo.cfg share/sortivo/readme_Eng.txt \
    share/man/man1/sortivo-cli.1.gz share/doc/sortivo-cli/copyright share/doc/sortivo-cli/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
  done
  check_man_page "$prefix/share/man/man1/sortivo-cli.1.gz"
  if [ -e "$prefix/bin/sortivo" ]; then
    for file in share/sortivo/regexp_syntax.html share/applications/sortivo.desktop \
      share/man/man1/sortivo.1.gz share/metainfo/example.sortivo.Sortivo.metainfo.xml \
      share/icons/hicolor/scalable/apps/sortivo.svg share/doc/sortivo/copyright; do
      [ -f "$prefix/$file" ] || fail "$file is not installed"
    done
    local size
    for size in 16 24 32 48 64 128 256; do
      file=share/icons/hicolor/${size}x$size/apps/sortivo.png
      [ "$(identify -format %wx%h "$prefix/$file")" = "${size}x$size" ] || fail "$file is not a $size-pixel icon"
    done
    desktop-file-validate "$prefix/share/applications/sortivo.desktop"
    appstreamcli validate --no-net "$prefix/share/metainfo/example.sortivo.Sortivo.metainfo.xml" >/dev/null ||
      fail "the AppStream data does not validate: $(appstreamcli validate --no-net \
        "$prefix/share/metainfo/example.sortivo.Sortivo.metainfo.xml")"
    check_man_page "$prefix/share/man/man1/sortivo.1.gz"
    check_module "$prefix" "$scratch"
  fi
  check_tidy "$prefix" "$scratch"
}
