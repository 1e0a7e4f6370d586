#!/usr/bin/env bash
# Builds the game for 64-bit Windows in build-windows/ with Debian's mingw-w64 and packs it: the
# static libraries of `scripts/cross-deps.sh windows` (built first when their cache is missing),
# the toolchain file cmake/toolchains/mingw-w64-x86_64.cmake, a Release build of pelmarrow.exe,
# pelmarrow-replay.exe, their sounds, font and test programs (`ctest` in build-windows/ runs
# those under wine), and the zip CPack makes of the game, build-windows/pelmarrow-VERSION-win64.zip.
#   bash scripts/build-windows.sh
# Hands over the zip's path (see scripts/result.sh). Run as root on a fresh Debian 12 machine it
# installs the Debian packages it needs first; otherwise it prints the command to run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_WINDOWS_PACKAGES[@]}"

prefix=""
pelmarrow_result_of prefix "$here/scripts/cross-deps.sh" windows >/dev/null
build="$here/build-windows"
# A build made against another prefix has found its libraries there: start it afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
zip="$build/pelmarrow-$version-win64.zip"
rm -f "$build"/pelmarrow-*-win64.zip
(cd "$build" && cpack -G ZIP >/dev/null 2>&1) ||
  { echo "build-windows: CPack failed; run cpack -G ZIP in $build to see why" >&2; exit 1; }
[ -f "$zip" ] || { echo "build-windows: CPack made no $(basename "$zip")" >&2; exit 1; }
pelmarrow_hand_over "$zip"
