#!/usr/bin/env bash
# Builds the libraries of the Windows build: SDL2, SDL2_ttf (with HarfBuzz), FreeType, libpng,
# zlib and GoogleTest (gtest and gmock), all static, for x86_64-w64-mingw32 from Debian's own
# source packages, into a prefix in the cache folder outside the clone ($PELMARROW_CACHE, by
# default ~/.cache/pelmarrow). Builds only what is missing, then prints the prefix's absolute path
# as the last line of standard output; progress goes to standard error.
#
#   prefix="$(bash scripts/windows-deps.sh)"
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DCMAKE_PREFIX_PATH="$prefix" -S . -B build-windows
#
# The prefix's CMake packages: find_package(SDL2 CONFIG) gives SDL2::SDL2-static and
# SDL2::SDL2main, find_package(SDL2_ttf CONFIG) SDL2_ttf::SDL2_ttf-static (which brings SDL2,
# HarfBuzz and FreeType), find_package(PNG) PNG::PNG (with ZLIB::ZLIB), find_package(Freetype)
# Freetype::Freetype, find_package(GTest) GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main.
# Its folder is named by a hash of the pinned versions, this script, the toolchain file, the
# source fetcher and the cross compiler's package versions, so a change of any of them builds a
# new prefix. A build runs in a temporary folder and installs into a staging folder that is
# renamed into place only when everything succeeded: a prefix that exists is complete.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
toolchain="$here/cmake/toolchains/mingw-w64-x86_64.cmake"
# shellcheck source-path=SCRIPTDIR source=debian-sources.sh
. "$here/scripts/debian-sources.sh"

# Source package versions (Debian 12). FreeType's is the main archive's; the security archive's
# source packages of libpng and zlib are not served, so theirs are the main archive's too.
packages=(
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  freetype=2.12.1+dfsg-5+deb12u4
  harfbuzz=6.0.0+dfsg-3
  libsdl2=2.26.5+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  googletest=1.12.1-0.2
)
triple=x86_64-w64-mingw32

say() { printf 'windows-deps: %s\n' "$*" >&2; }
fail() {
  say "error: $*"
  exit 1
}

# Everything that decides what the prefix holds goes into its name.
prefix_key() {
  {
    printf '%s\n' "${packages[@]}"
    dpkg-query -W -f '${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
      2>/dev/null || echo "cross compiler packages missing"
    cat "${BASH_SOURCE[0]}" "$toolchain" "$here/scripts/debian-sources.sh"
  } | sha256sum | cut -c1-16
}

[ -f "$toolchain" ] || fail "the toolchain file $toolchain is missing"
cache="$(pelmarrow_cache_root)"
final="$cache/windows-x86_64/$(prefix_key)"
stamp="pelmarrow-windows-deps.txt"
if [ -f "$final/$stamp" ]; then
  printf '%s\n' "$final"
  exit 0
fi

for tool in cmake ninja make flock dpkg-source apt-get "$triple-gcc-posix" "$triple-g++-posix"; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (Debian packages: cmake ninja-build make dpkg-dev" \
      "g++-mingw-w64-x86-64-posix)"
done

