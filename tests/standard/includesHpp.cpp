// Compiled by standard.cmake below C++17, where cxw.hpp must stop with its
// one line, and as C++17, where it must compile.
#include "cxw/cxw.hpp"
