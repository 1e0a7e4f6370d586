#!/usr/bin/env bash
# Builds the libraries of the browser build as static WebAssembly libraries with emscripten:
# SDL2, SDL2_ttf (with HarfBuzz), FreeType, libpng and zlib, from Debian's own source packages at pinned
# versions. They go into a prefix in the cache folder outside the clone, named after the
# versions, the emscripten release and a hash of this script, so that a change to any of them
# builds a new prefix and an unchanged one is reused at once.
#
#   bash scripts/web-deps.sh
#
# Builds what is missing and prints the prefix's absolute path as the last line of standard
# output; progress goes to standard error. Configure the game with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake -DPELMARROW_WEB_DEPS=<that path>
#
# Environment:
#   PELMARROW_CACHE            cache root (default ~/.cache/pelmarrow), see debian-sources.sh
#   PELMARROW_JOBS             parallel compile jobs (default: the cores this process may use)
#   PELMARROW_WEB_FULL_CHECKS  1: run every configure check instead of using the results
#                              recorded below, and compare the two
#
# Everything is built in a temporary folder and installed into a staging folder, which is moved
# into place only when every library has been built; a failed run leaves no prefix behind.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script="$here/$(basename "${BASH_SOURCE[0]}")"

sources=(
  "libsdl2=2.26.5+dfsg-1"
  "libsdl2-ttf=2.20.1+dfsg-2"
  "freetype=2.12.1+dfsg-5+deb12u4"
  "harfbuzz=6.0.0+dfsg-3"
  "libpng1.6=1.6.39-2+deb12u5"
  "zlib=1:1.2.13.dfsg-1"
)

fail() {
  echo "web-deps: $*" >&2
  exit 1
}
say() { echo "web-deps: [${SECONDS}s] $*" >&2; }

command -v emcc >/dev/null || fail "emcc not found (install Debian's emscripten package)"

# The emscripten release keys the prefix: libraries built by one release are not meant to be
# linked by another. Read from its version file, which costs nothing, instead of running emcc.
emcc_dir="$(dirname "$(readlink -f "$(command -v emcc)")")"
if [ -f "$emcc_dir/emscripten-version.txt" ]; then
  emscripten_version="$(tr -d '"[:space:]' < "$emcc_dir/emscripten-version.txt")"
else
  emscripten_version="$(emcc --version | head -n 1 | awk '{print $NF}')"
fi

# shellcheck source-path=SCRIPTDIR source=debian-sources.sh
. "$here/debian-sources.sh"
cache="$(pelmarrow_cache_root)/web-deps"
key="emscripten-$emscripten_version ${sources[*]} script-$(sha256sum < "$script" | cut -c1-64)"
hash="$(printf '%s' "$key" | sha256sum | cut -c1-12)"
sdl_version="${sources[0]#*=}"
prefix="$cache/emscripten-$emscripten_version-sdl2-${sdl_version%%+*}-$hash"

if [ -f "$prefix/web-deps.key" ]; then
  printf '%s\n' "$prefix"
  exit 0
fi

for tool in emcmake emconfigure emmake cmake make dpkg-source flock sha256sum; do
  command -v "$tool" >/dev/null || fail "$tool not found"
done
mkdir -p "$cache" || fail "cannot create $cache"

# One build at a time in this cache: a second run waits, then finds the first one's result.
exec 8>"$cache/build.lock"
flock 8
if [ -f "$prefix/web-deps.key" ]; then
  printf '%s\n' "$prefix"
  exit 0
fi

jobs="${PELMARROW_JOBS:-$(nproc)}"
# The prefix is named by the versions and this script alone: flags from the caller's
# environment must not change what goes into it.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
generator=("-G" "Unix Makefiles")
command -v ninja >/dev/null && generator=("-G" "Ninja")
# emcc's JavaScript optimiser (used at -O1 and up, also by configure scripts' test links)
# needs the acorn module, which Debian keeps in /usr/share/nodejs. Without it zlib's configure
# quietly decides that vsnprintf and strerror are missing.
if [ -d /usr/share/nodejs/acorn ]; then
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
fi

