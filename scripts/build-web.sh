#!/usr/bin/env bash
# Builds the game for the browser: the libraries of `scripts/cross-deps.sh web` (built once into
# their cache), then the game with emscripten in build-web/ and the site around it, ready to be
# served as it is, in build-web/site/ (index.html, pelmarrow.js, pelmarrow.wasm,
# pelmarrow.data, LICENSE-font.txt).
#
#   bash scripts/build-web.sh
#
# Hands over the site's folder (see scripts/result.sh). Run as root on a fresh Debian 12 machine
# it installs the Debian packages it needs first; otherwise it prints the command.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_WEB_PACKAGES[@]}"

prefix=""
pelmarrow_result_of prefix "$here/scripts/cross-deps.sh" web >/dev/null
build="$here/build-web"
cmake -G Ninja -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchains/emscripten.cmake" -DPELMARROW_WEB_DEPS="$prefix" >/dev/null
cmake --build "$build" --target site -j"$(nproc)" >&2
pelmarrow_hand_over "$build/site"
