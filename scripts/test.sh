#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the game as shipped: unit tests, golden replays, the end-to-end tests in a real window
#     under a private Xvfb (the tests start and stop it themselves), and an install into a
#     temporary prefix;
#  2. the Debian package, built by scripts/package.sh and checked by tests/package/check_deb.sh
#     (its files, dependencies, desktop entry, metainfo, manual pages and lintian), and the
#     browser build in headless Chromium (scripts/test-web.sh);
#  3. built with clang under AddressSanitizer and UndefinedBehaviorSanitizer: the unit and
#     golden tests again, and each fuzzer for PELMARROW_FUZZ_SECONDS (30 by default).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_TEST_PACKAGES[@]}" \
  "${PELMARROW_PACKAGE_PACKAGES[@]}" "${PELMARROW_PACKAGE_TEST_PACKAGES[@]}" || exit 1

jobs="$(nproc)"
status=0

build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMARROW_BENCH=ON >/dev/null || exit 1
cmake --build "$build" -j"$jobs" || exit 1
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=1
bash "$here/scripts/test-windows.sh" "$build" || status=1  # the Windows build, under wine

if bash "$here/scripts/package.sh"; then
  debs=("$here"/dist/pelmarrow_*.deb)
  bash "$here/tests/package/check_deb.sh" "${debs[0]}" "$here/tests/golden" || status=1
else
  status=1
fi

bash "$here/scripts/test-web.sh" || status=1

sanitize="$here/build-sanitize"
CC=clang CXX=clang++ cmake -S "$here" -B "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DPELMARROW_SANITIZE=ON -DPELMARROW_FUZZ=ON -DPELMARROW_E2E=OFF \
  -DPELMARROW_FUZZ_SECONDS="${PELMARROW_FUZZ_SECONDS:-30}" >/dev/null || exit 1
cmake --build "$sanitize" -j"$jobs" || exit 1
(cd "$sanitize" && ctest --output-on-failure -j"$jobs") || status=1
exit $status
