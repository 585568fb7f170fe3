# cmake -DDIR=<dir> -P makeLocale.cmake
# Compiles the de_DE.UTF-8 locale into DIR for the locale test, from the
# sources the locales package installs.  Never fails: without them the test
# skips.
file(MAKE_DIRECTORY ${DIR})
if(EXISTS ${DIR}/de_DE.UTF-8/LC_NUMERIC)
  return()
endif()
find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/de_DE)
  message(STATUS "no localedef or no de_DE locale source: the locale test will skip")
  return()
endif()
execute_process(COMMAND ${LOCALEDEF} -i de_DE -f UTF-8 ${DIR}/de_DE.UTF-8
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
message(STATUS "localedef de_DE.UTF-8: exit status ${rc}")
