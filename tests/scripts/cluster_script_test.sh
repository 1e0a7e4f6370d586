#!/usr/bin/env bash
# scripts/cluster.sh from start to stop: nginx on the port given answers for the nodes (the
# health, a new player, the site), a node killed is passed over, and a SIGTERM stops nginx, the
# nodes, the primary and the standby, with status 0, leaving neither a process nor the run's
# folder. The server program is the build's and the site a small page, so that the test builds
# nothing.
#
#   bash cluster_script_test.sh SERVER_PROGRAM
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$1"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-cluster-script.XXXXXX")" || exit 1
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

# The site is read by the nodes, which as root the test runs as root too.
mkdir -p "$tmp/site"
echo '<!doctype html><title>cluster site</title>' >"$tmp/site/index.html"

# A port on loopback with the two after it free: nothing answers on any of them. Drawn below
# the ports the system hands out itself (32768 and up), which the tests running beside this
# one take for their servers and every connection.
free_ports() {
  local port p taken
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 12000))
    taken=0
    for p in "$port" $((port + 1)) $((port + 2)); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then taken=1; fi
    done
    if [ "$taken" -eq 0 ]; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
# shellcheck source-path=SCRIPTDIR source=processes.sh
. "$here/tests/scripts/processes.sh"

port="$(free_ports)" || fail "no free ports"
PELMARROW_SERVER_SITE="$tmp/site" PELMARROW_SERVER_PROGRAM="$program" \
  bash "$here/scripts/cluster.sh" --port "$port" >"$tmp/script.log" 2>&1 &
script_pid=$!
up=0
for _ in $(seq 1 900); do
  if grep -q "the world ranking is at" "$tmp/script.log"; then
    up=1
    break
  fi
  kill -0 "$script_pid" 2>/dev/null || break
  sleep 0.1
done
[ "$up" -eq 1 ] || fail "the cluster never said it was up"
grep -q "http://127.0.0.1:$port/" "$tmp/script.log" || fail "the script did not print nginx's address"
run="$(sed -n 's/.*its standby in \(.*\)$/\1/p' "$tmp/script.log")"
[ -d "$run" ] || fail "no run folder named in the log"

base="http://127.0.0.1:$port"
curl -fsS -o /dev/null --max-time 5 "$base/healthz" || fail "/healthz through nginx"
curl -fsS --max-time 5 "$base/" | grep -q "cluster site" || fail "the site through nginx"
player="$(curl -sS --max-time 5 -d '' -o /dev/null -w '%{http_code}' "$base/api/v1/players")"
[ "$player" = 201 ] || fail "a new player through nginx: $player"
# The body limit is nginx's too.
big="$(head -c 70000 /dev/zero | tr '\0' x | curl -sS --max-time 5 -o /dev/null -w '%{http_code}' \
  -H 'Content-Type: application/json' --data-binary @- "$base/api/v1/players")"
[ "$big" = 413 ] || fail "a body over 64 KiB through nginx: $big"

# The script's children: the two nodes and nginx; PostgreSQL's two postmasters from their files.
pids=""
nodes=()
for pid in $(children_of "$script_pid"); do
  case "$(command_of "$pid")" in
    *pelmarrow-server*) nodes+=("$pid") ;;
    *nginx*) ;;
    *) continue ;;
  esac
  pids+=" $pid"
done
[ ${#nodes[@]} -eq 2 ] || fail "the script runs ${#nodes[@]} server nodes, not 2"
for data in "$run/primary" "$run/standby"; do
  [ -f "$data/postmaster.pid" ] || fail "no PostgreSQL running in $data"
  pids+=" $(head -n 1 "$data/postmaster.pid")"
done

kill -KILL "${nodes[0]}"
for _ in 1 2 3 4 5; do
  curl -fsS -o /dev/null --max-time 5 "$base/healthz" || fail "/healthz through nginx with a node lost"
done

kill -TERM "$script_pid"
status=0
wait "$script_pid" || status=$?
script_pid=""
[ "$status" -eq 0 ] || fail "cluster.sh ended with status $status after SIGTERM"
for pid in $pids; do
  gone "$pid" || fail "process $pid ($(command_of "$pid")) still runs after the script ended"
done
[ ! -e "$run" ] || fail "the run folder $run is still there"
echo "cluster.sh: nginx in front of two nodes on a primary and a standby, a node lost passed over," \
  "and everything stopped on SIGTERM"
