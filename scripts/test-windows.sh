#!/usr/bin/env bash
# Builds the Windows package and tests it under Debian's wine64:
#  1. the zip of scripts/build-windows.sh (the one scripts/package.sh windows puts in dist/):
#     its files, the players' own README.txt, and programs that need only Windows' own DLLs and
#     carry the manifest declaring per-monitor DPI awareness; it is unpacked into a folder
#     named in Japanese, as a player may unpack it anywhere;
#  2. the end-to-end tests of the unpacked pelmarrow.exe in wine's virtual desktop on a private
#     Xvfb (build/tests/e2e/windows_e2e_tests, which makes its own wine prefix; when the Linux
#     build has the server, a game played online against pelmarrow-server as well), while
#  3. ctest runs the unit, fault and golden test programs built for Windows in build-windows/,
#     under wine (the toolchain's emulator; the tests make their own wine prefix and remove it), and
#  4. the unpacked pelmarrow-replay.exe is compared with the Linux checker: a replay and a
#     ranking in folders named in Japanese give the same bytes and status, its help is the
#     Linux checker's without --video (which it cannot do), what is no replay is refused with
#     status 2, and pelmarrow.exe --version names the project's version.
# The Linux build (the first argument, build/ by default) gives the Linux replay checker and the
# end-to-end test program; what of it is missing is built. Everything started is stopped again,
# and the temporary folder removed, however the script ends.
#   bash scripts/test-windows.sh [LINUX_BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
# shellcheck source-path=SCRIPTDIR source=result.sh
. "$here/scripts/result.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_TEST_PACKAGES[@]}" \
  "${PELMARROW_WINDOWS_PACKAGES[@]}" "${PELMARROW_WINDOWS_TEST_PACKAGES[@]}"

linux="$(realpath -m -- "${1:-$here/build}")"  # absolute: the script changes folders
golden="$here/tests/golden"
wine=/usr/lib/wine/wine64
prefix_tool="$here/tests/support/wine_prefix.sh"
started=$SECONDS
failed=0

