#!/usr/bin/env bash
# Builds the game and starts it in its data folder, which keeps the sounds, "Rank.Dat" and the
# replay files from one run to the next.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}"

build="$here/build-release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target pelmarrow -j"$(nproc)"

data="${PELMARROW_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/pelmarrow}"
mkdir -p "$data"
cp "$build"/S1.wav "$build"/S2.wav "$build"/S3.wav "$data"/
cd "$data"
exec "$build/pelmarrow"
