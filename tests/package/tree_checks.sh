# Sourced by the package checks: checks an installed tree of the game, whether it comes from
# `cmake --install` or from the Debian package.
#
#   pelmarrow_check_tree ROOT BINDIR VERSION GOLDEN_DIR [VIDEO]
#       ROOT is the install prefix, BINDIR the programs' folder under it (bin, or games in the
#       Debian package); VIDEO is ON (the default) for a build with videos, whose video program
#       lies in libexec/pelmarrow, or OFF. Prints one line per fault and returns 1 if there
#       was any.
# Needs desktop-file-utils, appstream, shared-mime-info and man-db.
# shellcheck shell=bash

pelmarrow_tree_faults=0

pelmarrow_tree_fault() {
  echo "FAULT: $*"
  pelmarrow_tree_faults=$((pelmarrow_tree_faults + 1))
}

# Every file the tree must hold, with its mode, sorted by path; nothing else may be there.
pelmarrow_expected_files() {
  local bindir="$1" video="$2" id=org.pelmarrow.Pelmarrow size
  {
    echo "755 $bindir/pelmarrow"
    echo "755 $bindir/pelmarrow-replay"
    [ "$video" = OFF ] || echo "755 libexec/pelmarrow/pelmarrow-video"
    echo "644 share/pelmarrow/S1.wav"
    echo "644 share/pelmarrow/S2.wav"
    echo "644 share/pelmarrow/S3.wav"
    echo "644 share/applications/$id.desktop"
    echo "644 share/mime/packages/$id.xml"
    for size in 16 32 48 64 128 256; do
      echo "644 share/icons/hicolor/${size}x${size}/apps/$id.png"
    done
    echo "644 share/metainfo/$id.metainfo.xml"
    echo "644 share/man/man6/pelmarrow.6.gz"
    echo "644 share/man/man6/pelmarrow-replay.6.gz"
    echo "644 share/doc/pelmarrow/LICENSE"
    echo "644 share/doc/pelmarrow/README.md"
    echo "644 share/doc/pelmarrow/copyright"
    echo "644 share/doc/pelmarrow/changelog.gz"
  } | sort -k2
}

