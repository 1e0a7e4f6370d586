# Sourced by the scripts that build libraries for other platforms: fetches Debian's own source
# packages, at pinned versions, into a cache folder outside the clone.
#
#   pelmarrow_debian_source PACKAGE=VERSION DEST
#       Leaves the unpacked source (with Debian's patches applied) in DEST. The package files
#       are downloaded once into the cache and kept there for the next build.
#
# apt is pointed at a private source list (deb-src entries for the archives and suites of the
# machine's own lists), so the machine's configuration is neither needed nor changed, and no
# root is needed. Needs dpkg-dev (dpkg-source).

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

# The machine's source lists, of both styles (one-line .list files and deb822 .sources files), as
# one deb822 list of deb-src entries on standard output: one entry per archive and suite, with
# the union of its components and the first key named for it. The machine's apt may name the same
# suite in both styles, once with a key and once without, or once for deb and once for deb-src:
# turned into deb-src entries as they are, those would be the same source twice with
# conflicting keys, which apt refuses. The lists are where the machine's apt configuration
# (APT_CONFIG included) says they are, read in apt's order.
pelmarrow_private_sources() {
  local list="" parts="" f files=()
  eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
  [ -n "$list" ] && [ -f "$list" ] && files+=("$list")
  if [ -n "$parts" ] && [ -d "$parts" ]; then
    for f in "$parts"/*; do
      case "$f" in *.list | *.sources) [ -f "$f" ] && files+=("$f") ;; esac
    done
  fi
  [ ${#files[@]} -gt 0 ] || { echo "apt has no source lists" >&2; return 1; }
  # shellcheck disable=SC2016 # awk's own $0 and $1
  awk '
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function add(uri, suite, comps, signed, trusted,    key, n, c, i) {
  key = uri; sub(/\/+$/, "", key); key = key " " suite
  if (!(key in seen)) { seen[key] = 1; order[++entries] = key; euri[key] = uri; esuite[key] = suite; ecomps[key] = "" }
  n = split(comps, c, /[ \t]+/)
  for (i = 1; i <= n; i++)
    if (c[i] != "" && index(" " ecomps[key] " ", " " c[i] " ") == 0) ecomps[key] = trim(ecomps[key] " " c[i])
  if (esigned[key] == "" && signed != "") esigned[key] = signed
  if (etrusted[key] == "" && trusted != "") etrusted[key] = trusted
}
# A deb822 stanza, once its last line has been read.
function stanza(    t, u, s, nu, ns, i, j, types) {
  if (f["enabled"] != "" && tolower(f["enabled"]) == "no") { delete f; return }
  types = " " f["types"] " "
  if (types ~ / deb(-src)? /) {
    nu = split(f["uris"], u, /[ \t\n]+/); ns = split(f["suites"], s, /[ \t\n]+/)
    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
      if (u[i] != "" && s[j] != "") add(u[i], s[j], f["components"], f["signed-by"], f["trusted"])
  }
  delete f
}
FNR == 1 { if (deb822) stanza(); deb822 = FILENAME ~ /\.sources$/; field = "" }
deb822 && /^#/ { next }
deb822 && /^[ \t]*$/ { stanza(); field = ""; next }
deb822 && /^[ \t]/ { if (field != "") f[field] = f[field] "\n" $0; next }
deb822 {
  field = tolower(substr($0, 1, index($0, ":") - 1)); f[field] = trim(substr($0, index($0, ":") + 1)); next
}
# One-line style: deb [ options ] uri suite [component...]
{
  line = $0; sub(/#.*/, "", line); line = trim(line)
  if (line !~ /^deb(-src)?[ \t]/) next
  sub(/^deb(-src)?[ \t]+/, "", line)
  signed = ""; trusted = ""
  if (substr(line, 1, 1) == "[") {
    opts = substr(line, 2, index(line, "]") - 2); line = trim(substr(line, index(line, "]") + 1))
    n = split(opts, o, /[ \t]+/)
    for (i = 1; i <= n; i++) {
      if (tolower(o[i]) ~ /^signed-by=/) signed = substr(o[i], 11)
      if (tolower(o[i]) ~ /^trusted=/) trusted = substr(o[i], 9)
    }
  }
  n = split(line, w, /[ \t]+/)
  comps = ""; for (i = 3; i <= n; i++) comps = comps " " w[i]
  if (n >= 2) add(w[1], w[2], comps, signed, trusted)
}
END {
  if (deb822) stanza()
  for (i = 1; i <= entries; i++) {
    k = order[i]
    if (i > 1) print ""
    print "Types: deb-src"; print "URIs: " euri[k]; print "Suites: " esuite[k]
    if (ecomps[k] != "") print "Components: " ecomps[k]
    if (esigned[k] != "") print "Signed-By: " esigned[k]
    if (etrusted[k] != "") print "Trusted: " etrusted[k]
  }
}' "${files[@]}"
}

pelmarrow_source_lists() {
  local root stamp lists
  root="$(pelmarrow_cache_root)/apt-source"
  stamp="$root/lists/updated"
  mkdir -p "$root/sources.list.d" "$root/lists/partial" "$root/cache/archives/partial" || return 1
  lists="$(pelmarrow_private_sources)" || return 1
  # The lists are made anew each time: when the machine's changed, apt's lists are updated again.
  if [ ! -f "$stamp" ] || [ "$(cat "$root/sources.list.d/machine.sources" 2>/dev/null)" != "$lists" ]; then
    rm -f "$stamp" "$root/sources.list.d/"*
    printf '%s\n' "$lists" >"$root/sources.list.d/machine.sources"
  fi
  [ -f "$stamp" ] && return 0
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
