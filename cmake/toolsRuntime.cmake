# Sets CXW_TOOLS_LINK_OPTIONS, the link options of every program built here
# (the condition tools and cxwcanon).
# The tools carry the C++ runtime in themselves: a run on a small document
# is mostly process start-up, and binding the shared libstdc++'s symbols took
# the dynamic loader more instructions (1.7 M) than cxwcanon's whole work on
# an icon.  Only where cxw is a static library (a shared cxw brings the
# shared runtime anyway, and two copies must not meet) and no sanitizer,
# whose runtime replaces the allocator, is built in.
option(CXW_TOOLS_STATIC_RUNTIME "Link the tools with the C++ runtime statically" ON)
set(CXW_TOOLS_LINK_OPTIONS)
if(CXW_TOOLS_STATIC_RUNTIME AND NOT BUILD_SHARED_LIBS AND NOT CXW_SANITIZE AND NOT CXW_TSAN)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  check_cxx_source_compiles("
#include <string>
int main(int argc, char **) { return static_cast<int>(std::string(argc, 'x').size()) - argc; }"
    CXW_HAS_STATIC_LIBSTDCXX)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(CXW_HAS_STATIC_LIBSTDCXX)
    set(CXW_TOOLS_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  endif()
endif()
