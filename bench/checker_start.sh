#!/usr/bin/env bash
# Times how long the replay checker takes for one replay and for --verify of a ranking with one
# replay, against the same checker built without video (-DPELMARROW_VIDEO=OFF, in
# build-novideo/): the median wall time of RUNS runs of each, in milliseconds. Most of such a
# run is the program's start, so the two builds differ by what the dynamic loader maps.
# Builds both checkers first.
#   bash bench/checker_start.sh [RUNS] [BUILD_DIR] [REPLAY]
# RUNS defaults to 50, BUILD_DIR to build/, REPLAY to tests/golden/long_chain.Replay (a golden
# replay, whose .json beside it gives the score the ranking holds). JOBS sets the build's
# parallel jobs (default: the cores this script may use).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-50}"
build="${2:-$here/build}"
replay="${3:-$here/tests/golden/long_chain.Replay}"
replay="$(cd "$(dirname "$replay")" && pwd)/$(basename "$replay")"
plain="$here/build-novideo"
jobs="${JOBS:-$(nproc)}"
[ -f "${replay%.Replay}.json" ] || { echo "checker_start.sh: no ${replay%.Replay}.json beside the replay" >&2; exit 2; }

cmake --build "$build" --target pelmarrow-replay -j"$jobs" >/dev/null
if [ ! -f "$plain/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMARROW_VIDEO=OFF -DBUILD_TESTING=OFF -DPELMARROW_SERVER=OFF >/dev/null
fi
cmake --build "$plain" --target pelmarrow-replay -j"$jobs" >/dev/null

# A data folder holding a ranking of one entry, the replay's own score, with the replay.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$replay" "$work/Rank0.Replay"
score="$(grep -o '"ranked_score":[0-9]*' "${replay%.Replay}.json" | cut -d: -f2)"
{
  printf 'BENCH\r\n %s\r\n' "$score"
  for _ in 2 3 4 5 6 7 8 9; do printf '\r\n 0\r\n'; done
} >"$work/Rank.Dat"
checked="$("$build/pelmarrow-replay" --verify "$work")" || true
[[ "$checked" == "1ST $score ok"* ]] ||
  { echo "checker_start.sh: the ranking made for --verify does not check: $checked" >&2; exit 1; }

# median CHECKER ARGS...: the median wall time of $runs runs, in milliseconds. The clock is
# bash's own, read without starting a program.
median() {
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# row NAME ARGS...: the median of each build and their ratio.
row() {
  local name="$1" with without
  shift
  with="$(median "$build/pelmarrow-replay" "$@")"
  without="$(median "$plain/pelmarrow-replay" "$@")"
  printf '%-22s %9.1f ms %13.1f ms %7.2fx\n' "$name" "$with" "$without" \
    "$(awk -v a="$with" -v b="$without" 'BEGIN { print a / b }')"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs"
printf '%-22s %12s %16s %8s\n' "" "this build" "without video" "ratio"
row "FILE" "$replay"
row "--verify DIR" --verify "$work"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
