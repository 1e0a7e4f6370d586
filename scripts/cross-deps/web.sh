# shellcheck shell=bash disable=SC2034,SC2154 # a table, read by scripts/cross-deps.sh
# The libraries of the browser build: SDL2, SDL2_ttf (with HarfBuzz), FreeType, libpng and zlib
# as static WebAssembly libraries, built with Debian's emscripten, and nlohmann-json's headers. Configure the game with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake -DPELMARROW_WEB_DEPS=<prefix>

declare -A options make_targets checks_found checks_missing recorded_options
pins=(
  "libsdl2=2.26.5+dfsg-1"
  "libsdl2-ttf=2.20.1+dfsg-2"
  "freetype=2.12.1+dfsg-5+deb12u4"
  "harfbuzz=6.0.0+dfsg-3"
  "libpng1.6=1.6.39-2+deb12u5"
  "zlib=1:1.2.13.dfsg-1"
  "nlohmann-json3=3.11.2-2"
)
libraries=(
  "zlib=zlib configure"
  "libpng=libpng1.6 cmake"
  "freetype=freetype cmake"
  "harfbuzz=harfbuzz cmake"
  "sdl2=libsdl2 cmake"
  "sdl2-ttf=libsdl2-ttf cmake"
  "nlohmann-json=nlohmann-json3 cmake"
)
# Two lanes: SDL2 on its own (then nlohmann-json, which needs nothing and builds nothing), and
# zlib, libpng, FreeType and HarfBuzz one after another; SDL2_ttf needs both. Configure steps
# run on one core, so the lanes overlap them.
waves=("sdl2 nlohmann-json,zlib libpng freetype harfbuzz" "sdl2-ttf")

cross_tools=(emcc emcmake emconfigure emmake ninja)
cross_hint="Debian packages: emscripten cmake ninja-build make dpkg-dev"
cross_cmake=(emcmake cmake -G Ninja -DCMAKE_FIND_ROOT_PATH=@STAGE@)
cross_configure=(emconfigure)
cross_make=(emmake make)
cross_drop=(share/man share/aclocal)

# The emscripten release keys the prefix: libraries built by one release are not meant to be
# linked by another. Read from its version file, which costs nothing, instead of running emcc.
if command -v emcc >/dev/null; then
  emcc_dir="$(dirname "$(readlink -f "$(command -v emcc)")")"
  if [ -f "$emcc_dir/emscripten-version.txt" ]; then
    cross_release="$(tr -d '"[:space:]' <"$emcc_dir/emscripten-version.txt")"
  else
    cross_release="$(emcc --version | head -n 1 | awk '{print $NF}')"
  fi
fi
cross_toolchain() { printf 'emscripten-%s\n' "$cross_release"; }

# emcc's JavaScript optimiser (used at -O1 and up, also by configure scripts' test links)
# needs the acorn module, which Debian keeps in /usr/share/nodejs. Without it zlib's configure
# quietly decides that vsnprintf and strerror are missing.
if [ -d /usr/share/nodejs/acorn ]; then
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
fi

# zlib: Debian's source has no win32/zlib1.rc, which its CMake build wants; its own configure
# script builds the static library.
options[zlib]="--static"
make_targets[zlib]="libz.a"

options[libpng]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"
# libpng names the assembler among its languages, for ARM and MIPS code that is not built here,
# and CMake fails to identify emcc as one after some seconds of trying. The version script
# check is for a shared library.
recorded_options[libpng]="-DCMAKE_ASM_COMPILER_ID=Clang -Dld-version-script=OFF"

# With the zlib above: with its own copy of inflate it would clash with libz.a when the game
# links both.
options[freetype]="-DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON"

# HarfBuzz for SDL2_ttf, as Debian's own SDL2_ttf uses it: without it SDL2_ttf adds the width of
# synthesised bold to every glyph's advance, and bold text comes out one pixel a character wider
# than on Linux. No threads (the game has none); the include folder is given because
# HarfBuzz's CMake file reads it before defining it (its package would otherwise name
# "/harfbuzz").
options[harfbuzz]="-DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON
  -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DBUILD_TESTING=OFF"

options[sdl2]="-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF"

# Header-only: its install is the headers and its CMake package file, nothing compiled.
options[nlohmann-json]="-DJSON_BuildTests=OFF -DJSON_Install=ON"

options[sdl2-ttf]="-DSDL2_DIR=@STAGE@/lib/cmake/SDL2 -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON
  -DSDL2TTF_SAMPLES=OFF"

# Configure checks, recorded. Every check compiles and links a test program with emcc, about
# 1.4 s each, one after another: SDL's 159 checks take nearly four minutes, the other libraries'
# few (and CMake's failing attempt to identify emcc as an assembler, for libpng) some seconds.
# With these results in their caches the configure steps take a second or two each and write
# the same SDL_config.h and build files. They hold for the emscripten release they were
# recorded from and are used only with it; PELMARROW_FULL_CHECKS=1 runs all the checks instead
# and compares their results with these.
recorded_release="3.1.6"
checks_found[sdl2]="HAVE_ABS HAVE_ACOS HAVE_ACOSF HAVE_ALLOCA1 HAVE_ALLOCA2 HAVE_ALLOCA_H HAVE_ASIN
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
checks_missing[sdl2]="HAVE_ALLOCA3 HAVE_ELF_AUX_INFO HAVE_GCC_PREFERRED_STACK_BOUNDARY HAVE_ITOA
HAVE_LIBICONV HAVE_LIBSAMPLERATE_H HAVE_LINUX_INPUT_H HAVE_NO_UNDEFINED HAVE_SYSCTLBYNAME
HAVE_WCSLCAT HAVE_WCSLCPY HAVE__I64TOA HAVE__LTOA HAVE__STRICMP HAVE__STRLWR HAVE__STRNICMP
HAVE__STRREV HAVE__STRUPR HAVE__UI64TOA HAVE__UITOA HAVE__ULTOA HAVE__WCSDUP HAVE__WCSICMP
HAVE__WCSNICMP LIBC_IS_GLIBC"
checks_found[freetype]="HAVE_UNISTD_H HAVE_FCNTL_H"
checks_missing[freetype]=""
checks_found[sdl2-ttf]=""
checks_missing[sdl2-ttf]="LIBC_IS_GLIBC"
checks_found[harfbuzz]="COMPILER_SUPPORTS_CXX11 CXX_SUPPORTS_FLAG_BSYMB_FUNCS HAVE_ATEXIT HAVE_FT_DONE_MM_VAR
HAVE_FT_GET_VAR_BLEND_COORDINATES HAVE_FT_SET_VAR_BLEND_COORDINATES HAVE_GETPAGESIZE HAVE_ISATTY
HAVE_MMAP HAVE_MPROTECT HAVE_STDBOOL_H HAVE_SYSCONF HAVE_SYS_MMAN_H HAVE_UNISTD_H"
checks_missing[harfbuzz]=""

# SDL2_ttf's package file looks FreeType up with CMake's own find module, whose target leaves
# out zlib; it looks in its own folder first, so a find module there hands over FreeType's
# package file from this prefix, which links libz.a.
cross_finish() {
  cat >lib/cmake/SDL2_ttf/FindFreetype.cmake <<'EOF'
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
}
