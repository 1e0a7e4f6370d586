#!/usr/bin/env bash
# Makes the browser version as a site: the page, the game (JavaScript and WebAssembly), its
# data and the font's licence in dist/pelmarrow-VERSION-web/, ready to be copied to any static
# web server. Builds what it needs first (scripts/build-web.sh, which builds the libraries
# when their cache is missing).
#
#   bash scripts/package-web.sh        (or: bash scripts/package.sh web)
#
# Hands over the folder (see scripts/result.sh). An older copy of the same version is replaced.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
site=""
pelmarrow_result_of site "$here/scripts/build-web.sh" >/dev/null
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$here/build-web/CMakeCache.txt")"
[ -n "$version" ] || { echo "package-web: no version in build-web/CMakeCache.txt" >&2; exit 1; }
out="$here/dist/pelmarrow-$version-web"
files=(index.html pelmarrow.js pelmarrow.wasm pelmarrow.data LICENSE-font.txt)
for f in "${files[@]}"; do
  [ -f "$site/$f" ] || { echo "package-web: the build made no $f" >&2; exit 1; }
done
umask 022
rm -rf "$out"
mkdir -p "$out"
for f in "${files[@]}"; do cp "$site/$f" "$out/$f"; done
chmod 644 "$out"/*
pelmarrow_hand_over "$out"
