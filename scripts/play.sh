#!/usr/bin/env bash
# Builds the game and starts it in its data folder, which keeps the sounds, "Rank.Dat" and the
# replay files from one run to the next.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}"

if [ -n "${PELMARROW_HOME:-}" ]; then
  data="$PELMARROW_HOME"
elif [ -n "${XDG_DATA_HOME:-}" ]; then
  data="$XDG_DATA_HOME/pelmarrow"
elif [ -n "${HOME:-}" ]; then
  data="$HOME/.local/share/pelmarrow"
else
  echo "play.sh: HOME is not set; set HOME, XDG_DATA_HOME or PELMARROW_HOME to say where the game keeps its ranking" >&2
  exit 1
fi
build="$here/build-release"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target pelmarrow -j"$(nproc)"

mkdir -p "$data"
# The game's own sounds go where the player has none; a sound that is there (or a link to
# one) is the player's and is never written over.
for sound in S1.wav S2.wav S3.wav; do
  if [ ! -e "$data/$sound" ] && [ ! -L "$data/$sound" ]; then
    cp "$build/$sound" "$data/$sound"
  fi
done
cd "$data"
exec "$build/pelmarrow"
