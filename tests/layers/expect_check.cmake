# Runs check_layers.cmake on a fixture and checks how it ends: passing or failing, and with
# a line that matches MATCH.
#   cmake -DCHECK=... -DTABLE=... -DROOT=... -DOUTCOME=pass|fail -DMATCH=regex -P expect_check.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DROOT=${ROOT} -P ${CHECK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  set(ended pass)
else()
  set(ended fail)
endif()
if(NOT ended STREQUAL OUTCOME)
  message(FATAL_ERROR "the check should ${OUTCOME} but did ${ended}:\n${output}")
endif()
# CMake wraps a long error message over several lines, where it breaks depending on the
# length of the paths in it: the words are compared with every run of white space as one space.
string(REGEX REPLACE "[ \t\r\n]+" " " words "${output}")
if(NOT words MATCHES "${MATCH}")
  message(FATAL_ERROR "the check's output has no line matching \"${MATCH}\":\n${output}")
endif()
