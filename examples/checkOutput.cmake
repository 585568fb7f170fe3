# cmake -DPROGRAM=<exe> -DEXPECTED=<file> -P checkOutput.cmake
# Runs the program and fails unless it exits 0 with exactly the expected
# standard output.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} wrote\n${out}\ninstead of\n${expected}")
endif()
