// What the two alignment tools share: the process-wide writer and the
// alignment condition element.
#ifndef CXW_TOOLS_ALIGNMENT_H
#define CXW_TOOLS_ALIGNMENT_H

#include <string>

#include "cxw/cxw.h"
#include "toolFrame.h"

// Created during start-up, before main, with the standard heap.  Never
// disposed: the process end releases it.  Each run hands it to its frame.
extern cxwWriter w;

// Writes one zero-offset alignment condition named `name` into the element
// open on the frame's writer, followed by "\n  ".
void makeAlignmentCondition(tools::Frame &frame, const std::string &name);

// Writes one catalog entry, a "conditionref" element whose "href" is target,
// followed by "\n  ".
void writeCatalogEntry(tools::Frame &frame, cxwElement conditionref, cxwAttribute href,
                       const std::string &target);

#endif
