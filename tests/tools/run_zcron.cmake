# Runs zcron with the arguments after "--" and checks its exit status and
# its output (stdout and stderr together, line ends as LF):
#   cmake -DZCRON=<program> [-DEMULATOR=<runner>] -DEXPECT_EXIT=<n>
#         -DEXPECT_OUTPUT=<regular expression> -P run_zcron.cmake -- <arguments>
math(EXPR last "${CMAKE_ARGC} - 1")
set(arguments)
set(collect OFF)
foreach(i RANGE ${last})
  set(argument "${CMAKE_ARGV${i}}")
  if(collect)
    string(REPLACE ";" "\\;" argument "${argument}")  # task lines hold ";"
    list(APPEND arguments "${argument}")
  elseif(argument STREQUAL "--")
    set(collect ON)
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${ZCRON} ${arguments}
                RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(output "${output}${errors}")
string(REPLACE "\r\n" "\n" output "${output}")
message("${output}")
if(NOT exit_code STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit status ${exit_code}, expected ${EXPECT_EXIT}")
endif()
if(NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the output does not match: ${EXPECT_OUTPUT}")
endif()
