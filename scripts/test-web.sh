#!/usr/bin/env bash
# The browser build's tests: builds the site (scripts/build-web.sh) and beside it the page's
# HTTP client on its own (http_probe, in build-web/tests/web/page), the desktop build's tools
# the page is compared with (the replay checker, png_pixels and title_menu_picture, in build/),
# installs the test's npm packages (npm ci in tests/web; no browser download: Debian's
# chromium is the browser), then runs tests/web/web_test.mjs, which starts and stops its own
# servers (the ranking server too, when the Linux build has it) and headless browser.
#
#   bash scripts/test-web.sh           (scripts/test.sh runs it after the Linux build)
#
# Exits 1 when a test failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_TEST_PACKAGES[@]}" \
  "${PELMARROW_WEB_PACKAGES[@]}" "${PELMARROW_WEB_TEST_PACKAGES[@]}"
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "test-web: $tool not found (Node.js 18 or later with npm)" >&2; exit 1; }
done

# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
site=""
pelmarrow_result_of site "$here/scripts/build-web.sh" >/dev/null
cmake --build "$here/build-web" --target http_probe -j"$(nproc)" >&2

build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMARROW_SERVER=OFF >/dev/null
fi
# With the ranking server in the build, the page also plays online against it (through
# scripts/server.sh, with a PostgreSQL of the test's own).
targets=(pelmarrow-replay png_pixels title_menu_picture)
server=()
if grep -q '^PELMARROW_SERVER:BOOL=ON$' "$build/CMakeCache.txt"; then
  targets+=(pelmarrow-server)
  server=(--server "$build/pelmarrow-server")
fi
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null

(cd "$here/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
node "$here/tests/web/web_test.mjs" --site "$site" --build "$build" --golden "$here/tests/golden" \
  --probe "$here/build-web/tests/web/page" "${server[@]}"
