#!/usr/bin/env bash
# Builds the game's package for one platform:
#   bash scripts/package.sh            the Debian package dist/pelmarrow_VERSION_ARCH.deb
#   bash scripts/package.sh server     the world ranking server's Debian package
#                                      dist/pelmarrow-server_VERSION_ARCH.deb
#   bash scripts/package.sh windows    the zip dist/pelmarrow-VERSION-win64.zip
#   bash scripts/package.sh web        the site dist/pelmarrow-VERSION-web/ (scripts/package-web.sh)
# The Debian packages come from Release builds (build-package/, build-package-server/) with
# Debian's hardening flags, installed and packed by CPack; their dependencies are computed from
# the libraries the programs link. The zip is packed by CPack from the Release build of scripts/build-windows.sh
# (which builds the libraries first when their cache is missing). An older package of the same
# kind in dist/ is replaced. Run as root on a fresh Debian 12 machine it installs the Debian
# packages it needs first; otherwise it prints the command.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"

usage() {
  echo "usage: bash scripts/package.sh [server | windows | web]" >&2
  exit 2
}
[ $# -le 1 ] || usage
# One folder, zipped: everything the game needs beside pelmarrow.exe (packed by
# scripts/build-windows.sh).
package_windows() {
  local zip=""
  pelmarrow_result_of zip "$here/scripts/build-windows.sh" >/dev/null
  mkdir -p "$here/dist"
  rm -f "$here"/dist/pelmarrow-*-win64.zip
  cp "$zip" "$here/dist/"
  pelmarrow_hand_over "$here/dist/$(basename "$zip")"
}

kind=game
case "${1:-}" in
  "") ;;
  server) kind=server ;;
  web) exec bash "$here/scripts/package-web.sh" ;;
  windows)
    package_windows
    exit 0
    ;;
  *) usage ;;
esac

# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
if [ "$kind" = server ]; then
  pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_SERVER_PACKAGES[@]}" \
    "${PELMARROW_PACKAGE_PACKAGES[@]}"
else
  pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_PACKAGE_PACKAGES[@]}"
fi

# Files and folders of the package get the modes Debian expects whatever the caller's umask.
umask 022
dist="$here/dist"

# Debian's own compiler and linker flags (stack protector, fortified calls, read-only
# relocations, immediate binding), without its -g: the installed programs are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags="$(printf '%s\n' "$cxxflags" | sed -e 's/\(^\| \)-g\( \|$\)/ /g')"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# Packs the build in $build with CPack and puts the package named $name_VERSION_ARCH.deb in
# dist/, in place of an older one.
pack() {
  local name="$1"
  rm -f "$build/${name}"_*.deb
  (cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "package.sh: CPack failed; run cpack -G DEB in $build to see why" >&2; exit 1; }
  local debs=("$build/${name}"_*.deb)
  [ -f "${debs[0]}" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
  mkdir -p "$dist"
  rm -f "$dist/${name}"_*.deb
  cp "${debs[0]}" "$dist/"
  pelmarrow_hand_over "$dist/$(basename "${debs[0]}")"
}

if [ "$kind" = server ]; then
  # The server in /usr/bin: a daemon, but one that any user may run too (scripts/server.sh
  # does), with no privilege; its settings in /etc (where the /usr prefix puts them). Only
  # the server's targets are built: CPack takes the component `server` alone, from the two
  # folders whose rules install it.
  build="$here/build-package-server"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPELMARROW_SERVER=ON \
    -DPELMARROW_DEB_PACKAGE=server -DPELMARROW_VIDEO=OFF -DPELMARROW_DESKTOP_FILES=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target pelmarrow-server server_manual server_docs
  pack pelmarrow-server
  exit 0
fi

# Debian keeps the programs of games in /usr/games; the sounds stay in /usr/share/pelmarrow,
# still ../share/pelmarrow from the programs' folder, where the game looks for them. The world
# ranking server is not part of the game's package.
build="$here/build-package"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPELMARROW_SERVER=OFF \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"
pack pelmarrow
