# shellcheck shell=bash
# Sourced by scripts/server.sh and bench/server_load.sh: a PostgreSQL cluster of their own, in
# a folder they choose, that listens on a Unix socket in a folder of its own and on no TCP port.
# Run as root, the cluster belongs to and runs as the `postgres` user (PostgreSQL refuses to
# run as root); its folders are then given to that user, and every folder above them must let
# it pass.
#
#   pelmarrow_pg_init DATA          makes the cluster in DATA (made in DATA.new, then renamed,
#                                   so that a DATA that exists is a whole cluster); its only
#                                   role is `pelmarrow`, trusted on the socket, which only the
#                                   cluster's owner (and root) may open
#   pelmarrow_pg_start DATA SOCKETDIR LOG [SETTING]...
#                                   starts it (waiting until it takes connections) with its
#                                   socket in SOCKETDIR and its log in LOG; each SETTING is one
#                                   line of postgresql.conf (`fsync = off`, say)
#   pelmarrow_pg_stop DATA          stops it at once, rolling back what is under way
#   pelmarrow_pg_conninfo SOCKETDIR DATABASE
#                                   prints the libpq connection string for DATABASE
#   pelmarrow_pg_ensure_database SOCKETDIR DATABASE
#                                   makes DATABASE unless the cluster has it
#   pelmarrow_pg_folder DIR         makes DIR (and its parents) for the cluster's owner
# Each prints one line on standard error and fails when something goes wrong.

pelmarrow_pg_say() { printf 'postgres: %s\n' "$*" >&2; }

# The newest PostgreSQL installed, as Debian keeps it: /usr/lib/postgresql/VERSION/bin.
pelmarrow_pg_bin() {
  local dir best=""
  for dir in /usr/lib/postgresql/*/bin; do
    [ -x "$dir/pg_ctl" ] || continue
    if [ -z "$best" ] || [ "${dir//[^0-9]/}" -gt "${best//[^0-9]/}" ]; then best="$dir"; fi
  done
  if [ -z "$best" ]; then
    pelmarrow_pg_say "no PostgreSQL server found in /usr/lib/postgresql (Debian's package postgresql)"
    return 1
  fi
  printf '%s\n' "$best"
}

# Runs a command as the cluster's owner: the `postgres` user when root, else the caller.
pelmarrow_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    # From / : the caller's folder may be closed to that user.
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

pelmarrow_pg_folder() {
  mkdir -p "$1" || return 1
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres:postgres "$1" || return 1
  fi
  chmod 0700 "$1" || return 1
  if ! pelmarrow_pg_as_owner test -w "$1" -a -x "$1"; then
    pelmarrow_pg_say "the postgres user cannot reach $1: a folder above it is closed to other users" \
      "(chmod o+x it, or choose a folder elsewhere)"
    return 1
  fi
}

pelmarrow_pg_init() {
  local data="$1" bin
  bin="$(pelmarrow_pg_bin)" || return 1
  rm -rf "$data.new"
  pelmarrow_pg_folder "$data.new" || return 1
  if ! pelmarrow_pg_as_owner "$bin/initdb" -D "$data.new" -U pelmarrow --auth=trust -E UTF8 --no-locale \
    >"$data.new.log" 2>&1; then
    pelmarrow_pg_say "initdb failed:"
    tail -n 20 "$data.new.log" >&2
    return 1
  fi
  rm -f "$data.new.log"
  # The settings of each start are read from a file of their own (see pelmarrow_pg_start).
  printf "\ninclude_if_exists = 'pelmarrow.conf'\n" >>"$data.new/postgresql.conf" || return 1
  mv "$data.new" "$data"
}

# A value in single quotes for postgresql.conf and libpq: quotes and backslashes escaped.
pelmarrow_pg_quote() {
  local v="${1//\\/\\\\}"
  printf "'%s'" "${v//\'/\\\'}"
}

pelmarrow_pg_start() {
  local data="$1" socket="$2" log="$3" bin
  shift 3
  bin="$(pelmarrow_pg_bin)" || return 1
  # A socket's path has room for 107 bytes, its name (.s.PGSQL.5432) included.
  if [ $((${#socket} + 14)) -gt 107 ]; then
    pelmarrow_pg_say "the socket's folder $socket has too long a path for a Unix socket (at most 93 bytes)"
    return 1
  fi
  pelmarrow_pg_folder "$socket" || return 1
  # The socket's folder can move with the data folder, so it is written anew at every start:
  # no TCP port, the socket for its owner alone.
  {
    echo "listen_addresses = ''"
    echo "unix_socket_directories = $(pelmarrow_pg_quote "$socket")"
    echo "unix_socket_permissions = 0700"
    local setting
    for setting in "$@"; do echo "$setting"; done
  } >"$data/pelmarrow.conf" || return 1
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$data/pelmarrow.conf"; fi
  : >"$log" || return 1
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$log"; fi
  if ! pelmarrow_pg_as_owner "$bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null; then
    pelmarrow_pg_say "PostgreSQL did not start; its log $log says:"
    tail -n 20 "$log" >&2
    return 1
  fi
}

pelmarrow_pg_stop() {
  local bin
  bin="$(pelmarrow_pg_bin)" || return 1
  pelmarrow_pg_as_owner "$bin/pg_ctl" -D "$1" -m fast -w -t 60 stop >/dev/null
}

pelmarrow_pg_conninfo() {
  printf 'host=%s user=pelmarrow dbname=%s\n' "$(pelmarrow_pg_quote "$1")" "$(pelmarrow_pg_quote "$2")"
}

pelmarrow_pg_ensure_database() {
  local socket="$1" name="$2" bin found
  if [[ ! "$name" =~ ^[a-z_][a-z0-9_]*$ ]]; then
    pelmarrow_pg_say "a database name of lower-case letters, digits and _ only: $name"
    return 1
  fi
  bin="$(pelmarrow_pg_bin)" || return 1
  found="$("$bin/psql" -X -q -h "$socket" -U pelmarrow -d postgres -tA \
    -c "SELECT 1 FROM pg_database WHERE datname = '$name'")" || return 1
  [ "$found" = 1 ] && return 0
  "$bin/createdb" -h "$socket" -U pelmarrow "$name"
}
