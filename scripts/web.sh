#!/usr/bin/env bash
# Builds the game for the browser (scripts/build-web.sh) and serves the page on 127.0.0.1, so
# that it can be opened in a browser on this machine; prints the address. Ctrl+C stops it.
#
#   bash scripts/web.sh [PORT]         (default 8000, or a free port when 8000 is taken)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
command -v node >/dev/null || { echo "web.sh: node not found (Node.js 18 or later)" >&2; exit 1; }
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
site=""
pelmarrow_result_of site "$here/scripts/build-web.sh" >/dev/null
exec node "$here/web/serve.mjs" "$site" "$@"
