# Runs PROGRAM in WORK and expects the fatal report for a missing "GAME.INI" with exit code 255.
execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 255)
  message(FATAL_ERROR "exit code ${rc}, expected 255; stderr: ${err}")
endif()
string(FIND "${err}" "Error.  Could not open ini file GAME.INI" at)
if(at EQUAL -1)
  message(FATAL_ERROR "missing report on stderr: ${err}")
endif()
