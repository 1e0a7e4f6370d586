#!/usr/bin/env bash
# scripts/server.sh from start to stop, twice on one data folder: it makes its PostgreSQL
# cluster on the first run and takes the same one again on the second, starts the server on
# the address given after the command, and a SIGTERM stops the server and PostgreSQL both, with
# status 0. The server program is the build's (PELMARROW_SERVER_PROGRAM) and the site a small
# page (PELMARROW_SERVER_SITE), so that the test builds nothing.
#
#   bash server_script_test.sh SERVER_PROGRAM
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$1"
# shellcheck source-path=SCRIPTDIR source=../../scripts/postgres.sh
. "$here/scripts/postgres.sh"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-server-script.XXXXXX")" || exit 1
script_pid=""
cleanup() {
  if [ -n "$script_pid" ]; then
    kill -TERM "$script_pid" 2>/dev/null || true
    wait "$script_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$tmp/script.log" ] && sed 's/^/  script: /' "$tmp/script.log"
  exit 1
}

# As root the cluster runs as the postgres user, who must pass through the data folder's
# parents: the temporary folder is opened for passing (not for reading).
chmod 0711 "$tmp"
home="$tmp/home"
mkdir -p "$tmp/site"
echo '<!doctype html><title>site</title>' >"$tmp/site/index.html"

# A free port on loopback: one that nothing answers on, drawn below the ports the system hands
# out itself (32768 and up), which the tests running beside this one take.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$here/tests/scripts/processes.sh"

# One run: starts the script, waits for the server's health to answer 200, stops the script
# with SIGTERM and checks that it ended with status 0 and left nothing running.
run_once() {
  local port status server_pids postgres_pid
  port="$(free_port)" || fail "no free port"
  PELMARROW_SERVER_HOME="$home" PELMARROW_SERVER_SITE="$tmp/site" PELMARROW_SERVER_PROGRAM="$program" \
    bash "$here/scripts/server.sh" --listen "127.0.0.1:$port" >"$tmp/script.log" 2>&1 &
  script_pid=$!
  local up=0
  for _ in $(seq 1 600); do
    if curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$port/healthz" 2>/dev/null; then
      up=1
      break
    fi
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$up" -eq 1 ] || fail "the server never answered /healthz with 200 on port $port"
  grep -q "http://127.0.0.1:$port/" "$tmp/script.log" || fail "the script did not print the address"

  server_pids="$(children_of "$script_pid")"
  [ -n "$server_pids" ] || fail "the script has no server process"
  postgres_pid="$(head -n 1 "$home/postgres/postmaster.pid")"
  kill -0 "$postgres_pid" 2>/dev/null || fail "PostgreSQL is not running while the server is"
  [ -S "$home/run/.s.PGSQL.5432" ] || fail "PostgreSQL's socket is not in the data folder"

  kill -TERM "$script_pid"
  status=0
  wait "$script_pid" || status=$?
  script_pid=""
  [ "$status" -eq 0 ] || fail "server.sh ended with status $status after SIGTERM"
  local pid
  for pid in $server_pids $postgres_pid; do
    gone "$pid" || fail "process $pid still runs after the script ended"
  done
  [ ! -f "$home/postgres/postmaster.pid" ] || fail "PostgreSQL was not stopped cleanly"
}

# The cluster's identity, which initdb draws anew for every cluster.
cluster_id() {
  local bin
  bin="$(pelmarrow_pg_bin)" || return 1
  "$bin/pg_controldata" "$home/postgres" | sed -n 's/^Database system identifier: *//p'
}

run_once
grep -q "making the database cluster" "$tmp/script.log" || fail "the first run made no cluster"
first="$(cluster_id)"
[ -n "$first" ] || fail "no cluster in $home/postgres"
run_once
! grep -q "making the database cluster" "$tmp/script.log" || fail "the second run made a new cluster"
[ "$(cluster_id)" = "$first" ] || fail "the second run replaced the cluster"
echo "server.sh: made its cluster, used it again, and stopped the server and PostgreSQL on SIGTERM"
