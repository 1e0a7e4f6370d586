# shellcheck shell=bash
# Sourced by server.sh and cluster.sh, after deps.sh.
#
#   pelmarrow_server_program HERE
#       Sets `site` and `server` from PELMARROW_SERVER_SITE and PELMARROW_SERVER_PROGRAM, brings
#       in the Debian packages a world ranking runs on (and those that build the server and the
#       browser build, for whichever of them is not given), and builds the server in
#       HERE/build-server when none is given: the server alone, without the game's video (it
#       draws nothing). Returns 1 when there is no server program after that.
pelmarrow_server_program() {
  local here="$1"
  site="${PELMARROW_SERVER_SITE:-}"
  server="${PELMARROW_SERVER_PROGRAM:-}"
  local packages=("${PELMARROW_SERVER_RUN_PACKAGES[@]}")
  [ -n "$server" ] || packages+=("${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_SERVER_PACKAGES[@]}")
  [ -n "$site" ] || packages+=("${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_WEB_PACKAGES[@]}")
  pelmarrow_need_packages "${packages[@]}"
  if [ -z "$server" ]; then
    local build="$here/build-server"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPELMARROW_SERVER=ON \
      -DPELMARROW_VIDEO=OFF >/dev/null
    cmake --build "$build" --target pelmarrow-server -j"$(nproc)" >&2
    server="$build/pelmarrow-server"
  fi
  [ -x "$server" ]
}
