#!/usr/bin/env bash
# Runs the world ranking as a cluster on this machine, to try it: a PostgreSQL primary and a
# streaming standby that every commit waits for, two server nodes on the one connection string
# that finds the primary, and nginx in front of them all on 127.0.0.1:PORT (the API, /healthz,
# /top and the browser build); prints the address, and stops everything on Ctrl+C or SIGTERM.
#
#   bash scripts/cluster.sh [--port N]      (nginx on 127.0.0.1:N, 8080 by default; the nodes
#                                            on N+1 and N+2)
#
# Everything lives in a new folder under /tmp, removed at the stop: nothing is kept from one run
# to the next. The server and the browser build are built as scripts/server.sh builds them
# (PELMARROW_SERVER_PROGRAM and PELMARROW_SERVER_SITE take ones built elsewhere, as there), and
# the Debian packages come in the same way. nginx's configuration is made from
# scripts/cluster/nginx.conf.in; PELMARROW_CLUSTER_RATE sets the requests a second each client
# address may make (20 by default; three times as many at once, and as many connections open),
# which a load test from loopback, one address for all its players, raises.
#
# To see a failover, kill the primary and promote the standby by hand (the script prints the
# commands): the nodes find the new primary by themselves.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
# shellcheck source-path=SCRIPTDIR source=postgres.sh
. "$here/scripts/postgres.sh"
# shellcheck source-path=SCRIPTDIR source=server-program.sh
. "$here/scripts/server-program.sh"

say() { printf 'cluster.sh: %s\n' "$*" >&2; }
usage() { say "usage: bash scripts/cluster.sh [--port N]"; }

port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --port)
      [ $# -ge 2 ] || { usage; exit 2; }
      port="$2"
      shift 2
      ;;
    --port=*)
      port="${1#--port=}"
      shift
      ;;
    --help)
      sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
      exit 0
      ;;
    *)
      say "unexpected argument $1"
      usage
      exit 2
      ;;
  esac
