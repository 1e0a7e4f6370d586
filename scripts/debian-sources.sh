# Sourced by the scripts that build libraries for other platforms: fetches Debian's own source
# packages, at pinned versions, into a cache folder outside the clone.
#
#   pelmarrow_debian_source PACKAGE=VERSION DEST
#       Leaves the unpacked source (with Debian's patches applied) in DEST. The package files
#       are downloaded once into the cache and kept there for the next build.
#
# apt is pointed at a private set of source lists (deb-src entries made from the machine's own
# deb entries), so the machine's configuration is neither needed nor changed, and no root is
# needed. Needs dpkg-dev (dpkg-source).

pelmarrow_cache_root() {
  printf '%s\n' "${PELMARROW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelmarrow}"
}

# Private apt state for source packages: its lists, its cache and its sources.
pelmarrow_source_apt() {
  local root
  root="$(pelmarrow_cache_root)/apt-source"
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$root/sources.list.d" \
    -o Dir::State::Lists="$root/lists" -o Dir::Cache="$root/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

pelmarrow_source_lists() {
  local root stamp
  root="$(pelmarrow_cache_root)/apt-source"
  stamp="$root/lists/updated"
  [ -f "$stamp" ] && return 0
  mkdir -p "$root/sources.list.d" "$root/lists/partial" "$root/cache/archives/partial" || return 1
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$root/sources.list.d/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' > "$root/sources.list.d/main.list"
  fi
  pelmarrow_source_apt update >/dev/null || { echo "apt-get update for the source packages failed" >&2; return 1; }
  touch "$stamp"
}

pelmarrow_debian_source() {
  local pin="$1" dest="$2"
  local name="${pin%%=*}" version="${pin#*=}"
  local root downloads
  root="$(pelmarrow_cache_root)"
  downloads="$root/sources/${name}_${version//:/%}"
  if [ ! -f "$downloads/fetched" ]; then
    mkdir -p "$root" || return 1
    # One fetch at a time per cache: builds for other platforms may run side by side and
    # would otherwise update the same lists or download into the same folder together.
    (
      flock 9 || exit 1
      [ -f "$downloads/fetched" ] && exit 0
      pelmarrow_source_lists || exit 1
      mkdir -p "$downloads" || exit 1
      (cd "$downloads" && pelmarrow_source_apt source --download-only "$pin" >/dev/null) ||
        { echo "cannot fetch the source package $pin" >&2; exit 1; }
      touch "$downloads/fetched"
    ) 9>"$root/fetch.lock" || return 1
  fi
  local dsc="" f
  for f in "$downloads"/*.dsc; do
    [ -f "$f" ] && { dsc="$f"; break; }
  done
  [ -n "$dsc" ] || { echo "no .dsc for $pin in $downloads" >&2; return 1; }
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")" || return 1
  # --no-copy: leave the tarballs in the cache instead of copying them next to DEST.
  dpkg-source --no-copy --no-check -x "$dsc" "$dest" >/dev/null ||
    { echo "cannot unpack $dsc" >&2; return 1; }
}

# Libraries installed into a staging folder name it in their text files (pkg-config files,
# -config scripts, some CMake files): point those at the final folder, the names taken
# literally whatever characters they hold. Returns 1, naming a file, when anything in the
# staging folder still names it afterwards.
#   pelmarrow_relocate_prefix STAGE FINAL
pelmarrow_relocate_prefix() {
  local stage="$1" final="$2" pattern replacement f left
  pattern="$(printf '%s' "$stage" | sed 's/[][\.*^$|/]/\\&/g')"
  replacement="$(printf '%s' "$final" | sed 's/[\&|]/\\&/g')"
  while IFS= read -r f; do
    sed -i "s|$pattern|$replacement|g" "$f" || return 1
  done < <(grep -rlIF -- "$stage" "$stage" || true)
  left="$(grep -rlF -- "$stage" "$stage" | head -n 1 || true)"
  if [ -n "$left" ]; then
    echo "the staging folder is still named in $left" >&2
    return 1
  fi
}
