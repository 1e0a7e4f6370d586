#!/usr/bin/env bash
# Builds the Windows package and tests it under Debian's wine64:
#  1. the zip of scripts/package.sh windows: its files, and programs that need only Windows' own
#     DLLs; it is unpacked into a folder named in Japanese, as a player may unpack it anywhere;
#  2. the end-to-end tests of the unpacked pelmarrow.exe in wine's virtual desktop on a private
#     Xvfb (build/tests/e2e/windows_e2e_tests, which makes its own wine prefix), while
#  3. the unit and fault test programs built for Windows run under wine, all at once, and
#  4. the unpacked pelmarrow-replay.exe plays every golden replay: its output must be the stored
#     JSON byte for byte (what the Linux build gives), its frame pictures must decode to the
#     stored digests, a replay and a ranking in folders named in Japanese must give what the
#     Linux checker gives, and what is no replay is refused with status 2.
# The Linux build (the first argument, build/ by default) gives png_pixels, the Linux replay
# checker and the end-to-end test program; what of it is missing is built. Wine runs in
# prefixes of its own in a temporary folder, each with one persistent wineserver; everything
# started is stopped again, and the folder removed, however the script ends.
#   bash scripts/test-windows.sh [LINUX_BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=deps.sh
. "$here/scripts/deps.sh"
pelmarrow_need_packages "${PELMARROW_BUILD_PACKAGES[@]}" "${PELMARROW_TEST_PACKAGES[@]}" \
  "${PELMARROW_WINDOWS_PACKAGES[@]}" "${PELMARROW_WINDOWS_TEST_PACKAGES[@]}"

linux="$(realpath -m -- "${1:-$here/build}")"  # absolute: the script changes folders
golden="$here/tests/golden"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
started=$SECONDS
failed=0

say() { printf 'test-windows: %s\n' "$*"; }
fail() {
  say "FAILED: $*"
  failed=1
}

tmp="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-windows-test.XXXXXX")"
e2e_pid=""
server_up=0
cleanup() {
  if [ -n "$e2e_pid" ]; then
    kill -TERM -- "-$e2e_pid" 2>/dev/null || true
    wait "$e2e_pid" 2>/dev/null || true
  fi
  if [ "$server_up" -eq 1 ]; then
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Wine reads the programs' arguments and names as UTF-8 only in a UTF-8 locale.
export LC_ALL=C.UTF-8

# The Linux side: the tools that check the Windows programs' output.
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target pelmarrow-replay png_pixels windows_e2e_tests >/dev/null

# The package, unpacked where a player might put it.
zip="$(bash "$here/scripts/package.sh" windows | tail -n 1)"
say "package $(basename "$zip"), $(stat -c %s "$zip") bytes, built in $((SECONDS - started)) s"
unpacked="$tmp/ゲーム フォルダ"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
game="$unpacked/$(basename "$zip" .zip)"
expected="IPA_Font_License_Agreement_v1.0.txt LICENSE.txt README.txt S1.wav S2.wav S3.wav ipag.ttf pelmarrow-replay.exe pelmarrow.exe"
listed="$(cd "$game" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')"
[ "$listed" = "$expected " ] || fail "the zip holds: $listed; expected: $expected"
for exe in "$game"/*.exe; do
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        imm32.dll | version.dll | winmm.dll | setupapi.dll | msvcrt.dll) ;;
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

# A prefix for the console programs: one persistent wineserver first, wine's output always
# to files (never pipes, which its helper processes would hold open), no sound driver. No X
# display: these programs open none.
unset DISPLAY
export WINEPREFIX="$tmp/prefix" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
t=$SECONDS
"$wineserver" -p >"$tmp/wineserver.log" 2>&1
server_up=1
"$wine" wineboot >"$tmp/wineboot.log" 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >>"$tmp/wineboot.log" 2>&1
say "wine prefix made in $((SECONDS - t)) s"

# The unit and fault tests, each program in a wine process of its own, all at once.
t=$SECONDS
declare -A runs=()
cd "$here/build-windows"
for program in *_tests.exe; do
  "$wine" "$program" >"$tmp/$program.log" 2>&1 &
  runs[$program]=$!
done
for program in "${!runs[@]}"; do
  if wait "${runs[$program]}"; then
    say "$program: $(grep -h '^\[  PASSED  \]' "$tmp/$program.log")"
  else
    fail "$program:"
    grep -h -A3 '^\[  FAILED  \]\|Failure$' "$tmp/$program.log" | head -n 40
  fi
done
say "unit and fault tests under wine in $((SECONDS - t)) s"

# The replay checker of the package against the golden files and the Linux checker.
t=$SECONDS
cd "$game"
checker() { "$wine" pelmarrow-replay.exe "$@"; }
for replay in "$golden"/*.Replay; do
  name="$(basename "$replay" .Replay)"
  checker "$replay" >"$tmp/$name.json" 2>"$tmp/$name.err" || fail "$name: status $?"
  cmp -s "$tmp/$name.json" "$golden/$name.json" || fail "$name: the end state differs from $golden/$name.json"
done
while read -r replay frame digest; do
  checker --frame "$frame" --png "$tmp/frame-$frame.png" "$golden/$replay" >"$tmp/frame.err" 2>&1 ||
    fail "$replay frame $frame: status $?"
  got="$("$linux/tests/golden/png_pixels" "$tmp/frame-$frame.png" | sha256sum | cut -c1-64)" || got="unreadable"
  [ "$got" = "$digest" ] || fail "$replay frame $frame: its pixels differ from the stored digest"
done <"$golden/frames.txt"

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
compare "--help" --help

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
