#!/usr/bin/env bash
# What the game costs the machine, beside the least a window like its own can cost. In one run,
# side by side, each on a core of its own with an Xvfb of its own (pinned to the same core):
#   floor  build/bench/pelmarrow_floor: the whole 431 x 363 picture drawn and presented every
#          50 ms, one absolute-deadline sleep a frame
#   game   a live game at scale 1 (Z held at the title starts it; measured from 2 s after)
#   title  the game left alone at its title menu
# For each, over the same SECONDS:
#   cpu%      user + system time of the whole process, as a share of one core
#   X%        the same for its X server (the cost of what it presents)
#   wakes/s   context switches (voluntary + involuntary) of the main thread, a second
#   all/s     the same summed over all its threads (sound, input and other helper threads)
#   frames/s  pictures presented (calls of SDL_UpdateWindowSurface and ...Rects), a second
#   late      how late the presents come against a 50 ms grid, mean and 99th percentile in
#             ms: each present is given its slot on the grid (the slots counted from the gaps
#             between presents, so a skipped frame shifts nothing), and the grid's phase is
#             that of the earliest present (none can come before its frame is due), so the
#             earliest counts 0. A program that presents nothing shows "-".
#   period    the time between one present and the next in ms: mean, 99th percentile and the
#             longest (a frame's period is 50 ms; a skipped frame shows as a 100 ms one)
# Reading it: the floor is what a window like the game's cannot do without, so the game's and
# the title's cpu% and wakes/s are best read as multiples of the floor's, measured in the same
# run (the machine's load moves them all alike). Only presents within the span count, so the
# game's title before it is left out of its lateness.
# The presents are timed by build/bench/libpelmarrow_present_times.so, loaded with
# LD_PRELOAD; the game itself is not changed, so any build of it can be measured.
# A game lasts 180 s: 2 s + SECONDS must stay within it. With --runs N the whole run is made N
# times, each with fresh servers and programs, and the spread (lowest-highest) is printed.
#   bash bench/measure-idle.sh [--seconds 60] [--cores 0,1,2] [--game build/pelmarrow]
#                              [--build build] [--runs 1] [--game-only] [-- GAME OPTION...]
# --game-only: the live game alone, without the floor and the title (--cores then takes its one
# core); what the game printed is shown after each run. --cores: the cores of the floor, the
# game and the title, in that order; --game: the game
# program to measure (an old and a new build can be compared); --build: the build folder with
# the floor program and the timing library (built with -DPELMARROW_BENCH=ON); after --, the
# options the game and the title are started with instead of --scale 1 (as -- --scale 3).
# Needs Xvfb and xdotool. It is a measurement, by hand: no test runs it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=60
cores=0,1,2
game="$here/build/pelmarrow"
build="$here/build"
runs=1
game_only=0
options=(--scale 1)
usage() { sed -n '/^#   bash/,/^# --cores/p' "$0" | sed '$d; s/^# //' >&2; exit 2; }
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    shift
    options=("$@")
    break
  fi
  if [ "$1" = --game-only ]; then
    game_only=1
    shift
    continue
  fi
  [ $# -ge 2 ] || usage
  case "$1" in
    --seconds) seconds="$2" ;;
    --cores) cores="$2" ;;
    --game) game="$2" ;;
    --build) build="$2" ;;
    --runs) runs="$2" ;;
    *) usage ;;
  esac
  shift 2
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "measure-idle: --runs takes a whole number from 1" >&2; exit 2; }
IFS=, read -r -a core <<<"$cores"
# The programs of a run, by their index in names (0 floor, 1 game, 2 title).
if [ "$game_only" -eq 1 ]; then
  [ "${#core[@]}" -eq 1 ] || { echo "measure-idle: with --game-only, --cores takes the game's one core" >&2; exit 2; }
  core=(- "${core[0]}" -)
  which=(1)
else
  [ "${#core[@]}" -eq 3 ] || { echo "measure-idle: --cores takes three cores, as 0,1,2" >&2; exit 2; }
  which=(0 1 2)
fi
awk -v s="$seconds" 'BEGIN { exit !(s > 0 && s <= 170) }' ||
  { echo "measure-idle: --seconds must be above 0 and at most 170 (a game lasts 180 s)" >&2; exit 2; }
floor="$build/bench/pelmarrow_floor"
timer="$build/bench/libpelmarrow_present_times.so"
for f in "$game" "$timer"; do
  [ -e "$f" ] || { echo "measure-idle: $f is missing (build with -DPELMARROW_BENCH=ON)" >&2; exit 1; }
