#!/usr/bin/env bash
# Measures the processor time a live game takes in a real window under a private Xvfb: the
# game's user and system time over SECONDS of play, as a share of one core.
#   bash scripts/measure-cpu.sh [SECONDS] [GAME OPTION]...     e.g. 60 --scale 3
# Uses build/pelmarrow (the test command builds it). The game runs with the dummy sound
# driver and a data folder of its own; Z is held at the title to start a game.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
[ $# -gt 0 ] && shift
game="${PELMARROW_GAME:-$here/build/pelmarrow}"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "${gamepid:-}" ] && kill "$gamepid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1600x1200x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" "$game" --data-dir "$work/data" "$@" &
gamepid=$!
sleep 1.5
xdotool keydown z; sleep 0.15; xdotool keyup z
sleep 2
ticks=$(getconf CLK_TCK)
read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$gamepid/stat")
t0=$(date +%s.%N)
sleep "$seconds"
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$gamepid/stat")
t1=$(date +%s.%N)
awk -v u=$((u1 - u0)) -v s=$((s1 - s0)) -v hz="$ticks" -v t0="$t0" -v t1="$t1" 'BEGIN {
  printf "%.2f%% of one core over %.1f s (user %.2f s, system %.2f s)\n", 100 * (u + s) / hz / (t1 - t0), t1 - t0, u / hz, s / hz }'
