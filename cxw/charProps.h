// Internal: the character-property table every writer reads, built at compile
// time from the ranges in charProps.cpp.
#ifndef CXW_CHARPROPS_H
#define CXW_CHARPROPS_H

#include "cxw/cxw.h"

namespace cxw_internal {

struct Range {
    unsigned short first, last;
};

// The CXW_PROP_* flags of every code point from U+0000 to U+FFFF.
struct CharTable {
    unsigned char props[65536];
};

extern const CharTable kCharTable;

} // namespace cxw_internal

#endif
