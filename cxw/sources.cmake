# The library's sources, relative to this directory: the one list that the
# library target and the fuzz build both compile.
set(CXW_LIBRARY_SOURCES
  store.cpp utf8.cpp escape.cpp output.cpp declare.cpp scope.cpp tags.cpp writer.cpp
  charProps.cpp)
