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
if(NOT output MATCHES "${MATCH}")
  message(FATAL_ERROR "the check's output has no line matching \"${MATCH}\":\n${output}")
endif()
