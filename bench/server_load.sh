#!/usr/bin/env bash
# The load a world ranking server takes, by hand: starts a private PostgreSQL cluster in a
# temporary folder (on a Unix socket there, no TCP; as the postgres user when root) and
# pelmarrow-server on a free loopback port (or several servers sharing that database, with
# nginx in front of them), plays games against it with pelmarrow_server_load at the game's
# real pace (a run lasts the three minutes of a game and a little more), prints the latencies,
# the verified submissions a second, the submissions lost, and the CPU each process took, and
# stops everything on every path (Ctrl+C too).
#
#   bash bench/server_load.sh [--build DIR] [--nodes N] [--nginx] [--cores LIST]
#        [--pg-cores LIST] [--nginx-cores LIST] [--nginx-workers N] [--load-cores LIST]
#        [--no-sync] [LOAD OPTION]...
#
#   --build DIR          the build folder with the server and the load program (default build/,
#                        configured with -DPELMARROW_BENCH=ON; both are built first)
#   --nodes N            N servers on one database (default 1; more than one needs --nginx)
#   --nginx              Debian's nginx in front of the servers, on a loopback port of its own
#                        (upstream keepalive, bodies up to 64 KiB); the games go through it
#   --cores LIST         the cores the servers run on (taskset's list, 2-5 say; default: any)
#   --pg-cores LIST      the cores of PostgreSQL, --nginx-cores LIST those of nginx,
#   --load-cores LIST    and those of the load program (default: any)
#   --nginx-workers N    nginx's worker processes (default 1)
#   --no-sync            PostgreSQL without fsync and without waiting for its log at each commit,
#                        to see what the disk costs
#   LOAD OPTION          pelmarrow_server_load's: --games N (1000), --stagger GAMES_A_SECOND (0:
#                        all at once), --post-seconds S (2), --workers W (16), --seed N
# Otherwise PostgreSQL keeps its default durability (fsync on), as a real ranking would.
# A submission is lost when it was sent and not answered verified, or answered verified and
# then not found in the database at the end; the run fails when one is. Through nginx each game
# keeps one connection open for the whole game, as the game's client does, so the games at once
# are bounded by the open files a process may have (ulimit -n, raised as far as allowed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=../scripts/postgres.sh
. "$here/scripts/postgres.sh"

build="$here/build"
nodes=1
use_nginx=0
cores=""
pg_cores=""
nginx_cores=""
nginx_workers=1
load_cores=""
settings=("max_connections = 300")
load_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --nodes) nodes="$2"; shift 2 ;;
    --nginx) use_nginx=1; shift ;;
    --cores) cores="$2"; shift 2 ;;
    --pg-cores) pg_cores="$2"; shift 2 ;;
    --nginx-cores) nginx_cores="$2"; shift 2 ;;
    --nginx-workers) nginx_workers="$2"; shift 2 ;;
    --load-cores) load_cores="$2"; shift 2 ;;
    --no-sync) settings+=("fsync = off" "synchronous_commit = off"); shift ;;
    *) load_options+=("$1"); shift ;;
  esac
done
say() { printf 'server_load: %s\n' "$*" >&2; }
if [[ ! "$nodes" =~ ^[1-9][0-9]?$ ]]; then say "--nodes takes 1 to 99"; exit 2; fi
if [[ ! "$nginx_workers" =~ ^[1-9][0-9]?$ ]]; then say "--nginx-workers takes 1 to 99"; exit 2; fi
if [ "$nodes" -gt 1 ] && [ "$use_nginx" -eq 0 ]; then say "more than one node needs --nginx in front"; exit 2; fi
if [ "$use_nginx" -eq 1 ] && ! command -v nginx >/dev/null; then
  say "no nginx: apt-get install nginx (Debian's)"
  exit 1
fi

cmake --build "$build" --target pelmarrow-server pelmarrow_server_load -j"$(nproc)" >/dev/null
server="$(find "$build" -maxdepth 3 -type f -name pelmarrow-server -perm -u+x | head -n 1)"
load="$build/bench/pelmarrow_server_load"
if [ ! -x "$server" ] || [ ! -x "$load" ]; then
  say "no pelmarrow-server or pelmarrow_server_load in $build"
  exit 1
fi