jobs="$(nproc)"
mkdir -p "$cache/windows-x86_64" "$cache/logs" || fail "cannot create $cache/windows-x86_64"
rm -f "$cache/logs/windows-deps-"*.log
work="$(mktemp -d "${TMPDIR:-/tmp}/pelmarrow-windows-deps.XXXXXX")"
# The staging folder sits beside the final one so that the last step is a rename.
stage="$(mktemp -d "$cache/windows-x86_64/.staging.XXXXXX")"
chmod 755 "$stage"
background=()
# Stops the builds still running (each is a process group of its own) and removes the temporary
# folders, whatever ended the script.
cleanup() {
  local pid
  for pid in "${background[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  # Their compilers may take a moment to go: removing the folders meanwhile would race them.
  for pid in "${background[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$work" "$stage"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "building into $final ($jobs jobs)"
started=$SECONDS

# Each build below runs as a process group of its own (job control on while it starts), so that
# cleanup can stop it with everything it started.
in_background() {
  set -m
  (
    set +m
    "$@"
  ) &
  background+=("$!")
  set +m
}
# Waits for every background build, then fails with the first reason noted, if any.
wait_background() {
  local pid
  for pid in "${background[@]}"; do
    wait "$pid" || true
  done
  background=()
  if [ -s "$work/failures" ]; then
    fail "$(head -n 1 "$work/failures")"
  fi
}

# Runs one step in a subshell that stops at its first failing command (a function called as an
# `if` condition would ignore set -e), with its output in a log. On failure the log is kept in the
# cache and the reason is noted for wait_background to report.
step() {
  local name="$1" log="$work/$1.log" status t0=$SECONDS
  shift
  set +e
  (
    set -e
    "$@"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    cp "$log" "$cache/logs/windows-deps-$name.log"
    echo "$name failed; its log is $cache/logs/windows-deps-$name.log" >>"$work/failures"
    return 1
  fi
  say "$name done ($((SECONDS - t0)) s)"
}

source_of() {
  local pin
  for pin in "${packages[@]}"; do
    if [ "${pin%%=*}" = "$1" ]; then
      # The fetcher's last word says what went wrong; apt's warnings before it are left out.
      local said
      said="$(pelmarrow_debian_source "$pin" "$work/src/$1" 2>&1 >/dev/null)" ||
        fail "${said##*$'\n'}"
      return 0
    fi
  done
  fail "no pinned version for $1"
}

# Replaces the line OLD of FILE with NEW (which may be several lines); fails if OLD is not a line
# of FILE, so that a changed source is noticed instead of built unchanged.
replace_line() {
  local file="$1" old="$2" new="$3" text
  grep -qxF -- "$old" "$file" || {
    echo "$file: the line '$old' is not there"
    return 1
  }
  text="$(<"$file")"
  printf '%s\n' "${text/$'\n'"$old"$'\n'/$'\n'"$new"$'\n'}" >"$file"
}

cmake_build() {
  local src="$1" bld="$2"
  shift 2
  cmake -G Ninja -S "$src" -B "$bld" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" \
    -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF \
    "$@"
  cmake --build "$bld" -j "$jobs"
  cmake --install "$bld"
}

# zlib: only the static library (Debian's source lacks the resource file its CMake build wants).
build_zlib() {
  cd "$work/src/zlib"
  CHOST=$triple CC=$triple-gcc-posix AR=$triple-gcc-ar-posix RANLIB=$triple-gcc-ranlib-posix \
    CFLAGS="-O2" ./configure --static --prefix="$stage" --libdir="$stage/lib"
  make -j "$jobs" libz.a
  make install
}

build_libpng() {
  cmake_build "$work/src/libpng1.6" "$work/build/libpng" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

# FreeType without zlib, bzip2, brotli, harfbuzz and png: with no dependencies, the
# Freetype::Freetype target of CMake's FindFreetype (which lists none) links as it is. Its gzip
# support (only for gzip-compressed bitmap fonts and WOFF) is switched off too, so that it
# builds no copy of inflate of its own beside libz.a.
build_freetype() {
  replace_line "$work/src/freetype/include/freetype/config/ftoption.h" \
    '#define FT_CONFIG_OPTION_USE_ZLIB' '/* #undef FT_CONFIG_OPTION_USE_ZLIB */'
  cmake_build "$work/src/freetype" "$work/build/freetype" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

# HarfBuzz for SDL2_ttf, as Debian's own SDL2_ttf uses it: without it SDL2_ttf adds the width of
# synthesised bold to every glyph's advance, and bold text comes out one pixel a character wider
# than on Linux. Windows' own critical sections instead of winpthread; the include folder is
# given because HarfBuzz's CMake file reads it before defining it (its package would otherwise
# name "/harfbuzz").
build_harfbuzz() {
  cmake_build "$work/src/harfbuzz" "$work/build/harfbuzz" \
    -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON \
    -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DBUILD_TESTING=OFF
}

# SDL2 with everything a game uses: video, audio, events, timers, joystick, game controller and
# HIDAPI. Left out: the shared library and the tests.
build_sdl2() {
  cmake_build "$work/src/libsdl2" "$work/build/sdl2" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_CCACHE=OFF \
    -DSDL2_DISABLE_UNINSTALL=ON
}

# SDL2_ttf's static CMake package does not list SDL2 among the libraries linked after it, so a
# program naming SDL2::SDL2-static first fails to link. Here it lists SDL2 (and its package
# config finds SDL2), so the targets link in any order.
build_sdl2_ttf() {
  local src="$work/src/libsdl2-ttf"
  local anchor='    if(TARGET SDL2_ttf::SDL2_ttf-static)'
  # shellcheck disable=SC2016 # CMake's own $<...> and ${...}
  replace_line "$src/CMakeLists.txt" \
    'target_link_libraries(SDL2_ttf PRIVATE $<BUILD_INTERFACE:${sdl2_target_name}>)' \
    'target_link_libraries(SDL2_ttf PRIVATE ${sdl2_target_name})'
  replace_line "$src/SDL2_ttfConfig.cmake.in" "$anchor" \
    "$anchor"$'\n''        find_dependency(SDL2)'
  cmake_build "$src" "$work/build/sdl2-ttf" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF
}

# GoogleTest with Windows' own threads (gtest's default on Windows, so the headers agree).
build_googletest() {
  cmake_build "$work/src/googletest" "$work/build/googletest" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

for pin in "${packages[@]}"; do
  source_of "${pin%%=*}"
done
say "sources unpacked ($((SECONDS - started)) s)"

# Independent builds run side by side: SDL2's configure alone takes most of a minute of serial
# compiler checks, and HarfBuzz is one large file for one compiler: the other libraries are built
# meanwhile. SDL2_ttf waits for SDL2, FreeType and HarfBuzz.
freetype_then_harfbuzz() {
  step freetype build_freetype
  step harfbuzz build_harfbuzz
}
zlib_then_libpng() {
  step zlib build_zlib
  step libpng build_libpng
}
in_background step sdl2 build_sdl2
in_background freetype_then_harfbuzz
in_background zlib_then_libpng
in_background step googletest build_googletest
wait_background
in_background step sdl2-ttf build_sdl2_ttf
wait_background

# The installed text files (.pc, -config scripts, some CMake files) name the staging folder:
# point them at the final one, and make sure nothing else still names it.
rm -rf "$stage/share/man" "$stage/share/doc"
pelmarrow_relocate_prefix "$stage" "$final" || fail "the libraries cannot be moved to $final"

{
  echo "Static libraries for $triple, built by scripts/windows-deps.sh from Debian's sources:"
  printf '  %s\n' "${packages[@]}"
} >"$stage/$stamp"

if ! mv -T "$stage" "$final" 2>/dev/null; then
  # Another build of the same prefix finished first: use that one.
  [ -f "$final/$stamp" ] || fail "cannot move the finished prefix to $final"
fi
say "finished in $((SECONDS - started)) s"
printf '%s\n' "$final"