work="$(mktemp -d "$cache/build.XXXXXX")" || fail "cannot create a build folder in $cache"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
logs="$work/logs"
mkdir -p "$stage" "$logs" "$work/src" "$work/build"

# Runs one step with its output in a log; on failure keeps that log and says where it is.
step() {
  local name="$1"
  shift
  if ! "$@" >>"$logs/$name.log" 2>&1; then
    cp "$logs/$name.log" "$cache/failed-$name.log"
    fail "$name failed to build (log: $cache/failed-$name.log)"
  fi
}

cmake_library() {
  local name="$1" src="$2"
  shift 2
  step "$name" emcmake cmake "${generator[@]}" -S "$src" -B "$work/build/$name" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_FIND_ROOT_PATH="$stage" -DBUILD_SHARED_LIBS=OFF "$@"
  step "$name" cmake --build "$work/build/$name" -j "$jobs"
  step "$name" cmake --install "$work/build/$name"
}

# Configure checks, recorded. Every check compiles and links a test program with emcc, about
# 1.4 s each, one after another: SDL's 159 checks take nearly four minutes, the other libraries'
# few (and CMake's failing attempt to identify emcc as an assembler, for libpng) some seconds.
# With these results in their caches the configure steps take a second or two each and write
# the same SDL_config.h and build files. They hold for the emscripten release they were
# recorded from and are used only with it; PELMARROW_WEB_FULL_CHECKS=1 runs all the checks
# instead and compares their results with these.
recorded_release="3.1.6"
sdl_found="HAVE_ABS HAVE_ACOS HAVE_ACOSF HAVE_ALLOCA1 HAVE_ALLOCA2 HAVE_ALLOCA_H HAVE_ASIN
HAVE_ASINF HAVE_ATAN HAVE_ATAN2 HAVE_ATAN2F HAVE_ATANF HAVE_ATOF HAVE_ATOI HAVE_BCOPY HAVE_BSEARCH
HAVE_BUILTIN_ICONV HAVE_CALLOC HAVE_CEIL HAVE_CEILF HAVE_COPYSIGN HAVE_COPYSIGNF HAVE_COS HAVE_COSF
HAVE_CTYPE_H HAVE_DLOPEN_IN_LIBC HAVE_EXP HAVE_EXPF HAVE_FABS HAVE_FABSF HAVE_FLOAT_H HAVE_FLOOR
HAVE_FLOORF HAVE_FMOD HAVE_FMODF HAVE_FOPEN64 HAVE_FREE HAVE_FSEEKO HAVE_FSEEKO64 HAVE_GCC_ATOMICS
HAVE_GCC_FVISIBILITY HAVE_GCC_NO_STRICT_ALIASING HAVE_GCC_WALL
HAVE_GCC_WDECLARATION_AFTER_STATEMENT HAVE_GCC_WSHADOW HAVE_GETAUXVAL HAVE_GETENV HAVE_ICONV_H
HAVE_INDEX HAVE_INTTYPES_H HAVE_LIBM HAVE_LIMITS_H HAVE_LOG HAVE_LOG10 HAVE_LOG10F HAVE_LOGF
HAVE_LROUND HAVE_LROUNDF HAVE_MALLOC HAVE_MALLOC_H HAVE_MATH_H HAVE_MEMCMP HAVE_MEMCPY HAVE_MEMMOVE
HAVE_MEMORY_H HAVE_MEMSET HAVE_MPROTECT HAVE_M_PI HAVE_NANOSLEEP HAVE_O_CLOEXEC HAVE_POLL HAVE_POW
HAVE_POWF HAVE_PUTENV HAVE_QSORT HAVE_REALLOC HAVE_RINDEX HAVE_ROUND HAVE_ROUNDF HAVE_SA_SIGACTION
HAVE_SCALBN HAVE_SCALBNF HAVE_SETENV HAVE_SETJMP HAVE_SIGACTION HAVE_SIGNAL_H HAVE_SIN HAVE_SINF
HAVE_SQRT HAVE_SQRTF HAVE_SSCANF HAVE_STDARG_H HAVE_STDDEF_H HAVE_STDINT_H HAVE_STDIO_H
HAVE_STDLIB_H HAVE_STRCASECMP HAVE_STRCASESTR HAVE_STRCHR HAVE_STRCMP HAVE_STRINGS_H HAVE_STRING_H
HAVE_STRLCAT HAVE_STRLCPY HAVE_STRLEN HAVE_STRNCASECMP HAVE_STRNCMP HAVE_STRRCHR HAVE_STRSTR
HAVE_STRTOD HAVE_STRTOK_R HAVE_STRTOL HAVE_STRTOLL HAVE_STRTOUL HAVE_STRTOULL HAVE_SYSCONF
HAVE_SYS_TYPES_H HAVE_TAN HAVE_TANF HAVE_TRUNC HAVE_TRUNCF HAVE_UNSETENV HAVE_VSNPRINTF
HAVE_VSSCANF HAVE_WCHAR_H HAVE_WCSCASECMP HAVE_WCSCMP HAVE_WCSDUP HAVE_WCSLEN HAVE_WCSNCASECMP
HAVE_WCSNCMP HAVE_WCSSTR HAVE__EXIT STDC_HEADERS"
sdl_missing="HAVE_ALLOCA3 HAVE_ELF_AUX_INFO HAVE_GCC_PREFERRED_STACK_BOUNDARY HAVE_ITOA
HAVE_LIBICONV HAVE_LIBSAMPLERATE_H HAVE_LINUX_INPUT_H HAVE_NO_UNDEFINED HAVE_SYSCTLBYNAME
HAVE_WCSLCAT HAVE_WCSLCPY HAVE__I64TOA HAVE__LTOA HAVE__STRICMP HAVE__STRLWR HAVE__STRNICMP
HAVE__STRREV HAVE__STRUPR HAVE__UI64TOA HAVE__UITOA HAVE__ULTOA HAVE__WCSDUP HAVE__WCSICMP
HAVE__WCSNICMP LIBC_IS_GLIBC"
freetype_found="HAVE_UNISTD_H HAVE_FCNTL_H"
freetype_missing=""
ttf_found=""
ttf_missing="LIBC_IS_GLIBC"
harfbuzz_found="COMPILER_SUPPORTS_CXX11 CXX_SUPPORTS_FLAG_BSYMB_FUNCS HAVE_ATEXIT HAVE_FT_DONE_MM_VAR
HAVE_FT_GET_VAR_BLEND_COORDINATES HAVE_FT_SET_VAR_BLEND_COORDINATES HAVE_GETPAGESIZE HAVE_ISATTY
HAVE_MMAP HAVE_MPROTECT HAVE_STDBOOL_H HAVE_SYSCONF HAVE_SYS_MMAN_H HAVE_UNISTD_H"
harfbuzz_missing=""

