#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the game as shipped: unit tests, golden replays, the end-to-end tests in a real window
#     under a private Xvfb (the tests start and stop it themselves), and an install into a
#     temporary prefix; the world ranking server against PostgreSQL clusters the tests start
#     and stop, and scripts/server.sh;
#  2. the Windows build under wine (scripts/test-windows.sh), the Debian package, built by
#     scripts/package.sh and checked by tests/package/check_deb.sh (its files, dependencies,
#     desktop entry, metainfo, manual pages and lintian), the server's Debian package
#     (`scripts/package.sh server`, checked by tests/package/check_server_deb.sh: its files,
#     unit, nginx sample, lintian, and two servers from it behind nginx), and the browser build in headless
#     Chromium (scripts/test-web.sh);
#  3. built with clang under AddressSanitizer and UndefinedBehaviorSanitizer: the unit and
#     golden tests again, and each fuzzer for PELMARROW_FUZZ_SECONDS (30 by default).
# Much of a test run is waiting on games played at their real pace, so the builds that need
# no window run beside those tests, at a lower priority: the Windows, browser and sanitizer
# builds beside the Linux tests, the Debian package beside the Windows tests. Each test step
# then finds its build done. What a build beside the tests printed is shown when it fails.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps.sh
. "$here/scripts/deps.sh"
# shellcheck source=result.sh
. "$here/scripts/result.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_TEST_PACKAGES[@]}" \
  "${PELMARROW_SERVER_PACKAGES[@]}" "${PELMARROW_SERVER_RUN_PACKAGES[@]}" "${PELMARROW_PACKAGE_PACKAGES[@]}" "${PELMARROW_PACKAGE_TEST_PACKAGES[@]}" \
  "${PELMARROW_SERVER_PACKAGE_TEST_PACKAGES[@]}" \
  "${PELMARROW_WEB_PACKAGES[@]}" "${PELMARROW_WEB_TEST_PACKAGES[@]}" "${PELMARROW_WINDOWS_PACKAGES[@]}" \
  "${PELMARROW_WINDOWS_TEST_PACKAGES[@]}" || exit 1

jobs="$(nproc)"
status=0
started=$SECONDS
logs="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-test.XXXXXX")" || exit 1
side=""
cleanup() {
  if [ -n "$side" ]; then
    kill -TERM -- "-$side" 2>/dev/null || true
    wait "$side" 2>/dev/null || true
  fi
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step() { printf '\ntest.sh: %s (at %d s)\n' "$*" $((SECONDS - started)); }

# Starts a build beside the tests, in a process group of its own (so that it can be stopped
# with everything it started), at a lower priority; its output goes to a log.
beside() {
  local name="$1"
  shift
  set -m
  (renice -n 10 -p "$BASHPID" >/dev/null && "$@") >"$logs/$name.log" 2>&1 &
  side=$!
  set +m
}
# Waits for the build beside the tests; when it failed, shows its log. The test step that
# follows builds again and reports the same failure in its place.
joined() {
  local name="$1"
  if ! wait "$side"; then
    printf 'test.sh: the %s build beside the tests failed:\n' "$name"
    tail -n 40 "$logs/$name.log"
  fi
  side=""
}

sanitize="$here/build-sanitize"
sanitize_build() {
  CC=clang CXX=clang++ cmake -S "$here" -B "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DPELMARROW_SANITIZE=ON -DPELMARROW_FUZZ=ON -DPELMARROW_E2E=OFF -DPELMARROW_SERVER=ON \
    -DPELMARROW_FUZZ_SECONDS="${PELMARROW_FUZZ_SECONDS:-30}" >/dev/null &&
    cmake --build "$sanitize" -j"$jobs"
}
other_builds() {
  bash "$here/scripts/package.sh" windows &&
    bash "$here/scripts/build-web.sh" &&
    sanitize_build
}

step "the Linux build"
build="$here/build"
# The world ranking server is built and tested here too (its tests start PostgreSQL clusters of
# their own): configured on explicitly, since a build folder first made by another script may
# have it off.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMARROW_BENCH=ON -DPELMARROW_SERVER=ON >/dev/null ||
  exit 1
cmake --build "$build" -j"$jobs" || exit 1

step "the Linux tests, with the Windows, browser and sanitizer builds beside them"
beside other other_builds
(cd "$build" && ctest --output-on-failure -j"$jobs") || status=1
joined other

both_packages() {
  bash "$here/scripts/package.sh" && bash "$here/scripts/package.sh" server
}
step "the Windows tests under wine, with the Debian packages built beside them"
beside package both_packages
bash "$here/scripts/test-windows.sh" "$build" || status=1
joined package

step "the Debian packages"
deb=""
if pelmarrow_result_of deb "$here/scripts/package.sh" >/dev/null && [ -f "$deb" ]; then
  bash "$here/tests/package/check_deb.sh" "$deb" "$here/tests/golden" || status=1
else
  echo "test.sh: no Debian package was made"
  status=1
fi
server_deb=""
if pelmarrow_result_of server_deb "$here/scripts/package.sh" server >/dev/null && [ -f "$server_deb" ]; then
  bash "$here/tests/package/check_server_deb.sh" "$server_deb" || status=1
else
  echo "test.sh: no Debian package of the server was made"
  status=1
fi

step "the browser tests"
bash "$here/scripts/test-web.sh" || status=1

step "the sanitizer tests and the fuzzers"
if sanitize_build; then
  (cd "$sanitize" && ctest --output-on-failure -j"$jobs") || status=1
else
  status=1
fi

step "done: $([ $status -eq 0 ] && echo "every test passed" || echo "a test FAILED")"
exit $status
