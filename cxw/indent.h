// Internal: indentation of element-only content (indent.cpp).  Each call
// here is made only while the writer indents (layout.unit set).
#ifndef CXW_INDENT_H
#define CXW_INDENT_H

#include "cxw/internal.h"

namespace cxw_internal {

// Makes room for the frame of the pending element and the line of its
// children; changes nothing else.
cxwStatus indentReserve(cxwWriter w);
// The depth of the pending start tag's line: 0 (no line feed) unless its
// parent holds elements only.
int indentTagDepth(cxwWriter w);
// The pending start tag of e is written: its frame goes on, and the writer
// enters its content.
void indentStarted(cxwWriter w, cxwElement e);
// Text in an element that holds elements only: refused unless white space.
// bounded: [start, end), not checked unless start <= end, both set (the
// call refuses such bounds next); else from start (when set) to its NUL.
// The call c that gave the text is named in a refusal's detail.
cxwStatus checkElementContent(cxwWriter w, constUtf8 start, constUtf8 end, bool bounded, Call c);
// The line feed and units before a child (a comment or PI) or before the end
// tag of the innermost element, when it needs them; through *start and *n,
// nothing when *n is 0.  For a child, the frame to mark FRAME_HAD_CHILD once
// the child is written.
unsigned char *indentBeforeChild(cxwWriter w, constUtf8 *start, size_t *n);
void indentBeforeEndTag(cxwWriter w, constUtf8 *start, size_t *n);
// The innermost element has ended: its frame goes, and the state in its
// parent comes back.
writerSequence indentEnded(cxwWriter w);
// The line feed and units of depth d (line is long enough for every open
// element and its children).
inline constUtf8 indentLine(cxwWriter w, int d, size_t *n) {
    *n = size_t(1 + d * w->layout.unitLen);
    return w->layout.line.buf;
}
void releaseLayout(cxwWriter w);

} // namespace cxw_internal

#endif
