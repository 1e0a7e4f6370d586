#!/usr/bin/env bash
# The wine prefix the Windows tests run in, for ctest's fixture around them:
#   bash wine_prefix.sh make PREFIX WINE      a new prefix, with one wineserver that stays up
#                                             for every test program after it, and no sound
#   bash wine_prefix.sh remove PREFIX WINE    stops that wineserver and removes the prefix
# WINE is the wine64 program; its wineserver lies beside it. Wine's output goes to files in the
# prefix, never to pipes, which its helper processes would hold open.
set -euo pipefail
action="$1" prefix="$2" wine="$3"
wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

stop() {
  [ -d "$prefix" ] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}

case "$action" in
  make)
    stop
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # Persistent, but not forever: should the run be cut short before the prefix is removed,
    # the server ends itself a minute after its last program.
    "$wineserver" -p60 >"$prefix/wineserver.log" 2>&1
    "$wine" wineboot >"$prefix/wineboot.log" 2>&1 || { cat "$prefix/wineboot.log"; exit 1; }
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >>"$prefix/wineboot.log" 2>&1
    ;;
  remove)
    stop
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: bash wine_prefix.sh make|remove PREFIX WINE" >&2
    exit 2
    ;;
esac
