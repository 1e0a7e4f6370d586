#!/usr/bin/env bash
# Runs a world ranking on this machine: builds the server (build-server/) and the browser build
# it serves (scripts/build-web.sh), starts a PostgreSQL cluster of its own on a Unix socket and
# the server on 127.0.0.1:8080, prints the address, and stops both on Ctrl+C or SIGTERM.
#
#   bash scripts/server.sh [SERVER OPTION]...     (the server's options: --help lists them;
#                                                  --listen 127.0.0.1:9000, for one)
#
# The data folder is $PELMARROW_SERVER_HOME, else ~/.local/share/pelmarrow-server (or
# $XDG_DATA_HOME/pelmarrow-server); run as root, /var/lib/pelmarrow-server, since the cluster
# then runs as the `postgres` user, who cannot enter root's home. In it: postgres/, the
# cluster (made on the first run, used again by the next), and run/, its socket and its log.
# Run as root on a fresh Debian 12 machine it installs the Debian packages it needs first;
# otherwise it prints the command.
#
# Environment, to use what was built elsewhere (the script's own test does):
#   PELMARROW_SERVER_SITE=DIR       serve the browser build in DIR instead of building it
#   PELMARROW_SERVER_PROGRAM=FILE   run the server program FILE instead of building it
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

say() { printf 'server.sh: %s\n' "$*" >&2; }

pelmarrow_server_program "$here" || { say "no server program at $server"; exit 1; }

# Asked for its usage or its version, the server answers without a database.
listen="127.0.0.1:8080"
take_listen=0
for arg in "$@"; do
  if [ "$take_listen" -eq 1 ]; then
    listen="$arg"
    take_listen=0
    continue
  fi
  case "$arg" in
    --help | --version) exec "$server" "$@" ;;
    --listen) take_listen=1 ;;
    --listen=*) listen="${arg#--listen=}" ;;
  esac
done

if [ -z "$site" ]; then
  pelmarrow_result_of site "$here/scripts/build-web.sh" >/dev/null
fi
[ -f "$site/index.html" ] || { say "no browser build in $site (no index.html)"; exit 1; }

if [ -n "${PELMARROW_SERVER_HOME:-}" ]; then
  home="$PELMARROW_SERVER_HOME"
elif [ "$(id -u)" -eq 0 ]; then
  home="/var/lib/pelmarrow-server"
else
  home="${XDG_DATA_HOME:-$HOME/.local/share}/pelmarrow-server"
fi
mkdir -p "$home"
home="$(cd "$home" && pwd)"
# As root the cluster's folders inside belong to the postgres user, who must pass through.
if [ "$(id -u)" -eq 0 ]; then chmod o+x "$home"; fi
data="$home/postgres"
socket="$home/run"

server_pid=""
postgres_up=0
stop_all() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  if [ "$postgres_up" -eq 1 ] && [ -f "$data/postmaster.pid" ]; then
    say "stopping PostgreSQL"
    pelmarrow_pg_stop "$data" || say "PostgreSQL did not stop; see $socket/postgresql.log"
    postgres_up=0
  fi
}
trap stop_all EXIT
# Ctrl+C and SIGTERM are the way to stop it: a clean stop, status 0.
trap 'exit 0' INT TERM

if [ ! -d "$data" ]; then
  say "making the database cluster in $data"
  pelmarrow_pg_init "$data"
fi
# A cluster still running here belongs to another run of this script, or to one that was
# killed: it is not ours to stop.
if pelmarrow_pg_as_owner "$(pelmarrow_pg_bin)/pg_ctl" -D "$data" status >/dev/null 2>&1; then
  say "PostgreSQL already runs on $data: another server.sh uses this data folder, or one was" \
    "killed (then stop it: pg_ctl -D $data stop)"
  exit 1
fi
postgres_up=1
pelmarrow_pg_start "$data" "$socket" "$socket/postgresql.log"
pelmarrow_pg_ensure_database "$socket" pelmarrow

"$server" --database "$(pelmarrow_pg_conninfo "$socket" pelmarrow)" --site "$site" "$@" &
server_pid=$!

# Up once it answers that its database does; a server that ends before that failed to start.
for ((tries = 0; ; tries++)); do
  if curl -fsS -o /dev/null --max-time 2 "http://$listen/healthz" 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
    status=0
    if kill -0 "$server_pid" 2>/dev/null; then
      say "the server did not answer on $listen within 30 s"
      status=1
    else
      wait "$server_pid" || status=$?
      server_pid=""
      say "the server ended at its start (status $status)"
      [ "$status" -ne 0 ] || status=1
    fi
    exit "$status"
  fi
  sleep 0.1
done
say "the world ranking is at http://$listen/ (the top: http://$listen/top); data in $home;" \
  "Ctrl+C stops it"

status=0
wait "$server_pid" || status=$?
server_pid=""
say "the server ended (status $status)"
exit "$status"