# The bytes at OFFSET..OFFSET+COUNT-1 of FILE as one unsigned big-endian number.
pelmarrow_be_number() {
  local file="$1" offset="$2" count="$3" hex
  hex="$(od -An -tx1 -j"$offset" -N"$count" "$file" | tr -d ' \n')"
  echo $((16#${hex:-0}))
}

pelmarrow_check_tree() {
  local root="$1" bindir="$2" version="$3" video="${5:-ON}" golden
  golden="$(cd "$4" && pwd)"
  local id=org.pelmarrow.Pelmarrow
  pelmarrow_tree_faults=0

  # The files, their modes, and no other file, link or odd folder.
  local listed
  listed="$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -printf '%m %P\n' | sort -k2)"
  if [ "$listed" != "$(pelmarrow_expected_files "$bindir" "$video")" ]; then
    pelmarrow_tree_fault "the files (mode path) differ from the expected ones:"
    diff <(pelmarrow_expected_files "$bindir" "$video") <(printf '%s\n' "$listed") | sed -n 's/^[<>]/  &/p'
  fi
  local dirs
  dirs="$(cd "$root" && find . -mindepth 1 -type d ! -perm 755 -printf '%m %P\n')"
  [ -z "$dirs" ] || pelmarrow_tree_fault "folders without mode 755: $dirs"

  # The programs: executables that look for their libraries only where the system says.
  local program
  for program in "$root/$bindir/pelmarrow" "$root/$bindir/pelmarrow-replay" "$root/libexec/pelmarrow/pelmarrow-video"; do
    [ -f "$program" ] || continue
    readelf -h "$program" 2>/dev/null | grep -Eq 'Type: +(EXEC|DYN)' ||
      pelmarrow_tree_fault "$program is not an ELF executable"
    if readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
      pelmarrow_tree_fault "$program has an RPATH or RUNPATH"
    fi
  done

  # The installed replay checker runs from another working folder and gives the golden
  # replays' end states, so the installed build plays exactly as the tested one.
  local replay="$root/$bindir/pelmarrow-replay" work
  if [ -x "$replay" ]; then
    work="$(mktemp -d)"
    (cd "$work" && "$replay" --help) | head -n1 | grep -q '^Usage:' ||
      pelmarrow_tree_fault "pelmarrow-replay --help does not print its usage"
    [ "$(cd "$work" && "$replay" --version)" = "pelmarrow-replay $version" ] ||
      pelmarrow_tree_fault "pelmarrow-replay --version does not say $version"
    local game="$root/$bindir/pelmarrow"
    (cd "$work" && "$game" --help) | head -n1 | grep -q '^Usage: pelmarrow' ||
      pelmarrow_tree_fault "pelmarrow --help does not print its usage"
    [ "$(cd "$work" && "$game" --version)" = "pelmarrow $version" ] ||
      pelmarrow_tree_fault "pelmarrow --version does not say $version"
    local expected
    for expected in "$golden"/*.json; do
      (cd "$work" && "$replay" "${expected%.json}.Replay") | cmp -s - "$expected" ||
        pelmarrow_tree_fault "the installed pelmarrow-replay gives another end state for $(basename "$expected")"
    done
    # --video finds the installed video program, which refuses a video in a missing folder.
    if [ "$video" != OFF ]; then
      local said
      said="$(cd "$work" && "$replay" --video none/v.mp4 "$golden/no_keys.Replay" 2>&1)" || true
      [[ "$said" == *"cannot create a file in"* ]] ||
        pelmarrow_tree_fault "the installed pelmarrow-replay --video does not reach its video program: $said"
    fi
    rm -rf "$work"
  fi

  local wav
  for wav in "$root"/share/pelmarrow/S{1,2,3}.wav; do
    [ -f "$wav" ] || continue
    if [ "$(head -c4 "$wav")" != RIFF ] || [ "$(tail -c+9 "$wav" | head -c4)" != WAVE ]; then
      pelmarrow_tree_fault "$wav is not a WAV file"
    fi
  done

  # Each icon: a PNG file of its folder's size, with an alpha channel (colour type 6).
  local size icon
  for size in 16 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || continue
    if [ "$(od -An -tx1 -N8 "$icon" | tr -d ' \n')" != 89504e470d0a1a0a ]; then
      pelmarrow_tree_fault "$icon is not a PNG file"
      continue
    fi
    local w h type
    w="$(pelmarrow_be_number "$icon" 16 4)"
    h="$(pelmarrow_be_number "$icon" 20 4)"
    type="$(pelmarrow_be_number "$icon" 25 1)"
    if [ "$w" != "$size" ] || [ "$h" != "$size" ] || [ "$type" != 6 ]; then
      pelmarrow_tree_fault "$icon is ${w}x${h} of colour type $type, not ${size}x${size} RGBA"
    fi
  done

  # The desktop entry is valid and names the installed program and icon.
  local desktop="$root/share/applications/$id.desktop"
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || pelmarrow_tree_fault "desktop-file-validate rejects $desktop"
    grep -qx 'Exec=pelmarrow %f' "$desktop" || pelmarrow_tree_fault "the desktop entry does not start pelmarrow with a file"
    grep -qx 'MimeType=application/x-pelmarrow-replay;' "$desktop" ||
      pelmarrow_tree_fault "the desktop entry does not open replay files"
    grep -qx "Icon=$id" "$desktop" || pelmarrow_tree_fault "the desktop entry does not name the icon $id"
  fi

  # The type of replay files: shared-mime-info builds a database from it without a word, and
  # it names *.Replay files.
  local mime="$root/share/mime/packages/$id.xml" data said
  if [ -f "$mime" ]; then
    data="$(mktemp -d)"
    mkdir -p "$data/mime/packages"
    cp "$mime" "$data/mime/packages/"
    said="$(XDG_DATA_DIRS="$data" update-mime-database "$data/mime" 2>&1)"
    [ -z "$said" ] || pelmarrow_tree_fault "update-mime-database rejects $mime: $said"
    grep -qx 'application/x-pelmarrow-replay:\*\.replay' "$data/mime/globs" ||
      pelmarrow_tree_fault "$mime does not give *.Replay files their type"
    rm -rf "$data"
  fi

  # The metainfo is valid and its newest release is this version.
  local metainfo="$root/share/metainfo/$id.metainfo.xml"
  if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" >/dev/null ||
      { appstreamcli validate --no-net "$metainfo"; pelmarrow_tree_fault "appstreamcli rejects $metainfo"; }
    grep -m1 '<release ' "$metainfo" | grep -q "version=\"$version\"" ||
      pelmarrow_tree_fault "the newest release in $metainfo is not $version"
  fi

  # The changelog's newest entry is this version.
  local changelog="$root/share/doc/pelmarrow/changelog.gz"
  if [ -f "$changelog" ]; then
    gzip -dc "$changelog" | head -n1 | grep -q "^pelmarrow ($version) " ||
      pelmarrow_tree_fault "the newest entry of $changelog is not $version"
  fi

  # The manual pages format without a warning, as lintian checks them.
  local page warnings
  for page in "$root"/share/man/man6/*.6.gz; do
    [ -f "$page" ] || continue
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || pelmarrow_tree_fault "$page formats with warnings: $warnings"
    gzip -dc "$page" | grep -q "^\.TH .*\"Pelmarrow $version\"" ||
      pelmarrow_tree_fault "$page does not name version $version"
  done

  [ "$pelmarrow_tree_faults" -eq 0 ]
}
