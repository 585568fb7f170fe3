# The sources of cxwcanon's core (all but the program's main), for
# canon/CMakeLists.txt and the fuzz build.
set(CXW_CANON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/canon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dtd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/namespaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uri.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp)
