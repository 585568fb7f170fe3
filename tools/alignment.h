// What the two alignment tools share: the process-wide writer and status,
// and the alignment condition element.
#ifndef CXW_TOOLS_ALIGNMENT_H
#define CXW_TOOLS_ALIGNMENT_H

#include <string>

#include "cxw/cxw.h"

// Created during start-up, before main, with the standard heap.  Never
// disposed: the process end releases it.
extern cxwWriter w;
// Status out-parameter of every declaration of the alignment tools.
extern cxwStatus status;

// Writes one zero-offset alignment condition named `name` into the element
// open on w, followed by "\n  ".
void makeAlignmentCondition(const std::string &name);

#endif