use_recorded=0
if [ "${PELMARROW_WEB_FULL_CHECKS:-0}" != 1 ] && [ "$emscripten_version" = "$recorded_release" ]; then
  use_recorded=1
fi

# Writes the recorded results as a CMake initial cache and prints the option that loads it
# (nothing when they are not used).
recorded_options() {
  local name="$1" found="$2" missing="$3" v
  [ "$use_recorded" = 1 ] || return 0
  {
    for v in $found; do printf 'set(%s 1 CACHE INTERNAL "")\n' "$v"; done
    for v in $missing; do printf 'set(%s "" CACHE INTERNAL "")\n' "$v"; done
  } > "$work/$name-checks.cmake"
  printf '%s\n' -C "$work/$name-checks.cmake"
}

# After a configure that ran the checks itself: did they give the recorded results?
compare_checks() {
  local name="$1" found="$2" missing="$3" v got differ=0
  if [ "$use_recorded" = 1 ] || [ "$emscripten_version" != "$recorded_release" ]; then
    return 0
  fi
  for v in $found $missing; do
    got="$(sed -n "s/^$v:INTERNAL=//p" "$work/build/$name/CMakeCache.txt")"
    case " ${found//$'\n'/ } " in
      *" $v "*) [ "$got" = 1 ] || { say "$name check $v: recorded 1, now '$got'"; differ=1; } ;;
      *) [ -z "$got" ] || { say "$name check $v: recorded empty, now '$got'"; differ=1; } ;;
    esac
  done
  # Checks that ran but are not recorded: their docstrings in the cache name them.
  while IFS= read -r v; do
    case " ${found//$'\n'/ } ${missing//$'\n'/ } " in
      *" $v "*) ;;
      *) say "$name check $v: not recorded"; differ=1 ;;
    esac
  done < <(awk '/^\/\/(Have (symbol|include|library|function)|Test) /{doc=1; next}
      doc && /^[A-Za-z0-9_]+:INTERNAL=/{sub(/:.*/, ""); print} {doc=0}' \
      "$work/build/$name/CMakeCache.txt")
  if [ "$differ" = 0 ]; then
    say "$name: its configure checks gave the recorded results"
  else
    say "$name: its configure checks differ from the recorded results"
  fi
}

