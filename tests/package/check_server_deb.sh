#!/usr/bin/env bash
# Checks the world ranking server's Debian package that `scripts/package.sh server` builds: its
# control fields, dependencies, conffile and maintainer scripts, its files (and no other), the
# systemd unit (systemd-analyze: its syntax and how much of the system it is kept from), the
# sample nginx configuration (nginx -t with throwaway certificates), lintian, and the package
# at work: two servers run from the unpacked package against a PostgreSQL of the check's own,
# behind nginx with the sample's settings on loopback ports, answering /healthz over TLS.
#   bash tests/package/check_server_deb.sh DEB
# Runs as any user; as root it runs lintian as the unprivileged user nobody. Everything it
# starts it stops, also when a check fails.
# Needs dpkg-dev, lintian, man-db, systemd, nginx, openssl, curl, python3 and postgresql.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -eq 1 ] || { echo "usage: check_server_deb.sh DEB" >&2; exit 2; }
deb="$1"
[ -f "$deb" ] || { echo "FAULT: no package $deb"; exit 1; }
# shellcheck source-path=SCRIPTDIR source=../../scripts/postgres.sh
. "$here/../../scripts/postgres.sh"
# shellcheck source-path=SCRIPTDIR source=lintian.sh
. "$here/lintian.sh"

# A folder the postgres user may enter, as the cluster's lives in it.
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cluster=""
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$cluster" ]; then pelmarrow_pg_stop "$cluster" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
version="$(field Version)"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "pelmarrow-server_${version}_${arch}.deb" ] ||
  fault "the file name $(basename "$deb") does not match its version and architecture"
[ "$(field Package)" = pelmarrow-server ] || fault "Package is $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fault "Architecture is $(field Architecture)"
[ "$(field Section)" = net ] || fault "Section is $(field Section)"
[ "$(field Maintainer)" = "The Pelmarrow developers <developers@pelmarrow.org>" ] || fault "Maintainer is $(field Maintainer)"

# Dependencies: adduser for the maintainer scripts and the package of every library the server
# links; nothing of the game's window, sound or video.
depends="$(field Depends)"
names="$(printf '%s\n' "$depends" | tr ',' '\n' | sed -e 's/^ *//' -e 's/ (.*//')"
for wanted in adduser libc6 libstdc++6 libpqxx-6.4 libcpp-httplib0.11; do
  printf '%s\n' "$names" | grep -qxF "$wanted" || fault "Depends lacks $wanted: $depends"
done
if printf '%s\n' "$names" | grep -Eq '^(libsdl|libav|libfontconfig|libpng|fonts-)'; then
  fault "Depends names a library of the game's: $depends"
fi

# The settings are a conffile, kept across upgrades; the user is made at configure time; the
# maintainer scripts are valid shell.
dpkg-deb -e "$deb" "$work/control"
[ "$(cat "$work/control/conffiles")" = /etc/default/pelmarrow-server ] ||
  fault "the conffiles are: $(tr '\n' ' ' <"$work/control/conffiles")"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { fault "no executable $script"; continue; }
  sh -n "$work/control/$script" || fault "$script is not valid shell"
done
sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$work/control/postinst" | grep -Eq '^ *adduser --system .* pelmarrow-server$' ||
  fault "postinst does not make the system user pelmarrow-server"

# The files, their modes, all root's, and no other.
owners="$(dpkg-deb -c "$deb" | awk '$2 != "root/root" { print $2, $NF }')"
[ -z "$owners" ] || fault "files not owned by root: $owners"
root="$work/root"
dpkg-deb -x "$deb" "$root"
expected="755 usr/bin/pelmarrow-server
644 etc/default/pelmarrow-server
644 usr/lib/systemd/system/pelmarrow-server.service
644 usr/share/doc/pelmarrow-server/changelog.gz
644 usr/share/doc/pelmarrow-server/copyright
644 usr/share/doc/pelmarrow-server/examples/nginx.conf
644 usr/share/man/man6/pelmarrow-server.6.gz"
listed="$(cd "$root" && find . -mindepth 1 \( -type f -o -type l \) -printf '%m %P\n')"
if [ "$(sort -k2 <<<"$listed")" != "$(sort -k2 <<<"$expected")" ]; then
  fault "the files (mode path) differ from the expected ones:"
  diff <(sort -k2 <<<"$expected") <(sort -k2 <<<"$listed") | sed -n 's/^[<>]/  &/p'