# Many games at once hold many connections in nginx and in the load program: through nginx,
# each game keeps its connection open from its first request to its last, as the game's client
# does (so one file descriptor a game in the load program and in nginx).
ulimit -n 262144 2>/dev/null || ulimit -n "$(ulimit -Hn)"
files="$(ulimit -n)"
keep=()
if [ "$use_nginx" -eq 1 ]; then
  keep=(--keep-connections)
  games=1000
  for ((i = 0; i < ${#load_options[@]} - 1; i++)); do
    [ "${load_options[i]}" != --games ] || games="${load_options[i + 1]}"
  done
  if [ "$games" -gt $((files - 200)) ]; then
    say "$games games at once need as many open files in the load program; this process may open $files (ulimit -n)"
    exit 1
  fi
fi

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-load.XXXXXX")"
# As root the cluster runs as the postgres user, and nginx's workers as nobody: both must pass
# through this folder.
chmod 0711 "$tmp"
server_pids=()
nginx_pid=""
postgres_up=0
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  local pid
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$postgres_up" -eq 1 ] && [ -f "$tmp/postgres/postmaster.pid" ]; then
    pelmarrow_pg_stop "$tmp/postgres" || say "PostgreSQL did not stop"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The CPU a process and the processes under it have used, in clock ticks: their own, and what
# they have been told of the children they waited for (PostgreSQL's backends come and go).
# Processes that end while /proc is read are passed over.
cpu_ticks() {
  { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v root="$1" '
    {
      pid = $1
      rest = substr($0, index($0, ") ") + 2)
      split(rest, f, " ")
      parent[pid] = f[2]
      ticks[pid] = f[12] + f[13] + f[14] + f[15]
    }
    END {
      inside[root] = 1
      for (grew = 1; grew; ) {
        grew = 0
        for (p in parent) if (!(p in inside) && (parent[p] in inside)) { inside[p] = 1; grew = 1 }
      }
      total = 0
      for (p in inside) total += ticks[p]
      print total + 0
    }'
}
# Pins a process and every process under it to the cores in LIST.
pin_tree() {
  local list="$1" root="$2" pid
  while read -r pid; do
    taskset -a -p -c "$list" "$pid" >/dev/null 2>&1 || true
  done < <({ cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v root="$root" '
    { rest = substr($0, index($0, ") ") + 2); split(rest, f, " "); if ($1 == root || f[2] == root) print $1 }')
}

pelmarrow_pg_init "$tmp/postgres"
postgres_up=1
pelmarrow_pg_start "$tmp/postgres" "$tmp/run" "$tmp/run/postgresql.log" "${settings[@]}"
pelmarrow_pg_ensure_database "$tmp/run" pelmarrow
postmaster_pid="$(head -n 1 "$tmp/postgres/postmaster.pid")"
# The backends forked later inherit the postmaster's cores.
[ -z "$pg_cores" ] || pin_tree "$pg_cores" "$postmaster_pid"

# A free port on loopback: one that nothing answers on, and not one taken already.
taken=" "
free_port() {
  local candidate
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 30000))
    [[ "$taken" == *" $candidate "* ]] && continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      taken+="$candidate "
      echo "$candidate"
      return 0
    fi
  done
  say "no free port"
  return 1
}
wait_healthy() {
  local port="$1" pid="$2" log="$3" tries
  for ((tries = 0; ; tries++)); do
    if curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$port/healthz" 2>/dev/null; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
      say "$(basename "$log" .log) did not start; it said:"
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
}

mkdir -p "$tmp/site"
echo '<!doctype html><title>load</title>' >"$tmp/site/index.html"
pinned=()
[ -z "$cores" ] || pinned=(taskset -c "$cores")
node_ports=()
for ((n = 1; n <= nodes; n++)); do
  port="$(free_port)"
  "${pinned[@]}" "$server" --listen "127.0.0.1:$port" --database "$(pelmarrow_pg_conninfo "$tmp/run" pelmarrow)" \
    --site "$tmp/site" >"$tmp/node$n.log" 2>&1 &
  server_pids+=($!)
  node_ports+=("$port")
  # One at a time: each node migrates the schema as it starts.
  wait_healthy "$port" "$!" "$tmp/node$n.log"
done
target_port="${node_ports[0]}"
target_pid="${server_pids[0]}"

if [ "$use_nginx" -eq 1 ]; then
  mkdir -p "$tmp/nginx/temp" "$tmp/nginx/logs"
  chmod 0755 "$tmp/nginx"
  target_port="$(free_port)"
  {
    echo "worker_processes $nginx_workers;"
    echo "worker_rlimit_nofile $files;"
    echo "pid $tmp/nginx/nginx.pid;"
    echo "error_log $tmp/nginx/logs/error.log warn;"
    echo "events { worker_connections $((files - 100)); multi_accept on; }"
    echo "http {"
    echo "  access_log off;"
    echo "  keepalive_timeout 75s;"
    echo "  keepalive_requests 1000;"
    echo "  client_body_temp_path $tmp/nginx/temp/body;"
    echo "  proxy_temp_path $tmp/nginx/temp/proxy;"
    echo "  fastcgi_temp_path $tmp/nginx/temp/fastcgi;"
    echo "  uwsgi_temp_path $tmp/nginx/temp/uwsgi;"
    echo "  scgi_temp_path $tmp/nginx/temp/scgi;"
    echo "  client_max_body_size 64k;"
    echo "  upstream pelmarrow {"
    for port in "${node_ports[@]}"; do echo "    server 127.0.0.1:$port max_fails=0;"; done
    # Idle connections kept to the servers: few enough that their workers (each serving one
    # connection at a time) are not all held by idle ones.
    echo "    keepalive 16;"
    echo "  }"
    echo "  server {"
    # Each worker its own listening socket, so that the kernel spreads the players over them.
    echo "    listen 127.0.0.1:$target_port backlog=4096 reuseport;"
    echo "    location / {"
    echo "      proxy_pass http://pelmarrow;"
    echo "      proxy_http_version 1.1;"
    echo "      proxy_set_header Connection \"\";"
    echo "      proxy_set_header Host \$host;"
    echo "      proxy_set_header X-Real-IP \$remote_addr;"
    echo "      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;"
    # The servers guard against a flood by the address a connection comes from: the
    # connections to them leave from the player's own loopback address, so that a crowd of
    # players behind nginx is not taken for one address flooding.
    echo "      proxy_bind \$remote_addr;"
    echo "    }"
    echo "  }"
    echo "}"
  } >"$tmp/nginx/nginx.conf"
  nginx_pinned=()
  [ -z "$nginx_cores" ] || nginx_pinned=(taskset -c "$nginx_cores")
  "${nginx_pinned[@]}" nginx -p "$tmp/nginx/" -e "$tmp/nginx/logs/error.log" -c "$tmp/nginx/nginx.conf" \
    -g 'daemon off;' >"$tmp/nginx/logs/nginx.log" 2>&1 &
  nginx_pid=$!
  wait_healthy "$target_port" "$nginx_pid" "$tmp/nginx/logs/error.log"
fi

where="$nodes server(s) on 127.0.0.1:${node_ports[*]} (pids ${server_pids[*]}${cores:+, cores $cores})"
[ -z "$nginx_pid" ] || where+=", nginx on 127.0.0.1:$target_port (pid $nginx_pid${nginx_cores:+, cores $nginx_cores})"
say "$where, PostgreSQL pid $postmaster_pid${pg_cores:+ (cores $pg_cores)}; the games take a little over three minutes"
load_pinned=()
[ -z "$load_cores" ] || load_pinned=(taskset -c "$load_cores")
names=() roots=()
for ((n = 1; n <= nodes; n++)); do names+=("node $n"); roots+=("${server_pids[n - 1]}"); done
[ -z "$nginx_pid" ] || { names+=(nginx); roots+=("$nginx_pid"); }
names+=(PostgreSQL)
roots+=("$postmaster_pid")
before=()
for root in "${roots[@]}"; do before+=("$(cpu_ticks "$root")"); done
started="$(date +%s.%N)"
status=0
server_pid_option=()
[ "$nodes" -gt 1 ] || server_pid_option=(--server-pid "$target_pid")
"${load_pinned[@]}" "$load" --server "127.0.0.1:$target_port" "${server_pid_option[@]}" \
  --verified-file "$tmp/verified" "${keep[@]}" "${load_options[@]}" || status=$?
ended="$(date +%s.%N)"

hz="$(getconf CLK_TCK)"
for i in "${!roots[@]}"; do
  after="$(cpu_ticks "${roots[i]}")"
  awk -v name="${names[i]}" -v t="$((after - before[i]))" -v hz="$hz" -v s="$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')" \
    'BEGIN { printf "CPU of %s over the run: %.1f s (%.0f%% of a core)\n", name, t / hz, 100 * t / hz / s }'
done

# Every game answered verified must be in the database.
if [ -f "$tmp/verified" ]; then
  psql_bin="$(pelmarrow_pg_bin)/psql"
  missing="$("$psql_bin" -X -q -h "$tmp/run" -U pelmarrow -d pelmarrow -tA -v ON_ERROR_STOP=1 \
    -c "CREATE TEMP TABLE answered (game bigint)" -c "\\copy answered FROM '$tmp/verified'" \
    -c "SELECT count(*) FROM answered a WHERE NOT EXISTS (SELECT 1 FROM results r WHERE r.game = a.game)")"
  answered="$(wc -l <"$tmp/verified")"
  echo "answered verified and stored: $((answered - missing)) of $answered ($missing missing from the database)"
  [ "$missing" -eq 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
  say "the servers' last lines:"
  for ((n = 1; n <= nodes; n++)); do tail -n 5 "$tmp/node$n.log" >&2; done
  [ -z "$nginx_pid" ] || tail -n 5 "$tmp/nginx/logs/error.log" >&2
fi
exit "$status"