build_zlib() {
  # Debian's zlib source has no win32/zlib1.rc, which its CMake build wants; its own configure
  # script builds the static library.
  cp -a "$work/src/zlib" "$work/build/zlib"
  (
    cd "$work/build/zlib"
    step zlib emconfigure ./configure --static --prefix="$stage"
    step zlib emmake make -j "$jobs" libz.a
    step zlib emmake make install
  )
}

build_libpng() {
  local recorded=()
  # libpng names the assembler among its languages, for ARM and MIPS code that is not built
  # here, and CMake fails to identify emcc as one after some seconds of trying. The version
  # script check is for a shared library.
  if [ "$use_recorded" = 1 ]; then
    recorded=(-DCMAKE_ASM_COMPILER_ID=Clang -Dld-version-script=OFF)
  fi
  cmake_library libpng "$work/src/libpng1.6" "${recorded[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_freetype() {
  # With the zlib above: with its own copy of inflate it would clash with libz.a when the game
  # links both.
  local recorded
  mapfile -t recorded < <(recorded_options freetype "$freetype_found" "$freetype_missing")
  cmake_library freetype "$work/src/freetype" "${recorded[@]}" -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  compare_checks freetype "$freetype_found" "$freetype_missing"
}

# HarfBuzz for SDL2_ttf, as Debian's own SDL2_ttf uses it: without it SDL2_ttf adds the width of
# synthesised bold to every glyph's advance, and bold text comes out one pixel a character wider
# than on Linux. No threads (the game has none); the include folder is given because
# HarfBuzz's CMake file reads it before defining it (its package would otherwise name
# "/harfbuzz").
build_harfbuzz() {
  local recorded
  mapfile -t recorded < <(recorded_options harfbuzz "$harfbuzz_found" "$harfbuzz_missing")
  cmake_library harfbuzz "$work/src/harfbuzz" "${recorded[@]}" -DCMAKE_INSTALL_INCLUDEDIR=include \
    -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF \
    -DHB_BUILD_UTILS=OFF -DBUILD_TESTING=OFF
  compare_checks harfbuzz "$harfbuzz_found" "$harfbuzz_missing"
}

build_sdl2() {
  local recorded
  mapfile -t recorded < <(recorded_options sdl2 "$sdl_found" "$sdl_missing")
  cmake_library sdl2 "$work/src/libsdl2" "${recorded[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_PTHREADS=OFF
  compare_checks sdl2 "$sdl_found" "$sdl_missing"
}

