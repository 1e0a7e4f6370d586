#!/usr/bin/env bash
# The videos of the golden replays, whole games at the default scale: for each replay and
# container, the file's size, the wall time of pelmarrow-replay --video, and the PSNR of its
# pictures against the frames the game draws (all of them together, and the worst one), by
# pelmarrow_video_psnr. Builds what it runs first, in BUILD_DIR (configured with
# -DPELMARROW_BENCH=ON).
#   bash bench/measure-video.sh [--cores LIST] [--max-size MB] [BUILD_DIR]
# --cores runs the encoding and the measure on those cores (taskset; default: all of them);
# --max-size is handed to every video.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="0-$(($(nproc) - 1))"
max=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --max-size) max=(--max-size "$2"); shift 2 ;;
    -*) echo "usage: measure-video.sh [--cores LIST] [--max-size MB] [BUILD_DIR]" >&2; exit 2 ;;
    *) break ;;
  esac
done
build="${1:-$here/build}"
cmake --build "$build" --target pelmarrow-replay pelmarrow-video pelmarrow_video_psnr sounds -j4 >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores $cores"
printf '%-18s %-5s %10s %8s %9s %9s\n' replay video MB seconds "PSNR dB" "worst dB"
for replay in "$here"/tests/golden/*.Replay; do
  name="$(basename "$replay" .Replay)"
  for ending in mp4 webm; do
    video="$out/$name.$ending"
    if ! /usr/bin/time -f '%e' -o "$out/time" taskset -c "$cores" \
        "$build/pelmarrow-replay" --video "$video" "${max[@]}" "$replay" 2>"$out/error"; then
      printf '%-18s %-5s %s\n' "$name" "$ending" "no video: $(grep -v '^Command exited' "$out/error" | head -1)"
      continue
    fi
    psnr="$(taskset -c "$cores" "$build/bench/pelmarrow_video_psnr" "$replay" "$video")"
    printf '%-18s %-5s %10.2f %8s %9s %9s\n' "$name" "$ending" \
      "$(awk -v b="$(stat -c %s "$video")" 'BEGIN { print b / 1e6 }')" "$(tail -1 "$out/time")" \
      "$(awk '{ print $2 }' <<<"$psnr")" "$(awk '{ print $5 }' <<<"$psnr")"
    rm -f "$video"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
