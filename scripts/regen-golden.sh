#!/usr/bin/env bash
# Rewrites the expected end states and frame digests of the golden replays from the current
# build. Run it only for a deliberate change, and say in the commit message why they changed.
#   bash scripts/regen-golden.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
cmake --build "$build" --target pelmarrow-replay png_pixels -j"$(nproc)"
checker="$build/pelmarrow-replay"
golden="$here/tests/golden"
for replay in "$golden"/*.Replay; do
  "$checker" "$replay" > "${replay%.Replay}.json"
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
: > "$golden/frames.txt"
for frame in 1 1234 3599; do
  "$checker" --frame "$frame" --png "$tmp/f.png" "$golden/long_chain.Replay"
  # The digest of the decoded pixels, not of the file's bytes.
  echo "long_chain.Replay $frame $("$build/tests/golden/png_pixels" "$tmp/f.png" | sha256sum | cut -c1-64)" >> "$golden/frames.txt"
done
echo "Expected files rewritten in $golden"