build_sdl2_ttf() {
  local recorded
  mapfile -t recorded < <(recorded_options sdl2_ttf "$ttf_found" "$ttf_missing")
  cmake_library sdl2_ttf "$work/src/libsdl2-ttf" "${recorded[@]}" \
    -DSDL2_DIR="$stage/lib/cmake/SDL2" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
    -DSDL2TTF_SAMPLES=OFF
  compare_checks sdl2_ttf "$ttf_found" "$ttf_missing"
}

say "building the libraries into $prefix"
say "fetching Debian's source packages"
for pin in "${sources[@]}"; do
  if ! pelmarrow_debian_source "$pin" "$work/src/${pin%%=*}" 2>>"$logs/sources.log"; then
    cp "$logs/sources.log" "$cache/failed-sources.log"
    fail "cannot get the source package $pin (log: $cache/failed-sources.log)"
  fi
done
[ "$use_recorded" = 1 ] || say "running every configure check (SDL2's take about four minutes)"

# Two lanes: SDL2 on its own, and zlib, libpng, FreeType and HarfBuzz one after another;
# SDL2_ttf needs both. Configure steps run on one core, so the lanes overlap them. SDL2's lane is a process
# group of its own (job control), ended with the script if the other lane fails.
set -m
(
  say "SDL2"
  build_sdl2
  say "SDL2 built"
) &
sdl_lane=$!
# (Standard error is closed first: the shell would report the ended lane there.)
trap 'exec 2>/dev/null; kill -- -"$sdl_lane" || true; rm -rf "$work"' EXIT
say "zlib"
build_zlib
say "libpng"
build_libpng
say "FreeType"
build_freetype
say "HarfBuzz"
build_harfbuzz
wait "$sdl_lane" || exit 1
set +m
trap 'rm -rf "$work"' EXIT
say "SDL2_ttf"
build_sdl2_ttf

# SDL2_ttf's package file looks FreeType up with CMake's own find module, whose target leaves
# out zlib; it looks in its own folder first, so a find module there hands over FreeType's
# package file from this prefix, which links libz.a.
cat > "$stage/lib/cmake/SDL2_ttf/FindFreetype.cmake" <<'EOF'
# FreeType from this prefix, through its own package file, so that its zlib is linked too.
if(NOT TARGET freetype)
  include("${CMAKE_CURRENT_LIST_DIR}/../freetype/freetype-config.cmake")
endif()
if(NOT TARGET Freetype::Freetype)
  add_library(Freetype::Freetype INTERFACE IMPORTED)
  set_target_properties(Freetype::Freetype PROPERTIES INTERFACE_LINK_LIBRARIES freetype)
endif()
get_filename_component(_pelmarrow_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(FREETYPE_FOUND TRUE)
set(Freetype_FOUND TRUE)
set(FREETYPE_INCLUDE_DIRS "${_pelmarrow_prefix}/include/freetype2")
set(FREETYPE_LIBRARIES Freetype::Freetype)
set(FREETYPE_VERSION_STRING 2.12.1)
unset(_pelmarrow_prefix)
EOF

# The package files, pkg-config files and config scripts name the staging folder; point them
# at the final place. Nothing may name the staging folder afterwards.
pelmarrow_relocate_prefix "$stage" "$prefix" || fail "the libraries cannot be moved to $prefix"
if [ -n "$(find "$stage" -type l -lname "$stage*")" ]; then
  fail "a link in the staging folder points into it"
fi
rm -rf "$stage/share/man" "$stage/share/aclocal"

printf '%s\n' "$key" > "$stage/web-deps.key"
rm -rf "$prefix"
mv "$stage" "$prefix" || fail "cannot move the libraries to $prefix"
rm -f "$cache"/failed-*.log
say "done"
printf '%s\n' "$prefix"
