// Internal: the character-property table shared by the writer's sources.
#ifndef CXW_CHARPROPS_H
#define CXW_CHARPROPS_H

#include "cxw/cxw.h"

namespace cxw_internal {

struct Range {
    unsigned short first, last;
};

// Fills the 65,536 entries of p from the compiled-in ranges.
void fillCharProps(unsigned char *p);

} // namespace cxw_internal

#endif
