# cmake -DPROGRAM=<exe> -DEXPECTED=<file> -P checkOutput.cmake
# cmake -DPROGRAM=<exe> -DREFERENCE=<exe> -P checkOutput.cmake
# Runs the program and fails unless it exits 0 with exactly the expected
# standard output: the file's bytes, or what the reference program writes.
function(run program var)
  execute_process(COMMAND ${program} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} exited with ${rc}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
run(${PROGRAM} out)
if(DEFINED REFERENCE)
  run(${REFERENCE} expected)
else()
  file(READ ${EXPECTED} expected)
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} wrote\n${out}\ninstead of\n${expected}")
endif()