fi
program="$root/usr/bin/pelmarrow-server"
if readelf -S "$program" | grep -Eq ' \.(symtab|debug_info) '; then fault "the server is not stripped"; fi
"$program" --version | grep -qx "pelmarrow-server $version" || fault "the server does not say it is version $version"
gzip -dc "$root/usr/share/doc/pelmarrow-server/changelog.gz" | head -n1 | grep -q "^pelmarrow-server ($version) " ||
  fault "the changelog's newest entry is not pelmarrow-server $version"
page="$root/usr/share/man/man6/pelmarrow-server.6.gz"
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fault "the manual page has warnings: $warnings"

# The unit: the program and the settings where the package puts them, the variables it passes
# all set in the settings, its own user, the hardening asked for.
unit="$root/usr/lib/systemd/system/pelmarrow-server.service"
settings="$root/etc/default/pelmarrow-server"
key() { sed -n "s/^$1=//p" "$unit"; }
key ExecStart | grep -q '^/usr/bin/pelmarrow-server ' || fault "ExecStart is $(key ExecStart)"
[ "$(key EnvironmentFile)" = /etc/default/pelmarrow-server ] || fault "EnvironmentFile is $(key EnvironmentFile)"
# shellcheck disable=SC2016 # the unit's own ${...}, not the shell's
for variable in $(key ExecStart | grep -o '\${[A-Z_]*}' | tr -d '${}'); do
  grep -q "^$variable=" "$settings" || fault "the settings do not set $variable, which the unit passes"
done
grep -qx 'PELMARROW_SERVER_LISTEN=127.0.0.1:8080' "$settings" || fault "the server does not listen on 127.0.0.1:8080 by default"
# nginx on the same machine, as in the sample, is the proxy whose X-Forwarded-For is believed;
# the top lists are read from the database unless a standby is named.
grep -qx 'PELMARROW_SERVER_PROXY=127.0.0.1' "$settings" || fault "the settings do not name nginx on 127.0.0.1 as the proxy"
grep -qx 'PELMARROW_SERVER_READ_DATABASE=""' "$settings" || fault "the settings name a read database by default"
for setting in User=pelmarrow-server Group=pelmarrow-server NoNewPrivileges=yes ProtectSystem=strict \
  ProtectHome=yes PrivateTmp=yes CapabilityBoundingSet= WantedBy=multi-user.target; do
  grep -qx "$setting" "$unit" || fault "the unit lacks $setting"
done
if command -v systemd-analyze >/dev/null; then
  # The unit as systemd reads it, with the program and its manual page taken from the unpacked
  # package; systemd-analyze ignores a setting it cannot read with only a message.
  mkdir "$work/units"
  sed "s|/usr/bin/pelmarrow-server|$program|" "$unit" >"$work/units/pelmarrow-server.service"
  said="$(MANPATH="$root/usr/share/man" systemd-analyze verify "$work/units/pelmarrow-server.service" 2>&1)" ||
    fault "systemd-analyze verify fails"
  [ -z "$said" ] || fault "systemd-analyze verify says: $said"
  # Its exposure, shown from 0 to 10, is counted in tenths here: 2.0 at most.
  systemd-analyze security --offline=true --threshold=20 "$work/units/pelmarrow-server.service" >"$work/security" 2>&1 ||
    fault "the unit's exposure is above 2.0: $(grep 'Overall exposure' "$work/security")"
else
  echo "check_server_deb.sh: no systemd-analyze here: the unit is not verified"
fi

# The sample nginx configuration: several nodes, the server's body limit, a rate limit, TLS.
sample="$root/usr/share/doc/pelmarrow-server/examples/nginx.conf"
[ "$(sed -n '/^upstream /,/^}/p' "$sample" | grep -c '^ *server ')" -ge 2 ] || fault "the sample's upstream has fewer than two nodes"
for directive in 'client_max_body_size 64k;' 'limit_req zone=' 'ssl_certificate ' 'proxy_read_timeout ' 'location = /healthz'; do
  grep -qF "$directive" "$sample" || fault "the sample lacks $directive"
done
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=ranking.example.org \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkdir -p "$work/nginx/temp"
chmod 1777 "$work/nginx/temp"
# SITE: the sample with its certificate placeholders pointing at the throwaway ones, and any
# changes given as sed expressions; written to FILE inside a main configuration of its own.
nginx_config() {
  local file="$1"
  shift
  sed -e "s|/etc/ssl/pelmarrow/fullchain.pem|$work/cert.pem|" -e "s|/etc/ssl/pelmarrow/privkey.pem|$work/key.pem|" \
    "$@" "$sample" >"$file.site"
  cat >"$file" <<EOF
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path $work/nginx/temp/body;
    proxy_temp_path $work/nginx/temp/proxy;
    fastcgi_temp_path $work/nginx/temp/fastcgi;
    uwsgi_temp_path $work/nginx/temp/uwsgi;
    scgi_temp_path $work/nginx/temp/scgi;
    include $file.site;
}
EOF
}
nginx_config "$work/nginx/as-shipped.conf"
nginx -t -q -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/as-shipped.conf" 2>"$work/nginx/test.log" ||
  fault "nginx -t refuses the sample: $(cat "$work/nginx/test.log")"

