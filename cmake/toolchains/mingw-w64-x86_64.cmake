# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so that
# std::thread and std::mutex work), linking everything statically: the .exe needs only the DLLs
# that come with Windows.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DCMAKE_PREFIX_PATH=PREFIX -S . -B build-windows
#
# with PREFIX the libraries of `bash scripts/cross-deps.sh windows` (scripts/build-windows.sh
# does all this). Libraries, headers, CMake packages and pkg-config files are looked up only in
# mingw-w64's own folder and in the folders of CMAKE_PREFIX_PATH, never among the host's
# libraries. Where Debian's wine64 is installed, it runs the Windows programs here: ctest in the
# build folder runs the Windows tests under it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELMARROW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELMARROW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMARROW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMARROW_MINGW_TRIPLE}-windres)
# The gcc- wrappers of ar and ranlib understand the objects of -flto builds too.
set(CMAKE_AR ${PELMARROW_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${PELMARROW_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# The search roots: mingw-w64's folder and each prefix given with CMAKE_PREFIX_PATH (a prefix
# that is not itself a root would be looked for under mingw-w64's folder and not be found).
set(CMAKE_FIND_ROOT_PATH /usr/${PELMARROW_MINGW_TRIPLE})
foreach(_pelmarrow_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_pelmarrow_prefix}")
endforeach()
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" _pelmarrow_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_pelmarrow_env_prefixes})
endif()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
# Programs (code generators, pkg-config) are the host's; everything linked is the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the .pc files of the same roots (CMake adds CMAKE_PREFIX_PATH itself).
set(_pelmarrow_pc_dirs "")
foreach(_pelmarrow_root IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND _pelmarrow_pc_dirs
    "${_pelmarrow_root}/lib/pkgconfig" "${_pelmarrow_root}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" _pelmarrow_pc_dirs "${_pelmarrow_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pelmarrow_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

# libgcc, libstdc++ and winpthread are linked into the program instead of being DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine as the emulator: quiet, without the .NET and HTML engines it would offer to install, and
# with UTF-8 as the locale's code page, so that the programs' arguments and names keep every
# character. The programs link everything statically and need no DLL path. The wine prefix
# (WINEPREFIX) is the tests' own: they make it, with one wineserver kept running for the whole
# run, and remove it again (tests/support/wine_prefix.sh). The libraries' own builds
# (scripts/cross-deps.sh) set PELMARROW_NO_EMULATOR: what their configure steps find must not
# depend on whether wine is installed.
find_program(PELMARROW_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(PELMARROW_WINE64 wine64)
if(PELMARROW_WINE64 AND NOT PELMARROW_NO_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8 ${PELMARROW_WINE64})
endif()
