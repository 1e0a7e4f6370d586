#!/usr/bin/env bash
# Times pelmarrow-replay --video on a whole replay at scale 2 for each container, on all the
# machine's cores and on two (taskset -c 0,1, as on CI): the best wall time of RUNS runs.
# Builds the replay checker first.
#   bash bench/video_bench.sh REPLAY [RUNS] [BUILD_DIR]
# REPLAY is any replay file, for instance tests/golden/long_chain.Replay; RUNS defaults to 3.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: video_bench.sh REPLAY [RUNS] [BUILD_DIR]" >&2; exit 2; }
replay="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
runs="${2:-3}"
build="${3:-$here/build}"
cmake --build "$build" --target pelmarrow-replay sounds -j"$(nproc)" >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# best CPUS FILE: the shortest wall time of $runs runs, in seconds.
best() {
  local cpus="$1" file="$2" best="" t
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e' -o "$out/time" taskset -c "$cpus" "$build/pelmarrow-replay" --video "$out/$file" "$replay"
    t="$(cat "$out/time")"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
  done
  printf '%s' "$best"
}

all="0-$(($(nproc) - 1))"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for file in replay.mp4 replay.webm replay.mkv; do
  printf '%-12s %2s cores: %6s s   2 cores: %6s s   %9s bytes\n' "$file" "$(nproc)" \
    "$(best "$all" "$file")" "$(best 0,1 "$file")" "$(stat -c %s "$out/$file")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
