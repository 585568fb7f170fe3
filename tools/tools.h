// Bodies of the three condition tools; each program's main only calls its
// body, so tests can run a body with a writer of their own (for the
// alignment tools, by replacing the process-wide `w` first).
#ifndef CXW_TOOLS_TOOLS_H
#define CXW_TOOLS_TOOLS_H

#include "cxw/cxw.h"

// Write the alignment conditions of PX (four files in the current
// directory) and of QW (standard output) through the process-wide `w`.
int runPxAlignment();
int runQwAlignment();
// Writes the PX readout map and its summary table to standard output
// through `writer`, which may be null when it could not be created.
int runPxCond(cxwWriter writer);

#endif
