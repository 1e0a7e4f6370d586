#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix, as `cmake --install BUILD --prefix DIR`
# does for a relocated install, and checks that the tree holds everything the game needs.
#   bash tests/package/check_install_tree.sh BUILD_DIR VERSION GOLDEN_DIR [VIDEO]
# VIDEO is the build's PELMARROW_VIDEO, ON (the default) or OFF.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -eq 3 ] || [ $# -eq 4 ] || { echo "usage: check_install_tree.sh BUILD_DIR VERSION GOLDEN_DIR [VIDEO]" >&2; exit 2; }
build="$1" version="$2" golden="$3" video="${4:-ON}"
# shellcheck source-path=SCRIPTDIR source=tree_checks.sh
. "$here/tree_checks.sh"

prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
# CMake makes an install's folders under the umask; the usual one gives them mode 755.
umask 022
cmake --install "$build" --prefix "$prefix/any where" >/dev/null
pelmarrow_check_tree "$prefix/any where" bin "$version" "$golden" "$video" || exit 1
echo "installed tree in a temporary prefix: all files in place"
