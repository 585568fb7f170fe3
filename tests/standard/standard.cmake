# cxw.hpp below C++17: the compiler stops with one error, the line that says
# so, and nothing else; the same file compiles as C++17, so the command line
# is sound.
#   cmake -DCXX=<compiler> -DROOT=<source root> -DSOURCE=<file> -P standard.cmake
execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${ROOT} ${SOURCE}
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "as C++17 it does not compile:\n${err}")
endif()
foreach(std c++98 c++11 c++14)
  execute_process(COMMAND ${CXX} -std=${std} -fsyntax-only -I${ROOT} ${SOURCE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}${err}")
  list(LENGTH errors count)
  if(status EQUAL 0 OR NOT count EQUAL 1 OR
     NOT errors MATCHES "cxw\\.hpp:[0-9]+:[0-9]+: error: (#error )?\"cxw\\.hpp needs C\\+\\+17 or later\"$")
    message(FATAL_ERROR "as ${std}: status ${status}, not the one line:\n${out}${err}")
  endif()
endforeach()
