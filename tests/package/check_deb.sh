#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh builds: its control fields and
# dependencies, its files (everything the game needs, at Debian's paths, owned by root,
# programs stripped), the desktop entry, metainfo and manual pages in it, and lintian, which
# must report neither an error nor a warning.
#   bash tests/package/check_deb.sh DEB GOLDEN_DIR
# Runs as any user; as root it runs lintian as the unprivileged user nobody.
# Needs dpkg-dev, lintian, desktop-file-utils, appstream, shared-mime-info and man-db.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -eq 2 ] || { echo "usage: check_deb.sh DEB GOLDEN_DIR" >&2; exit 2; }
deb="$1" golden="$2"
# shellcheck source-path=SCRIPTDIR source=tree_checks.sh
. "$here/tree_checks.sh"
# shellcheck source-path=SCRIPTDIR source=lintian.sh
. "$here/lintian.sh"
[ -f "$deb" ] || { echo "FAULT: no package $deb"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
version="$(field Version)"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "pelmarrow_${version}_${arch}.deb" ] || fault "the file name $(basename "$deb") does not match its version and architecture"
[ "$(field Package)" = pelmarrow ] || fault "Package is $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fault "Architecture is $(field Architecture)"
[ "$(field Section)" = games ] || fault "Section is $(field Section)"
[ "$(field Priority)" = optional ] || fault "Priority is $(field Priority)"
[ "$(field Maintainer)" = "The Pelmarrow developers <developers@pelmarrow.org>" ] || fault "Maintainer is $(field Maintainer)"
[ -z "$(field Homepage)" ] || fault "the package names a homepage"
field Description | head -n1 | grep -qx 'Real-time puzzle of rows and columns' || fault "the summary is $(field Description | head -n1)"

# Dependencies: the window font, and the package of every library the programs link, as
# dpkg-shlibdeps found them.
depends="$(field Depends)"
IFS=',' read -ra alternatives <<< "$depends"
names=()
for a in "${alternatives[@]}"; do
  a="${a# }"
  names+=("${a%% (*}")
done
for wanted in "fonts-ipafont-gothic | fonts-vlgothic" libc6 libstdc++6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 \
  libfontconfig1 libpng16-16 libavformat59 libavcodec59; do
  printf '%s\n' "${names[@]}" | grep -qxF "$wanted" || fault "Depends lacks $wanted: $depends"
done

# Every file belongs to root.
owners="$(dpkg-deb -c "$deb" | awk '$2 != "root/root" { print $2, $NF }')"
[ -z "$owners" ] || fault "files not owned by root: $owners"

# The files at Debian's paths: the programs in /usr/games, the rest in /usr/share.
dpkg-deb -x "$deb" "$work/root"
[ "$(cd "$work/root" && find . -mindepth 1 -maxdepth 1 -printf '%P\n')" = usr ] || fault "the package installs outside /usr"
pelmarrow_check_tree "$work/root/usr" games "$version" "$golden" || faults=$((faults + pelmarrow_tree_faults))
for program in "$work"/root/usr/games/* "$work"/root/usr/libexec/pelmarrow/*; do
  if readelf -S "$program" | grep -Eq ' \.(symtab|debug_info) '; then
    fault "$program is not stripped"
  fi
done

pelmarrow_lintian "$deb" "$work" || fault "lintian reports errors or warnings"

if [ "$faults" -ne 0 ]; then
  echo "$(basename "$deb"): $faults faults"
  exit 1
fi
echo "$(basename "$deb"): all checks passed"
