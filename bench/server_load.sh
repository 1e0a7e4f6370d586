#!/usr/bin/env bash
# The load a world ranking server takes, by hand: starts a private PostgreSQL cluster in a
# temporary folder (on a Unix socket there, no TCP; as the postgres user when root) and
# pelmarrow-server on a free loopback port, plays games against it with
# pelmarrow_server_load at the game's real pace (a run lasts the three minutes of a game and a
# little more), prints the latencies and the verified submissions a second per server core,
# and stops everything on every path (Ctrl+C too).
#
#   bash bench/server_load.sh [--build DIR] [--cores LIST] [LOAD OPTION]...
#
#   --build DIR    the build folder with the server and the load program (default build/,
#                  configured with -DPELMARROW_BENCH=ON; both are built first)
#   --cores LIST   the cores the server runs on (taskset's list, 2-5 say; default: any)
#   --no-sync      PostgreSQL without fsync and without waiting for its log at each commit,
#                  to see what the disk costs
#   LOAD OPTION    pelmarrow_server_load's: --games N (1000), --stagger GAMES_A_SECOND (0: all
#                  at once), --post-seconds S (2), --workers W (16), --seed N
# Otherwise PostgreSQL keeps its default durability (fsync on), as a real ranking would.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=../scripts/postgres.sh
. "$here/scripts/postgres.sh"

build="$here/build"
cores=""
settings=("max_connections = 200")
load_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --no-sync) settings+=("fsync = off" "synchronous_commit = off"); shift ;;
    *) load_options+=("$1"); shift ;;
  esac
done
say() { printf 'server_load: %s\n' "$*" >&2; }

cmake --build "$build" --target pelmarrow-server pelmarrow_server_load -j"$(nproc)" >/dev/null
server="$(find "$build" -maxdepth 3 -type f -name pelmarrow-server -perm -u+x | head -n 1)"
load="$build/bench/pelmarrow_server_load"
if [ ! -x "$server" ] || [ ! -x "$load" ]; then
  say "no pelmarrow-server or pelmarrow_server_load in $build"
  exit 1
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-load.XXXXXX")"
# As root the cluster runs as the postgres user, who must pass through this folder.
chmod 0711 "$tmp"
server_pid=""
postgres_up=0
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ "$postgres_up" -eq 1 ] && [ -f "$tmp/postgres/postmaster.pid" ]; then
    pelmarrow_pg_stop "$tmp/postgres" || say "PostgreSQL did not stop"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

pelmarrow_pg_init "$tmp/postgres"
postgres_up=1
pelmarrow_pg_start "$tmp/postgres" "$tmp/run" "$tmp/run/postgresql.log" "${settings[@]}"
pelmarrow_pg_ensure_database "$tmp/run" pelmarrow

# A free port on loopback: one that nothing answers on.
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port="$candidate"
    break
  fi
done
[ -n "$port" ] || { say "no free port"; exit 1; }

mkdir -p "$tmp/site"
echo '<!doctype html><title>load</title>' >"$tmp/site/index.html"
pinned=()
[ -z "$cores" ] || pinned=(taskset -c "$cores")
"${pinned[@]}" "$server" --listen "127.0.0.1:$port" --database "$(pelmarrow_pg_conninfo "$tmp/run" pelmarrow)" \
  --site "$tmp/site" >"$tmp/server.log" 2>&1 &
server_pid=$!
for ((tries = 0; ; tries++)); do
  if curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$port/healthz" 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
    say "the server did not start; it said:"
    tail -n 20 "$tmp/server.log" >&2
    exit 1
  fi
  sleep 0.1
done

say "server on 127.0.0.1:$port (pid $server_pid${cores:+, cores $cores}); the games take a little over three minutes"
status=0
"$load" --server "127.0.0.1:$port" --server-pid "$server_pid" "${load_options[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  say "the server's last lines:"
  tail -n 10 "$tmp/server.log" >&2
fi
exit "$status"
