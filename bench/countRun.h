// What the programs that callgrind runs share: the collection toggle (a
// no-op without valgrind's header) and a sender that only counts bytes.
#pragma once

#include <cstddef>
#include <cstring>

#include "cxw/cxw.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace bench {

inline size_t gCounted = 0;

inline cxwSender gCountingSender = {[](void *, constUtf8 t) {
                                        gCounted += std::strlen(reinterpret_cast<const char *>(t));
                                        return CXW_SUCCESS;
                                    },
                                    [](void *, constUtf8 s, constUtf8 e) {
                                        gCounted += size_t(e - s);
                                        return CXW_SUCCESS;
                                    },
                                    [](void *) { return CXW_SUCCESS; }};

} // namespace bench
