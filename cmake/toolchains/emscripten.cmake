# Browser build with emscripten, against the static libraries that `scripts/cross-deps.sh web`
# builds (SDL2, SDL2_ttf, FreeType, libpng, zlib).
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/emscripten.cmake \
#     -DPELMARROW_WEB_DEPS=PREFIX -S . -B build-web
#
# with PREFIX the folder that script hands over (scripts/build-web.sh does all this).
# (A prefix in CMAKE_PREFIX_PATH that holds lib/cmake/SDL2 serves as well.) Then
#   find_package(SDL2 CONFIG)      SDL2::SDL2 (the same as SDL2::SDL2-static), SDL2::SDL2main
#   find_package(SDL2_ttf CONFIG)  SDL2_ttf::SDL2_ttf-static (brings HarfBuzz, FreeType and zlib along)
#   find_package(PNG), find_package(ZLIB), pkg_check_modules(... libpng zlib sdl2 freetype2)
# all find that prefix. Emscripten's sysroot carries an SDL2 package file that means its
# -sUSE_SDL=2 port, which needs the internet: it is never used.

# Emscripten's own platform file, beside the real emcc (Debian: /usr/share/emscripten).
find_program(PELMARROW_EMCC emcc)
set(_pelmarrow_platform_file "")
if(PELMARROW_EMCC)
  get_filename_component(_pelmarrow_emcc_dir "${PELMARROW_EMCC}" REALPATH)
  get_filename_component(_pelmarrow_emcc_dir "${_pelmarrow_emcc_dir}" DIRECTORY)
  set(_pelmarrow_platform_file "${_pelmarrow_emcc_dir}/cmake/Modules/Platform/Emscripten.cmake")
endif()
if(NOT EXISTS "${_pelmarrow_platform_file}")
  set(_pelmarrow_platform_file /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
endif()
if(NOT EXISTS "${_pelmarrow_platform_file}")
  message(FATAL_ERROR "emscripten not found (install Debian's emscripten package)")
endif()
include("${_pelmarrow_platform_file}")

# The prefix: given, or the first prefix of CMAKE_PREFIX_PATH that holds SDL2's package file.
if(NOT PELMARROW_WEB_DEPS)
  set(_pelmarrow_prefixes ${CMAKE_PREFIX_PATH})
  if(DEFINED ENV{CMAKE_PREFIX_PATH})
    string(REPLACE ":" ";" _pelmarrow_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
    list(APPEND _pelmarrow_prefixes ${_pelmarrow_env_prefixes})
  endif()
  foreach(_pelmarrow_prefix IN LISTS _pelmarrow_prefixes)
    if(EXISTS "${_pelmarrow_prefix}/lib/cmake/SDL2/SDL2Config.cmake")
      set(PELMARROW_WEB_DEPS "${_pelmarrow_prefix}")
      break()
    endif()
  endforeach()
endif()
if(NOT PELMARROW_WEB_DEPS OR NOT EXISTS "${PELMARROW_WEB_DEPS}/lib/cmake/SDL2/SDL2Config.cmake")
  message(FATAL_ERROR "The browser build needs the libraries of scripts/cross-deps.sh web: pass "
    "-DPELMARROW_WEB_DEPS=<the folder it names> (now: '${PELMARROW_WEB_DEPS}')")
endif()
# A build folder configured before with another prefix (the script changed, so did the path)
# forgets what it found there: every cached value naming the old prefix is looked up again,
# and so is every pkg-config module.
if(DEFINED CACHE{PELMARROW_WEB_DEPS_USED}
   AND NOT "$CACHE{PELMARROW_WEB_DEPS_USED}" STREQUAL "${PELMARROW_WEB_DEPS}")
  get_property(_pelmarrow_cached DIRECTORY PROPERTY CACHE_VARIABLES)
  foreach(_pelmarrow_var IN LISTS _pelmarrow_cached)
    get_property(_pelmarrow_value CACHE "${_pelmarrow_var}" PROPERTY VALUE)
    string(FIND "${_pelmarrow_value}" "$CACHE{PELMARROW_WEB_DEPS_USED}" _pelmarrow_at)
    if(NOT _pelmarrow_at EQUAL -1 OR _pelmarrow_var MATCHES "^__pkg_config_checked_")
      unset("${_pelmarrow_var}" CACHE)
    endif()
  endforeach()
endif()
set(PELMARROW_WEB_DEPS_USED "${PELMARROW_WEB_DEPS}" CACHE INTERNAL "The prefix last used")
# The checks' test projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELMARROW_WEB_DEPS)

# The prefix is a search root, ahead of the sysroot (roots are searched in order), and the
# sysroot's port package is ignored outright; the package folders are named as well.
list(PREPEND CMAKE_FIND_ROOT_PATH "${PELMARROW_WEB_DEPS}")
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
list(APPEND CMAKE_IGNORE_PATH "${EMSCRIPTEN_SYSROOT}/lib/cmake/SDL2")
# Forced, so that a new prefix (the script changed) replaces the one a build folder had.
set(SDL2_DIR "${PELMARROW_WEB_DEPS}/lib/cmake/SDL2" CACHE PATH "SDL2 package" FORCE)
set(SDL2_ttf_DIR "${PELMARROW_WEB_DEPS}/lib/cmake/SDL2_ttf" CACHE PATH "SDL2_ttf package" FORCE)

# pkg-config reads only the prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${PELMARROW_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# emcc's JavaScript optimiser, which links run from -O1 up, needs the acorn module that Debian
# keeps in /usr/share/nodejs; links get it whether or not the shell has NODE_PATH set.
if(EXISTS /usr/share/nodejs/acorn)
  set(_pelmarrow_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    string(APPEND _pelmarrow_node_path ":$ENV{NODE_PATH}")
  endif()
  set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${_pelmarrow_node_path}")
  set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${_pelmarrow_node_path}")
endif()

# The game throws and catches C++ exceptions (closing the window unwinds to main()); emscripten
# builds without them unless asked, when compiling and when linking.
string(APPEND CMAKE_CXX_FLAGS_INIT " -fexceptions")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -fexceptions")
