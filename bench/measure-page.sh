#!/usr/bin/env bash
# Measures the processor time the page costs the browser: Debian's headless Chromium (with the
# page tests' flags) on the built site, the time of all its processes over SECONDS of the title
# menu and SECONDS of a game, as a share of one core. Everything (the server, the browser and
# the script driving it) runs on one core, CORE, so the figures are those of a one-core machine.
#
#   bash bench/measure-page.sh [SITE_DIR] [SECONDS] [RUNS]
#
# SITE_DIR defaults to build-web/site (bash scripts/build-web.sh makes it), SECONDS to 20, RUNS
# to 1. CORE (environment) defaults to the last core this shell may use. Installs the page
# tests' npm packages first (npm ci in tests/web) when they are missing. SITE_DIR
# bench/page-floor measures the browser's floor: a canvas of the game's size, changed every
# 50 ms as a game changes it, and nothing else.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
site="${1:-$here/build-web/site}"
seconds="${2:-20}"
runs="${3:-1}"
[ -f "$site/index.html" ] || { echo "measure-page: no site in $site (bash scripts/build-web.sh)" >&2; exit 1; }
if [ ! -d "$here/tests/web/node_modules/puppeteer-core" ]; then
  (cd "$here/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
core="${CORE:-$(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')}"
exec taskset -c "$core" node "$here/bench/measure_page.mjs" --site "$site" --seconds "$seconds" --runs "$runs"
