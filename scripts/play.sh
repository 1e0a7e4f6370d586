#!/usr/bin/env bash
# Builds the game and starts it from the checkout:
#   bash scripts/play.sh [OPTION]...     (the game's options: --help lists them)
# The game finds its own folders: the ranking and replays in ~/.local/share/pelmarrow (or
# $XDG_DATA_HOME/pelmarrow, or $PELMARROW_HOME, or --data-dir DIR), the settings in
# ~/.config/pelmarrow, and its sounds beside the program in the build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}"

build="$here/build-release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPELMARROW_SERVER=OFF >/dev/null
cmake --build "$build" --target pelmarrow sounds -j"$(nproc)"
exec "$build/pelmarrow" "$@"