done
if [[ ! "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65533 ]; then
  say "--port takes a number from 1 to 65533 (the nodes take the two after it), not $port"
  exit 2
fi
rate="${PELMARROW_CLUSTER_RATE:-20}"
if [[ ! "$rate" =~ ^[1-9][0-9]*$ ]]; then
  say "PELMARROW_CLUSTER_RATE is a number of requests a second, not $rate"
  exit 2
fi

pelmarrow_server_program "$here" || { say "no server program at $server"; exit 1; }
if [ -z "$site" ]; then
  pelmarrow_result_of site "$here/scripts/build-web.sh" >/dev/null
fi
[ -f "$site/index.html" ] || { say "no browser build in $site (no index.html)"; exit 1; }
nginx="$(command -v nginx || true)"
[ -n "$nginx" ] || nginx=/usr/sbin/nginx
[ -x "$nginx" ] || { say "no nginx (Debian's package nginx)"; exit 1; }
bin="$(pelmarrow_pg_bin)"

# Under /tmp: the sockets' paths stay short. As root the cluster runs as the postgres user and
# nginx's workers as an unprivileged one, who must pass through it.
run="$(mktemp -d /tmp/pelmarrow-cluster.XXXXXX)"
chmod 0755 "$run"
primary="$run/primary"
standby="$run/standby"

node_pids=()
nginx_pid=""
started=()
# shellcheck disable=SC2317 # run by the EXIT trap
stop_all() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  local pid
  for pid in "${node_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${node_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The standby first: a primary stopping waits for the standbys it streams to.
  local data
  for data in "${started[@]}"; do
    if [ -f "$data/postmaster.pid" ]; then
      pelmarrow_pg_stop "$data" || say "PostgreSQL in $data did not stop"
    fi
  done
  rm -rf "$run"
}
trap stop_all EXIT
# Ctrl+C and SIGTERM are the way to stop it: a clean stop, status 0.
trap 'exit 0' INT TERM

say "starting the primary and its standby in $run"
pelmarrow_pg_init "$primary"
started=("$primary")
pelmarrow_pg_start "$primary" "$run/primary-run" "$run/primary.log"
pelmarrow_pg_ensure_database "$run/primary-run" pelmarrow
# The standby is the primary's copy, with what makes it stream from the primary (-R).
pelmarrow_pg_folder "$standby"
if ! pelmarrow_pg_as_owner "$bin/pg_basebackup" -D "$standby" -h "$run/primary-run" -U pelmarrow -R -X stream \
  -c fast >"$run/basebackup.log" 2>&1; then
  say "pg_basebackup failed:"
  tail -n 20 "$run/basebackup.log" >&2
  exit 1
fi
started=("$standby" "$primary")
pelmarrow_pg_start "$standby" "$run/standby-run" "$run/standby.log"
# Only now that the standby is there may a commit wait for it, and only on the primary: a
# standby promoted then commits alone.
psql_primary() { "$bin/psql" -X -q -h "$run/primary-run" -U pelmarrow -d postgres -tA "$@"; }
psql_primary -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
for ((tries = 0; ; tries++)); do
  [ "$(psql_primary -c "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")" = 1 ] && break
  if [ "$tries" -ge 300 ]; then
    say "the standby does not stream from the primary within 30 s; its log $run/standby.log says:"
    tail -n 20 "$run/standby.log" >&2
    exit 1
  fi
  sleep 0.1
done

# The nodes know both hosts and take the one that takes writes; nginx, on loopback, names each
# request's client to them.
database="host=$(pelmarrow_pg_quote "$run/primary-run,$run/standby-run") user=pelmarrow dbname=pelmarrow"
database+=" target_session_attrs=read-write"
nodes=("127.0.0.1:$((port + 1))" "127.0.0.1:$((port + 2))")
for node in "${nodes[@]}"; do
  "$server" --listen "$node" --database "$database" --proxy 127.0.0.1 --site "$site" >"$run/node-${node##*:}.log" 2>&1 &
  node_pids+=($!)
done

# Up once it answers 200 within 30 s (a process that ends before that failed).
wait_up() {
  local address="$1" pid="$2" log="$3"
  for ((tries = 0; tries < 300; tries++)); do
    curl -fsS -o /dev/null --max-time 2 "http://$address/healthz" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  say "nothing answers on $address; its log $log says:"
  tail -n 20 "$log" >&2
  return 1
}
for i in "${!nodes[@]}"; do
  wait_up "${nodes[$i]}" "${node_pids[$i]}" "$run/node-${nodes[$i]##*:}.log" || exit 1
done

mkdir -p "$run/nginx"
template="$(<"$here/scripts/cluster/nginx.conf.in")"
upstreams=""
for node in "${nodes[@]}"; do
  upstreams+="server $node max_fails=1 fail_timeout=10s;"$'\n    '
done
config="${template//@PREFIX@/"$run/nginx"}"
config="${config//@LISTEN@/"127.0.0.1:$port"}"
config="${config//@UPSTREAMS@/"$upstreams"}"
config="${config//@RATE@/"$rate"}"
config="${config//@BURST@/"$((rate * 3))"}"
# nginx takes at most 65535 connections an address.
config="${config//@CONNECTIONS@/"$((rate < 65535 ? rate : 65535))"}"
printf '%s\n' "$config" >"$run/nginx/nginx.conf"
"$nginx" -p "$run/nginx" -e "$run/nginx/error.log" -c "$run/nginx/nginx.conf" -g 'daemon off;' \
  >"$run/nginx/output.log" 2>&1 &
nginx_pid=$!
if ! wait_up "127.0.0.1:$port" "$nginx_pid" "$run/nginx/error.log"; then
  cat "$run/nginx/output.log" >&2
  exit 1
fi

say "the world ranking is at http://127.0.0.1:$port/ (the top: http://127.0.0.1:$port/top), through" \
  "nginx to the nodes ${nodes[*]}; Ctrl+C stops it all"
as_owner=""
[ "$(id -u)" -ne 0 ] || as_owner="cd / && runuser -u postgres -- "
say "to lose the primary and promote the standby: ($as_owner$bin/pg_ctl -D $primary -m immediate stop) &&" \
  "($as_owner$bin/pg_ctl -D $standby promote)"

# Runs until stopped; a node lost is nginx's to pass over, nginx lost ends the run.
status=0
wait "$nginx_pid" || status=$?
nginx_pid=""
say "nginx ended (status $status)"
exit "$status"
