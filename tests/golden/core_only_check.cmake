# Runs PROGRAM (linked with the verification core alone) on REPLAY, compares what it prints
# with EXPECTED byte for byte, and on Linux checks with ldd that it links no SDL, SDL2_ttf,
# fontconfig or FFmpeg library.
#   cmake -DPROGRAM=... -DREPLAY=... -DEXPECTED=... -P core_only_check.cmake
execute_process(COMMAND ${PROGRAM} ${REPLAY} OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${REPLAY} ended with ${status}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the end state differs from ${EXPECTED}:\n${out}")
endif()

if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  find_program(LDD ldd REQUIRED)
  execute_process(COMMAND ${LDD} ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${PROGRAM} ended with ${status}")
  endif()
  foreach(library libSDL2 libSDL2_ttf libfontconfig libavcodec libavformat libavutil libswscale libswresample)
    if(libraries MATCHES "(^|[\n\t /])${library}[-.]")
      message(FATAL_ERROR "${PROGRAM} links ${library}:\n${libraries}")
    endif()
  endforeach()
  message(STATUS "links none of SDL2, SDL2_ttf, fontconfig or FFmpeg")
else()
  message(STATUS "no ldd on this system: the libraries are not checked")
endif()
