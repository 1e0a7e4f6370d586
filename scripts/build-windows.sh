#!/usr/bin/env bash
# Builds the game for 64-bit Windows in build-windows/ with Debian's mingw-w64: the static
# libraries of scripts/windows-deps.sh (built first when their cache is missing), the toolchain
# file cmake/toolchains/mingw-w64-x86_64.cmake, and a Release build of pelmarrow.exe,
# pelmarrow-replay.exe, their sounds, font and test programs. Prints the build folder as the
# last line of standard output.
#   bash scripts/build-windows.sh
# Run as root on a fresh Debian 12 machine it installs the Debian packages it needs first;
# otherwise it prints the command to run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_WINDOWS_PACKAGES[@]}"

prefix="$(bash "$here/scripts/windows-deps.sh" | tail -n 1)"
build="$here/build-windows"
# A build made against another prefix has found its libraries there: start it afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
printf '%s\n' "$build"