done
game="$(cd "$(dirname "$game")" && pwd)/$(basename "$game")"
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "measure-idle: needs Xvfb and xdotool" >&2
  exit 1
fi

names=(floor game title)
[ "$game_only" -eq 1 ] || [ -e "$floor" ] ||
  { echo "measure-idle: $floor is missing (build with -DPELMARROW_BENCH=ON)" >&2; exit 1; }
work="$(mktemp -d)"
servers=()   # the X servers' process ids, of the current run
programs=()  # the programs' process ids, of the current run

# Ends a process and waits for it: asked first (SDL turns SIGTERM into a close, and the game
# and the floor then exit, so the timing library writes its file), killed if it lingers.
stop() {
  local pid="$1"
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
stop_all() {
  local pid
  for pid in "${programs[@]}"; do stop "$pid"; done
  for pid in "${servers[@]}"; do stop "$pid"; done
  programs=()
  servers=()
}
waiting=""   # the sleep over the measured span, while it runs
cleanup() {
  [ -n "$waiting" ] && kill "$waiting" 2>/dev/null
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# cputicks PID: user + system clock ticks of the whole process (after the name, which may
# hold spaces).
cputicks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# switches STATUS...: voluntary + involuntary context switches in the given status files.
switches() { cat "$@" 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }
# sample I: one line of counters for program I and its server.
sample() {
  local pid="${programs[$1]}"
  echo "$(cputicks "$pid") $(cputicks "${servers[$1]}") $(switches "/proc/$pid/task/$pid/status")" \
    "$(switches /proc/"$pid"/task/*/status)"
}

# alive: stops the script, with what a program said, when one has ended before its time.
alive() {
  local i
  for i in "${which[@]}"; do
    kill -0 "${programs[$i]}" 2>/dev/null && continue
    echo "measure-idle: the ${names[$i]} program ended early:" >&2
    cat "$work/run/${names[$i]}/log" >&2
    exit 1
  done
}

# lateness FILE FROM TO: presents a second, the mean and 99th percentile of their lateness in
# ms, and the mean, 99th percentile and longest period between them in ms, of the presents in
# FILE between the wall clock times FROM and TO.
lateness() {
  awk -v from="$2" -v to="$3" '
    $1 >= from && $1 <= to {
      if (n > 0) { gap = int(($1 - last) / 0.05 + 0.5); k += gap < 1 ? 1 : gap }
      else first = $1
      off = ($1 - first) - 0.05 * k
      if (n == 0 || off < least) least = off
      offs[n++] = off; last = $1
    }
    END { for (i = 0; i < n; ++i) printf "%.6f\n", (offs[i] - least) * 1000 }' "$1" | sort -g |
    awk -v span="$(awk -v a="$2" -v b="$3" 'BEGIN { print b - a }')" '
      { v[++n] = $1; sum += $1 }
      END {
        if (n < 2) { printf "%.1f - -\n", n / span; exit }
        p = int(n * 0.99); if (p < n * 0.99) ++p
        printf "%.1f %.2f %.2f\n", n / span, sum / n, v[p] }' | tr '\n' ' '
  awk -v from="$2" -v to="$3" '
    $1 >= from && $1 <= to { if (n++ > 0) printf "%.6f\n", ($1 - last) * 1000; last = $1 }' "$1" | sort -g |
    awk '
      { v[++n] = $1; sum += $1 }
      END {
        if (n < 1) { print "- - -"; exit }
        p = int(n * 0.99); if (p < n * 0.99) ++p
        printf "%.2f %.2f %.2f\n", sum / n, v[p], v[n] }'
}

# measure RUN: one side-by-side run; prints its table and adds its rows to $work/rows.
measure() {
  local run="$1" i d
  mkdir -p "$work/run"
  for i in "${which[@]}"; do
    d="$work/run/${names[$i]}"
    mkdir -p "$d/home" "$d/data" "$d/config" "$d/cache"
    taskset -c "${core[$i]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$d/display" >/dev/null 2>&1 &
    servers[i]=$!
  done
  for i in "${which[@]}"; do
    d="$work/run/${names[$i]}"
    for _ in $(seq 100); do [ -s "$d/display" ] && break; sleep 0.1; done
    [ -s "$d/display" ] || { echo "measure-idle: Xvfb did not start" >&2; exit 1; }
  done
  for i in "${which[@]}"; do
    d="$work/run/${names[$i]}"
    local cmd=("$game" "${options[@]}" --data-dir "$d/data")
    [ "$i" -eq 0 ] && cmd=("$floor")
    DISPLAY=":$(cat "$d/display")" HOME="$d/home" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" \
      XDG_CACHE_HOME="$d/cache" SDL_AUDIODRIVER=dummy LD_PRELOAD="$timer" PELMARROW_PRESENT_TIMES="$d/times" \
      taskset -c "${core[$i]}" "${cmd[@]}" >"$d/log" 2>&1 &
    programs[i]=$!
  done
  sleep 1.5
  DISPLAY=":$(cat "$work/run/game/display")" xdotool keydown z
  sleep 0.15
  DISPLAY=":$(cat "$work/run/game/display")" xdotool keyup z
  sleep 2
  local before=() after=() t0 t1
  alive
  for i in "${which[@]}"; do before[i]="$(sample "$i")"; done
  t0="$(date +%s.%N)"
  # In the background, so that an interruption ends the run at once.
  sleep "$seconds" &
  waiting=$!
  wait "$waiting"
  waiting=""
  alive
  for i in "${which[@]}"; do after[i]="$(sample "$i")"; done
  t1="$(date +%s.%N)"
  stop_all
  printf 'run %d: %.1f s\n' "$run" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
  printf '  %-6s %4s %6s %6s %8s %8s %8s %9s %8s %11s %10s %10s\n' program core 'cpu%' 'X%' 'wakes/s' 'all/s' \
    'frames/s' 'late mean' 'late p99' 'period mean' 'period p99' 'period max'
  for i in "${which[@]}"; do
    d="$work/run/${names[$i]}"
    [ -s "$d/times" ] || : >"$d/times"
    local row
    row="$(awk -v b="${before[$i]}" -v a="${after[$i]}" -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" 'BEGIN {
      split(b, x, " "); split(a, y, " "); span = t1 - t0
      printf "%.2f %.2f %.1f %.1f", 100 * (y[1] - x[1]) / hz / span, 100 * (y[2] - x[2]) / hz / span,
        (y[3] - x[3]) / span, (y[4] - x[4]) / span }') $(lateness "$d/times" "$t0" "$t1")"
    echo "${names[$i]} $row" >>"$work/rows"
    # shellcheck disable=SC2086
    printf '  %-6s %4s %6s %6s %8s %8s %8s %9s %8s %11s %10s %10s\n' "${names[$i]}" "${core[$i]}" $row
  done
  if [ "$game_only" -eq 1 ]; then
    # What the game said of its run (an online game that turned local says why).
    grep '^pelmarrow:' "$work/run/game/log" | sed 's/^/  game said: /' || true
    rm -rf "$work/run"
    return
  fi
  # The game's and the title's cpu% and wakes/s as multiples of the floor's in this run.
  tail -n 3 "$work/rows" | awk '{ cpu[$1] = $2; wakes[$1] = $4 }
    END {
      for (i = 1; i <= 2; ++i) {
        name = i == 1 ? "game" : "title"
        printf "%s/floor %.2f %.2f\n", name, (cpu["floor"] > 0 ? cpu[name] / cpu["floor"] : 0),
          (wakes["floor"] > 0 ? wakes[name] / wakes["floor"] : 0) } }' >"$work/ratios"
  awk '{ printf "  %s: %sx the cpu%%, %sx the wake-ups\n", $1, $2, $3 }' "$work/ratios"
  cat "$work/ratios" >>"$work/rows"
  rm -rf "$work/run" "$work/ratios"
}

echo "game: $game ${options[*]}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do measure "$run"; done
if [ "$runs" -gt 1 ]; then
  echo "spread over $runs runs (lowest-highest):"
  printf '  %-6s %11s %11s %11s %11s %11s %11s %11s %11s %11s %11s\n' program 'cpu%' 'X%' 'wakes/s' 'all/s' \
    'frames/s' 'late mean' 'late p99' 'period mean' 'period p99' 'period max'
  listed=("${names[@]}" game/floor title/floor)
  [ "$game_only" -eq 0 ] || listed=(game)
  for name in "${listed[@]}"; do
    awk -v name="$name" '$1 == name {
        for (c = 2; c <= NF; ++c) {
          if ($c == "-") continue
          if (!(c in lo) || $c + 0 < lo[c]) lo[c] = $c + 0
          if (!(c in hi) || $c + 0 > hi[c]) hi[c] = $c + 0
        }
        cols = NF
      }
      END {
        if (name ~ /\/floor$/) { printf "  %s: %s-%sx the cpu%%, %s-%sx the wake-ups\n", name, lo[2], hi[2], lo[3], hi[3]; exit }
        printf "  %-6s", name
        for (c = 2; c <= cols; ++c) printf " %11s", (c in lo) ? lo[c] "-" hi[c] : "-"
        printf "\n" }' "$work/rows"
  done
fi
