#!/usr/bin/env bash
# What a game played for the world ranking costs its frames, by hand. Starts a world ranking of
# its own in a temporary folder (a PostgreSQL cluster on a Unix socket there, as the postgres
# user when root, and pelmarrow-server on a free loopback port), then measures a live game at
# scale 1 with bench/measure-idle.sh --game-only (cpu%, wake-ups, lateness against the 50 ms
# grid and the period between presents) in each of these cases:
#   local        no server set: the baseline
#   direct       --server at the server itself
#   slow         through bench/slow_proxy.mjs answering every request DELAY ms late: the seed
#                does not come within its 2 s and the game is played locally
#   slow-frames  the same proxy, but the registration and the seed (/api/v1/players and
#                /api/v1/games) answered at once: an online game whose frame posts are slow
# After each case it says, from the server's database, which games the case made and how many
# of their frames the server stored, and what the game printed (a game that turned local says
# why). Everything it starts is stopped on every way out (Ctrl+C too).
#
#   bash bench/measure-online.sh [--seconds 150] [--runs 1] [--cores 0,1,2] [--delay 5000]
#                                [--cases local,direct,slow,slow-frames] [--build build]
#
#   --seconds S   the measured span of each game (at most 170: a game lasts 180 s)
#   --runs N      each case measured N times, with a fresh game each time
#   --cores LIST  the cores of the game (with its Xvfb), of the server (with PostgreSQL) and of
#                 the proxy, in that order
#   --delay MS    how late the proxy answers
#   --cases LIST  the cases to run, in that order
#   --build DIR   the build folder (configured with -DPELMARROW_BENCH=ON -DPELMARROW_SERVER=ON;
#                 the game, the server, the floor and the timing library are built first)
# Needs Xvfb, xdotool, node and PostgreSQL. It is a measurement, by hand: no test runs it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=../scripts/postgres.sh
. "$here/scripts/postgres.sh"

seconds=150
runs=1
cores=0,1,2
delay=5000
cases=local,direct,slow,slow-frames
build="$here/build"
usage() { sed -n '/^#   bash/,/^# Needs/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --seconds) seconds="$2" ;;
    --runs) runs="$2" ;;
    --cores) cores="$2" ;;
    --delay) delay="$2" ;;
    --cases) cases="$2" ;;
    --build) build="$2" ;;
    *) usage ;;
  esac
  shift 2
done
say() { printf 'measure-online: %s\n' "$*" >&2; }
IFS=, read -r -a core <<<"$cores"
[ "${#core[@]}" -eq 3 ] || { say "--cores takes three cores, as 0,1,2"; exit 2; }
[[ "$seconds" =~ ^[0-9]+$ ]] || { say "--seconds takes a whole number"; exit 2; }
[[ "$delay" =~ ^[0-9]+$ ]] || { say "--delay takes a whole number of ms"; exit 2; }
IFS=, read -r -a chosen <<<"$cases"
for c in "${chosen[@]}"; do
  case "$c" in
    local | direct | slow | slow-frames) ;;
    *) say "no case $c (local, direct, slow, slow-frames)"; exit 2 ;;
  esac
done
command -v node >/dev/null || { say "needs node (for bench/slow_proxy.mjs)"; exit 1; }

cmake --build "$build" --target pelmarrow pelmarrow-server pelmarrow_floor pelmarrow_present_times -j4 >/dev/null
server="$(find "$build" -maxdepth 3 -type f -name pelmarrow-server -perm -u+x | head -n 1)"
[ -x "$server" ] || { say "no pelmarrow-server in $build (configure it with -DPELMARROW_SERVER=ON)"; exit 1; }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-online.XXXXXX")"
# As root the cluster runs as the postgres user, who must pass through this folder.
chmod 0711 "$tmp"
server_pid=""
proxy_pid=""
measuring=""   # measure-idle.sh, while it runs
postgres_up=0
stop() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$measuring"
  stop "$proxy_pid"
  stop "$server_pid"
  if [ "$postgres_up" -eq 1 ] && [ -f "$tmp/postgres/postmaster.pid" ]; then
    pelmarrow_pg_stop "$tmp/postgres" || say "PostgreSQL did not stop"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The cluster on the server's core: what this subshell starts keeps its core.