# At work: a PostgreSQL, two nodes from the unpacked package, and nginx with the sample's
# settings on loopback ports in front of them.
free_ports() {
  python3 -c 'import socket
s=[socket.socket() for _ in range('"$1"')]
for x in s: x.bind(("127.0.0.1", 0))
print(" ".join(str(x.getsockname()[1]) for x in s))'
}
read -r node1 node2 http https <<<"$(free_ports 4)"
cluster="$work/postgres"
pelmarrow_pg_init "$cluster"
pelmarrow_pg_start "$cluster" "$work/socket" "$work/postgres.log" "fsync = off"
pelmarrow_pg_ensure_database "$work/socket" ranking
conninfo="$(pelmarrow_pg_conninfo "$work/socket" ranking)"
for port in "$node1" "$node2"; do
  # As the unit runs it with the settings as shipped, but for the address and the database.
  "$program" --listen "127.0.0.1:$port" --database "$conninfo" --read-database "" --proxy 127.0.0.1 \
    --site "$work/no-site" >"$work/node-$port.log" 2>&1 &
  pids+=("$!")
done
nginx_config "$work/nginx/running.conf" -e '/listen \[::\]/d' -e "s|listen 80;|listen 127.0.0.1:$http;|" \
  -e "s|listen 443 |listen 127.0.0.1:$https |" -e "s|server 127.0.0.1:8080 |server 127.0.0.1:$node1 |" \
  -e "s|server 10.0.0.12:8080 |server 127.0.0.1:$node2 |"
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/running.conf" -g 'daemon off;' &
pids+=("$!")
site="https://ranking.example.org:$https"
ask() {
  curl -sS --max-time 5 --cacert "$work/cert.pem" --resolve "ranking.example.org:$https:127.0.0.1" \
    -o "$work/body" -w '%{http_code}' "$@" 2>/dev/null || true
}
for _ in $(seq 100); do
  [ "$(ask "$site/healthz")" = 200 ] && break
  sleep 0.1
done
status="$(ask "$site/healthz")"
if [ "$status" != 200 ] || ! grep -q '"ok"' "$work/body"; then fault "GET /healthz through nginx and TLS answers $status: $(cat "$work/body")"; fi
# Every node answers through the sample (least_conn spreads idle requests in turn).
for port in "$node1" "$node2"; do
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$port/healthz")" = 200 ] ||
    fault "the node on port $port does not answer /healthz"
done
head -c 70000 /dev/zero | tr '\0' x >"$work/too-big"
status="$(ask -X POST -H 'Content-Type: application/json' --data-binary "@$work/too-big" "$site/api/v1/players")"
if [ "$status" != 413 ] || ! grep -q '^{"error": "body too big' "$work/body"; then fault "a body of 70000 bytes through nginx answers $status: $(cat "$work/body")"; fi
status="$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' --max-time 5 "http://127.0.0.1:$http/top")"
[ "$status" = "301 https://127.0.0.1/top" ] || fault "plain HTTP answers $status, not a redirect to HTTPS"
# One node stopped: nginx takes every request to the other (the top lists, as any API call).
# With no node left, nginx itself answers 503 in the API's form.
stop_node() {
  kill -TERM "${pids[$1]}"
  wait "${pids[$1]}" || fault "a node stopped by SIGTERM exits with status $?"
}
stop_node 0
for _ in 1 2 3 4; do
  status="$(ask "$site/api/v1/top")"
  [ "$status" = 200 ] || { fault "with one node stopped, GET /api/v1/top through nginx answers $status"; break; }
done
stop_node 1
status="$(ask "$site/healthz")"
if [ "$status" != 503 ] || ! grep -q '^{"error": ' "$work/body"; then fault "with no node, /healthz through nginx answers $status: $(cat "$work/body")"; fi

pelmarrow_lintian "$deb" "$work" || fault "lintian reports errors or warnings"

if [ "$faults" -ne 0 ]; then
  echo "$(basename "$deb"): $faults faults"
  exit 1
fi
echo "$(basename "$deb"): all checks passed"
