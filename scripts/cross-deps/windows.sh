# shellcheck shell=bash disable=SC2034,SC2154 # a table, read by scripts/cross-deps.sh
# The libraries of the Windows build: SDL2, SDL2_ttf (with HarfBuzz), FreeType, libpng, zlib and
# GoogleTest (gtest and gmock), all static, and the header-only nlohmann-json and cpp-httplib (the
# tests' servers), for x86_64-w64-mingw32 with Debian's mingw-w64.
# Configure the game with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<prefix>
# The prefix's CMake packages: find_package(SDL2 CONFIG) gives SDL2::SDL2-static and
# SDL2::SDL2main, find_package(SDL2_ttf CONFIG) SDL2_ttf::SDL2_ttf-static (which brings SDL2,
# HarfBuzz and FreeType), find_package(PNG) PNG::PNG (with ZLIB::ZLIB), find_package(Freetype)
# Freetype::Freetype, find_package(GTest) GTest::gtest, GTest::gtest_main, GTest::gmock and
# GTest::gmock_main, find_package(nlohmann_json CONFIG) nlohmann_json::nlohmann_json,
# find_package(httplib CONFIG) httplib::httplib (with Windows' sockets).

triple=x86_64-w64-mingw32
toolchain="$here/cmake/toolchains/mingw-w64-x86_64.cmake"

# Source package versions (Debian 12). FreeType's is the main archive's; the security archive's
# source packages of libpng and zlib are not served, so theirs are the main archive's too.
declare -A options make_targets checks_found checks_missing recorded_options
pins=(
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  freetype=2.12.1+dfsg-5+deb12u4
  harfbuzz=6.0.0+dfsg-3
  libsdl2=2.26.5+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  googletest=1.12.1-0.2
  nlohmann-json3=3.11.2-2
  cpp-httplib=0.11.4+ds-1+deb12u1
)
libraries=(
  "zlib=zlib configure"
  "libpng=libpng1.6 cmake"
  "freetype=freetype cmake"
  "harfbuzz=harfbuzz cmake"
  "sdl2=libsdl2 cmake"
  "sdl2-ttf=libsdl2-ttf cmake"
  "googletest=googletest cmake"
  "nlohmann-json=nlohmann-json3 cmake"
  "cpp-httplib=cpp-httplib cmake"
)
# Independent builds run side by side: SDL2's configure alone takes most of a minute of serial
# compiler checks, and HarfBuzz is one large file for one compiler: the other libraries are built
# meanwhile. SDL2_ttf waits for SDL2, FreeType and HarfBuzz.
waves=("sdl2,freetype harfbuzz,zlib libpng,googletest nlohmann-json cpp-httplib" "sdl2-ttf")

cross_tools=(ninja "$triple-gcc-posix" "$triple-g++-posix")
cross_hint="Debian packages: cmake ninja-build make dpkg-dev g++-mingw-w64-x86-64-posix"
# (Without the toolchain's emulator, wine, whose presence must not change what is built.)
cross_cmake=(cmake -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPELMARROW_NO_EMULATOR=ON
  -DCMAKE_PREFIX_PATH=@STAGE@)
cross_configure=(env CHOST="$triple" CC="$triple-gcc-posix" AR="$triple-gcc-ar-posix"
  RANLIB="$triple-gcc-ranlib-posix" CFLAGS=-O2)
cross_make=(make)
cross_drop=(share/man share/doc)
cross_toolchain() {
  dpkg-query -W -f '${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    2>/dev/null || echo "cross compiler packages missing"
  cat "$toolchain"
}

# zlib: only the static library (Debian's source lacks the resource file its CMake build wants).
options[zlib]="--static --libdir=@STAGE@/lib"
make_targets[zlib]="libz.a"

options[libpng]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"

# FreeType without zlib, bzip2, brotli, harfbuzz and png: with no dependencies, the
# Freetype::Freetype target of CMake's FindFreetype (which lists none) links as it is. Its gzip
# support (only for gzip-compressed bitmap fonts and WOFF) is switched off too, so that it
# builds no copy of inflate of its own beside libz.a.
options[freetype]="-DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON"
patch_freetype() {
  replace_line include/freetype/config/ftoption.h \
    '#define FT_CONFIG_OPTION_USE_ZLIB' '/* #undef FT_CONFIG_OPTION_USE_ZLIB */'
}

# HarfBuzz for SDL2_ttf, as Debian's own SDL2_ttf uses it: without it SDL2_ttf adds the width of
# synthesised bold to every glyph's advance, and bold text comes out one pixel a character wider
# than on Linux. Windows' own critical sections instead of winpthread; the include folder is
# given because HarfBuzz's CMake file reads it before defining it (its package would otherwise
# name "/harfbuzz").
options[harfbuzz]="-DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_DISABLE_FIND_PACKAGE_Threads=ON
  -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DBUILD_TESTING=OFF"

# SDL2 with everything a game uses: video, audio, events, timers, joystick, game controller and
# HIDAPI. Left out: the shared library and the tests.
options[sdl2]="-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_CCACHE=OFF
  -DSDL2_DISABLE_UNINSTALL=ON"

# SDL2_ttf's static CMake package does not list SDL2 among the libraries linked after it, so a
# program naming SDL2::SDL2-static first fails to link. Here it lists SDL2 (and its package
# config finds SDL2), so the targets link in any order.
options[sdl2-ttf]="-DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF"
patch_sdl2_ttf() {
  local anchor='    if(TARGET SDL2_ttf::SDL2_ttf-static)'
  # shellcheck disable=SC2016 # CMake's own $<...> and ${...}
  replace_line CMakeLists.txt \
    'target_link_libraries(SDL2_ttf PRIVATE $<BUILD_INTERFACE:${sdl2_target_name}>)' \
    'target_link_libraries(SDL2_ttf PRIVATE ${sdl2_target_name})' &&
    replace_line SDL2_ttfConfig.cmake.in "$anchor" "$anchor"$'\n''        find_dependency(SDL2)'
}

# GoogleTest with Windows' own threads (gtest's default on Windows, so the headers agree).
options[googletest]="-DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON"

# nlohmann-json: only its headers and its CMake package, without its tests.
options[nlohmann-json]="-DJSON_BuildTests=OFF -DJSON_Install=ON"

# cpp-httplib: header-only, plain HTTP (the tests' loopback servers); whatever else the prefix
# holds (zlib) must not change what its package asks to be linked.
options[cpp-httplib]="-DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF
  -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF -DHTTPLIB_COMPILE=OFF"
