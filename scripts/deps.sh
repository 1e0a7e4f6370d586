# Sourced by play.sh, test.sh, server.sh and the other scripts: makes sure the Debian packages a
# command needs are there.
# As root it installs what is missing; otherwise it prints the command to run and stops.

pelmarrow_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null || return 1
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null || return 1
  else
    echo "Missing Debian packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

PELMARROW_BUILD_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev
  libpng-dev fonts-ipafont-gothic libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libswresample-dev libcurl4-openssl-dev nlohmann-json3-dev)
# The tests of requests to web servers serve them with cpp-httplib, HTTPS with a certificate
# authority that openssl makes for them.
PELMARROW_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev xvfb xdotool libx11-dev
  clang libclang-rt-14-dev libcpp-httplib-dev openssl)
# The world ranking server (pelmarrow-server): the libraries it is built with, and what runs it
# and its tests: PostgreSQL (a cluster of its own, started by scripts/server.sh or by the
# tests; a primary and its standby for scripts/cluster.sh), curl, which asks it whether it is
# up, and nginx, in front of a cluster's nodes.
PELMARROW_SERVER_PACKAGES=(libpqxx-dev libcpp-httplib-dev nlohmann-json3-dev)
PELMARROW_SERVER_RUN_PACKAGES=(postgresql curl nginx)
# The Debian package: dpkg-shlibdeps computes its dependencies (CPack finds the programs'
# libraries with file), the others check it.
PELMARROW_PACKAGE_PACKAGES=(dpkg-dev file gzip)
PELMARROW_PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils appstream shared-mime-info man-db)
# The server's package is checked with systemd's unit checker and with nginx in front of two
# servers run from it, over TLS with throwaway certificates, against a PostgreSQL of its own.
PELMARROW_SERVER_PACKAGE_TEST_PACKAGES=(systemd nginx openssl curl python3 postgresql)
# The browser build and its tests: emscripten, the font tools, and the browser the tests drive.
PELMARROW_WEB_PACKAGES=(emscripten ninja-build dpkg-dev fonttools fonts-ipafont-gothic chromium)
# Node.js with npm, which installs the browser tests' npm packages. A Node.js the machine
# already has is used as it is (one from outside Debian brings its own npm, which Debian's npm
# package conflicts with); without one, Debian's nodejs and npm come in.
PELMARROW_WEB_TEST_PACKAGES=()
if ! command -v node >/dev/null; then
  PELMARROW_WEB_TEST_PACKAGES+=(nodejs npm)
elif ! command -v npm >/dev/null; then
  PELMARROW_WEB_TEST_PACKAGES+=(npm)
fi
# The Windows build (mingw-w64, and Debian's sources of its libraries) and its tests under wine.
PELMARROW_WINDOWS_PACKAGES=(ninja-build g++-mingw-w64-x86-64-posix mingw-w64 dpkg-dev)
PELMARROW_WINDOWS_TEST_PACKAGES=(wine64 xvfb xdotool)