(
  taskset -cp "${core[1]}" "$BASHPID" >/dev/null
  pelmarrow_pg_init "$tmp/postgres"
)
postgres_up=1
(
  taskset -cp "${core[1]}" "$BASHPID" >/dev/null
  pelmarrow_pg_start "$tmp/postgres" "$tmp/run" "$tmp/run/postgresql.log"
  pelmarrow_pg_ensure_database "$tmp/run" pelmarrow
)
conninfo="$(pelmarrow_pg_conninfo "$tmp/run" pelmarrow)"
sql() { pelmarrow_pg_as_owner psql "$conninfo" -X -A -t -F ' ' -c "$1"; }

# A free port on loopback: one that nothing answers on.
free_port() {
  local candidate
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  say "no free port"
  return 1
}
# up URL PID WHAT: waits until URL answers, or says that WHAT did not start.
up() {
  for ((tries = 0; ; tries++)); do
    if curl -sS -o /dev/null --max-time 10 "$1" 2>/dev/null; then return 0; fi
    if ! kill -0 "$2" 2>/dev/null || [ "$tries" -ge 300 ]; then
      say "$3 did not start"
      return 1
    fi
    sleep 0.1
  done
}

port="$(free_port)"
mkdir -p "$tmp/site"
echo '<!doctype html><title>measure</title>' >"$tmp/site/index.html"
taskset -c "${core[1]}" "$server" --listen "127.0.0.1:$port" --database "$conninfo" --site "$tmp/site" \
  >"$tmp/server.log" 2>&1 &
server_pid=$!
up "http://127.0.0.1:$port/healthz" "$server_pid" "the server" || { tail -n 20 "$tmp/server.log" >&2; exit 1; }

echo "server on 127.0.0.1:$port; game on core ${core[0]}, server on ${core[1]}, proxy on ${core[2]};" \
  "${seconds} s a game, $runs run(s) a case; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
last_game="$(sql 'SELECT coalesce(max(id), 0) FROM games')"
for c in "${chosen[@]}"; do
  options=(--scale 1)
  prompt=""
  case "$c" in
    local) echo "== local: no server set" ;;
    direct)
      echo "== direct: the server on 127.0.0.1:$port"
      options+=(--server "http://127.0.0.1:$port")
      ;;
    slow | slow-frames)
      [ "$c" = slow ] || prompt=/api/v1/players,/api/v1/games
      proxy_port="$(free_port)"
      taskset -c "${core[2]}" node "$here/bench/slow_proxy.mjs" "$proxy_port" "http://127.0.0.1:$port" "$delay" $prompt \
        >"$tmp/proxy.log" 2>&1 &
      proxy_pid=$!
      up "http://127.0.0.1:$proxy_port/healthz" "$proxy_pid" "the proxy" || { cat "$tmp/proxy.log" >&2; exit 1; }
      if [ "$c" = slow ]; then
        echo "== slow: every answer $delay ms late (the seed cannot come within 2 s: a local game)"
      else
        echo "== slow-frames: the seed at once, every other answer $delay ms late"
      fi
      options+=(--server "http://127.0.0.1:$proxy_port")
      ;;
  esac
  # In the background, so that a signal to this script ends the measure at once (it stops
  # its own Xvfb and game).
  bash "$here/bench/measure-idle.sh" --game-only --cores "${core[0]}" --seconds "$seconds" --runs "$runs" \
    --game "$build/pelmarrow" --build "$build" -- "${options[@]}" &
  measuring=$!
  wait "$measuring"
  measuring=""
  if [ -n "$proxy_pid" ]; then
    stop "$proxy_pid"
    proxy_pid=""
  fi
  # The games this case made, with the frames the server took of each, beside those played
  # (20 a second, from the 2 s before the measured span to its end). An online game whose posts
  # get no answer in time turns local on its own and posts no more, silently until its end.
  made="$(sql "SELECT id, length(frames), state FROM games WHERE id > $last_game ORDER BY id")"
  if [ -z "$made" ]; then
    echo "  server: no game was made"
  else
    while read -r id frames state; do
      echo "  server: game $id, $frames frames stored of about $(((seconds + 2) * 20)) played, $state"
      last_game="$id"
    done <<<"$made"
  fi
  echo "  server: top list: $(curl -sS --max-time 10 "http://127.0.0.1:$port/api/v1/top?period=all&limit=10")"
done
