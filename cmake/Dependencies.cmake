# The libraries the game builds on, as the same targets on every platform:
#   pm_dep_sdl2        SDL2
#   pm_dep_sdl2_ttf    SDL2_ttf (with FreeType)
#   pm_dep_png         libpng (with zlib)
#   pm_dep_fontconfig  fontconfig, where the window font is found through it
#   pm_dep_curl        libcurl, for requests to web servers on Linux
#   pm_dep_json        nlohmann-json (header-only), for the world ranking's requests and answers
#   pm_dep_sdl2_main   SDL's entry point for a program of the graphical kind, where the system
#                      starts one elsewhere than main() (WinMain on Windows)
# On Linux they are the system's, found through pkg-config; a cross build (Windows, the
# browser) takes the static libraries of its prefix through their CMake packages, since
# SDL2's pkg-config file would push its own main() onto every program.
foreach(dep sdl2 sdl2_ttf png fontconfig sdl2_main json)
  add_library(pm_dep_${dep} INTERFACE)
endforeach()

if(WIN32 OR EMSCRIPTEN)
  find_package(SDL2 CONFIG REQUIRED)
  find_package(SDL2_ttf CONFIG REQUIRED)
  find_package(PNG REQUIRED)
  target_link_libraries(pm_dep_sdl2 INTERFACE SDL2::SDL2-static)
  target_link_libraries(pm_dep_sdl2_ttf INTERFACE SDL2_ttf::SDL2_ttf-static)
  target_link_libraries(pm_dep_png INTERFACE PNG::PNG)
  if(WIN32)
    target_link_libraries(pm_dep_sdl2_main INTERFACE SDL2::SDL2main)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  find_package(SDL2 REQUIRED)
  pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
  target_link_libraries(pm_dep_sdl2 INTERFACE SDL2::SDL2)
  target_link_libraries(pm_dep_sdl2_ttf INTERFACE PkgConfig::SDL2_TTF)
  target_link_libraries(pm_dep_png INTERFACE PkgConfig::LIBPNG)
  target_link_libraries(pm_dep_fontconfig INTERFACE PkgConfig::FONTCONFIG)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.85)
  add_library(pm_dep_curl INTERFACE)
  target_link_libraries(pm_dep_curl INTERFACE PkgConfig::CURL)
endif()

# Replay videos (pelmarrow-replay --video) through FFmpeg's libraries, as pm_dep_ffmpeg: on by
# default in a native Linux build, the only one that has them; without it the replay checker
# says in one line that it was built without video.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  set(video_default ON)
else()
  set(video_default OFF)
endif()
option(PELMARROW_VIDEO "Build replay videos with FFmpeg's libraries" ${video_default})
if(PELMARROW_VIDEO)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
  add_library(pm_dep_ffmpeg INTERFACE)
  target_link_libraries(pm_dep_ffmpeg INTERFACE PkgConfig::FFMPEG)
  # Scaling of decoded pictures, for the tests' video reader only.
  pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
  add_library(pm_dep_swscale INTERFACE)
  target_link_libraries(pm_dep_swscale INTERFACE PkgConfig::SWSCALE)
endif()

# JSON for the world ranking's requests and answers: Debian's nlohmann-json3-dev on Linux, the
# same source package's headers in a cross build's prefix.
find_package(nlohmann_json 3.10 CONFIG REQUIRED)
target_link_libraries(pm_dep_json INTERFACE nlohmann_json::nlohmann_json)

# The world ranking server's libraries (found again by src/server): a build without them stops
# here, naming the Debian packages to install, rather than on the first one missing.
if(PELMARROW_SERVER)
  find_package(PkgConfig REQUIRED)
  set(server_missing "")
  pkg_check_modules(PM_PROBE_PQXX QUIET libpqxx>=6.4)
  pkg_check_modules(PM_PROBE_HTTPLIB QUIET cpp-httplib>=0.11)
  find_package(nlohmann_json 3.10 QUIET)
  if(NOT PM_PROBE_PQXX_FOUND)
    list(APPEND server_missing libpqxx-dev)
  endif()
  if(NOT PM_PROBE_HTTPLIB_FOUND)
    list(APPEND server_missing libcpp-httplib-dev)
  endif()
  if(NOT nlohmann_json_FOUND)
    list(APPEND server_missing nlohmann-json3-dev)
  endif()
  if(server_missing)
    list(JOIN server_missing " " server_missing)
    message(FATAL_ERROR "The world ranking server (PELMARROW_SERVER, on by default in a native Linux build) "
      "needs Debian's ${server_missing}: install them (scripts/test.sh and scripts/server.sh do so as root), "
      "or configure with -DPELMARROW_SERVER=OFF.")
  endif()
endif()