say() { printf 'test-windows: %s\n' "$*"; }
fail() {
  say "FAILED: $*"
  failed=1
}

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-windows-test.XXXXXX")"
e2e_pid=""
cleanup() {
  if [ -n "$e2e_pid" ]; then
    kill -TERM -- "-$e2e_pid" 2>/dev/null || true
    wait "$e2e_pid" 2>/dev/null || true
  fi
  bash "$prefix_tool" remove "$tmp/prefix" "$wine" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Wine reads the programs' arguments and names as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8

# The Linux side: the checker the Windows one is compared with, and the end-to-end tests.
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMARROW_SERVER=OFF >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target pelmarrow-replay windows_e2e_tests >/dev/null

zip=""
pelmarrow_result_of zip "$here/scripts/build-windows.sh" >/dev/null
windows="$(dirname "$zip")"
# The package, unpacked where a player might put it.
say "package $(basename "$zip"), $(stat -c %s "$zip") bytes, built in $((SECONDS - started)) s"
unpacked="$tmp/ゲーム フォルダ"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
game="$unpacked/$(basename "$zip" .zip)"
expected="IPA_Font_License_Agreement_v1.0.txt LICENSE.txt README.txt S1.wav S2.wav S3.wav ipag.ttf pelmarrow-replay.exe pelmarrow.exe"
listed="$(cd "$game" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')"
[ "$listed" = "$expected " ] || fail "the zip holds: $listed; expected: $expected"
# The players' README: the plain text of packaging/windows-README.txt.in with the version
# filled in and Windows' line ends, not the source's Markdown.
readme="$game/README.txt"
version_number="$(sed -n 's/^project(Pelmarrow VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
if ! cmp -s <(tr -d '\r' <"$readme") <(sed "s/@PROJECT_VERSION@/$version_number/g" "$here/packaging/windows-README.txt.in"); then
  fail "README.txt is not packaging/windows-README.txt.in with the version filled in"
fi
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without Windows' line end"
if grep -qE '```|bash scripts|\bapt\b|@[A-Z_]+@' "$readme" || ! grep -qF '%APPDATA%\Pelmarrow' "$readme"; then
  fail "README.txt speaks of the source, or not of %APPDATA%\\Pelmarrow"
fi
for exe in "$game"/*.exe; do
  # The application manifest, per-monitor DPI aware, among the program's resources.
  x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$tmp/resources"
  grep -qF '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
    "$tmp/resources" || fail "$(basename "$exe") has no manifest declaring per-monitor DPI awareness"
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        imm32.dll | version.dll | winmm.dll | setupapi.dll | msvcrt.dll | winhttp.dll) ;;
      *) fail "$(basename "$exe") needs $dll, which is not part of Windows" ;;
    esac
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p')
done

# The end-to-end tests take over three minutes (a whole game): they start first and run
# beside the rest, with their temporary files in this script's folder.
mkdir -p "$tmp/e2e"
set -m
TMPDIR="$tmp/e2e" PELMARROW_WINDOWS_GAME="$game" "$linux/tests/e2e/windows_e2e_tests" >"$tmp/e2e.log" 2>&1 &
e2e_pid=$!
set +m

# The unit, fault and golden tests, through ctest: each program under wine, side by side.
t=$SECONDS
if (cd "$windows" && ctest -j"$(nproc)" --no-tests=error --output-on-failure >"$tmp/ctest.log" 2>&1); then
  say "unit, fault and golden tests under wine: $(grep -h 'tests passed' "$tmp/ctest.log") in $((SECONDS - t)) s"
else
  fail "unit, fault and golden tests under wine:"
  grep -v '^ *[0-9]*/[0-9]* Test *#[0-9]*: .* Passed' "$tmp/ctest.log" | tail -n 80
fi

# A prefix for the package's console programs, with one persistent wineserver, wine's output
# always to files (never pipes, which its helper processes would hold open), no sound driver
# and no X display: these programs open none.
t=$SECONDS
bash "$prefix_tool" make "$tmp/prefix" "$wine"
unset DISPLAY
export WINEPREFIX="$tmp/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
cd "$game"
checker() { "$wine" pelmarrow-replay.exe "$@"; }

# Names in Japanese, a ranking to verify: the same bytes and status as the Linux checker.
named="$tmp/リプレイ 集"
mkdir -p "$named"
cp "$golden/no_keys.Replay" "$named/名前 été.Replay"
cp "$golden/long_chain.Replay" "$named/Rank0.Replay"
cp "$golden/no_keys.Replay" "$named/Rank1.Replay"
{
  printf 'TRUE\r\n 80721\r\nFALSE\r\n 5\r\n'
  for _ in 2 3 4 5 6 7 8; do printf '\r\n 0\r\n'; done
} >"$named/Rank.Dat"
compare() {
  local what="$1" linux_status=0 windows_status=0
  shift
  "$linux/pelmarrow-replay" "$@" >"$tmp/linux.out" 2>&1 || linux_status=$?
  checker "$@" >"$tmp/windows.out" 2>&1 || windows_status=$?
  [ "$windows_status" = "$linux_status" ] || fail "$what: status $windows_status, on Linux $linux_status"
  cmp -s "$tmp/windows.out" "$tmp/linux.out" || fail "$what: the output differs from the Linux checker's"
}
compare "a replay named in Japanese" "$named/名前 été.Replay"
compare "--verify of a folder named in Japanese" --verify "$named"
# The help and the usage line: the Linux checker's, without --video, which this build cannot do.
"$linux/pelmarrow-replay" --help | sed '/^  pelmarrow-replay --video /,/^  pelmarrow-replay --help /{/^  pelmarrow-replay --help /!d}' >"$tmp/linux.out"
checker --help >"$tmp/windows.out" 2>&1 || fail "--help: status $?"
cmp -s "$tmp/windows.out" "$tmp/linux.out" || fail "--help differs from the Linux checker's without --video"
checker --bogus >"$tmp/windows.out" 2>&1 || true
[ "$(cat "$tmp/windows.out")" = "pelmarrow-replay: unknown option --bogus; usage: pelmarrow-replay FILE... | --verify [DIR] | --frame N|all --png OUT FILE | --help | --version" ] ||
  fail "a wrong command line says: $(cat "$tmp/windows.out")"

# What is no replay: status 2 and one line saying why.
mkdir -p "$tmp/a folder.Replay"
for what in "$tmp/a folder.Replay:Is a directory" "NUL:not a regular file" "$tmp/missing.Replay:No such file or directory"; do
  status=0
  checker "${what%:*}" >"$tmp/refused.out" 2>&1 || status=$?
  if [ "$status" -ne 2 ] || [ "$(wc -l <"$tmp/refused.out")" -ne 1 ] || ! grep -q "${what##*:}" "$tmp/refused.out"; then
    fail "${what%:*}: status $status, said: $(cat "$tmp/refused.out")"
  fi
done
"$wine" pelmarrow.exe --version >"$tmp/version.out" 2>&1 || fail "pelmarrow.exe --version: status $?"
version="pelmarrow $(sed -n 's/^project(Pelmarrow VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
[ "$(cat "$tmp/version.out")" = "$version" ] || fail "pelmarrow.exe --version says: $(cat "$tmp/version.out")"
say "replay checker under wine in $((SECONDS - t)) s"

t=$SECONDS
if wait "$e2e_pid"; then
  say "end-to-end: $(grep -h '^\[  PASSED  \]' "$tmp/e2e.log") (waited $((SECONDS - t)) s for them)"
else
  fail "end-to-end tests:"
  grep -h -B2 -A12 'Failure$\|^\[  FAILED  \]' "$tmp/e2e.log" | head -n 60
fi
e2e_pid=""
say "Windows part: $((SECONDS - started)) s"
exit "$failed"
