// Indentation of element-only content: the unit and the element-only marks,
// a frame per open element, and the line feed and units that go before the
// children and the end tag of an element-only element.
#include "cxw/indent.h"
#include "cxw/detail.h"
#include "cxw/output.h"
#include "cxw/store.h"
#include "cxw/tags.h"
#include "cxw/utf8.h"

namespace cxw_internal {
namespace {

// The bytes of the character at p (1 for a byte that begins none).
size_t charLength(constUtf8 p) {
    constUtf8 next;
    decodeAt(p, nullptr, &next);
    return next > p ? size_t(next - p) : 1;
}

// White space that stays white space in the written document.  A carriage
// return is written as a character reference, which is not white space in
// element content, so it is refused there.
inline bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The line feed and the units of `depth` levels fit in line.
cxwStatus ensureLine(cxwWriter w, int depth) {
    layout *l = &w->layout;
    long long need = 1 + (long long)depth * l->unitLen;
    if (need <= l->line.used) return CXW_SUCCESS;
    if (need >= INT_MAX / 2) return CXW_ALLOC_FAILED;
    if (need >= l->line.space && growCollector(w, &l->line, need) != CXW_SUCCESS)
        return CXW_ALLOC_FAILED;
    if (l->line.used == 0) l->line.buf[l->line.used++] = '\n';
    while (l->line.used < need) {
        memcpy(l->line.buf + l->line.used, l->unit, size_t(l->unitLen));
        l->line.used += l->unitLen;
    }
    return CXW_SUCCESS;
}

inline unsigned char *innermost(cxwWriter w) {
    collector *f = &w->layout.frames;
    return f->used ? f->buf + f->used - 1 : nullptr;
}

} // namespace

cxwStatus indentReserve(cxwWriter w) {
    collector *f = &w->layout.frames;
    // The new element's frame, and the line of its children.
    if (f->used + 1 >= f->space && growCollector(w, f, (long long)f->used + 1) != CXW_SUCCESS)
        return CXW_ALLOC_FAILED;
    return ensureLine(w, f->used + 1);
}

int indentTagDepth(cxwWriter w) {
    unsigned char *parent = innermost(w);
    return parent && (*parent & FRAME_ELEMENT_ONLY) ? w->layout.frames.used : 0;
}

void indentStarted(cxwWriter w, cxwElement e) {
    layout *l = &w->layout;
    unsigned char *parent = innermost(w);
    if (parent && (*parent & FRAME_ELEMENT_ONLY)) *parent |= FRAME_HAD_CHILD;
    l->frames.buf[l->frames.used++] = e->elementOnly ? FRAME_ELEMENT_ONLY : 0;
    w->sequence = e->elementOnly ? SEQUENCE_ELEMENT_CONTENT : SEQUENCE_INDENTED_CONTENT;
}

writerSequence indentEnded(cxwWriter w) {
    w->layout.frames.used--;
    unsigned char *parent = innermost(w);
    return parent && (*parent & FRAME_ELEMENT_ONLY) ? SEQUENCE_ELEMENT_CONTENT
                                                    : SEQUENCE_INDENTED_CONTENT;
}

cxwStatus checkElementContent(cxwWriter w, constUtf8 start, constUtf8 end, bool bounded, Call c) {
    if (!start || (bounded && (!end || end < start))) return CXW_SUCCESS;
    for (constUtf8 p = start; bounded ? p < end : *p != 0; ++p)
        if (!isWhiteSpace(*p)) {
            size_t n = bounded ? size_t(end - start) : ulen(start);
            return failDetail(w, CXW_TEXT_IN_ELEMENT_CONTENT, c,
                              "text %Q in element-only %q is not white space", start, n,
                              w->scope[w->frame].element->type);
        }
    return CXW_SUCCESS;
}

unsigned char *indentBeforeChild(cxwWriter w, constUtf8 *start, size_t *n) {
    unsigned char *frame = innermost(w);
    *n = 0;
    if (!frame || !(*frame & FRAME_ELEMENT_ONLY)) return nullptr;
    *start = indentLine(w, w->layout.frames.used, n);
    return frame;
}

void indentBeforeEndTag(cxwWriter w, constUtf8 *start, size_t *n) {
    unsigned char *frame = innermost(w);
    *n = 0;
    if (!frame || *frame != (FRAME_ELEMENT_ONLY | FRAME_HAD_CHILD)) return;
    *start = indentLine(w, w->layout.frames.used - 1, n);
}

void releaseLayout(cxwWriter w) {
    deallocate(w, w->layout.unit);
    deallocate(w, w->layout.line.buf);
    deallocate(w, w->layout.frames.buf);
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwSetIndent(cxwWriter w, constUtf8 unit) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC)
        return refuseIn(w, Call::SetIndent, nullptr, nullptr, CXW_SEQUENCE_ERROR);
    utf8 copied = nullptr;
    if (unit && *unit) {
        for (constUtf8 p = unit; *p; ++p)
            if (*p != ' ' && *p != '\t')
                return failDetail(w, CXW_BAD_INDENT, Call::SetIndent,
                                  "unit %q holds %Q: only spaces and tabs indent", unit, p,
                                  charLength(p));
        if (!(copied = copy(w, unit)))
            return failDetail(w, CXW_ALLOC_FAILED, Call::SetIndent,
                              "out of memory copying the unit");
    }
    layout *l = &w->layout;
    deallocate(w, l->unit);
    l->unit = copied;
    l->unitLen = copied ? int(ulen(copied)) : 0;
    l->line.used = 0; // made again from the new unit
    chooseTagWriters(w);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwSetElementOnly(cxwElement e, int elementOnly) {
    if (!e) return CXW_BAD_NAME;
    // From inside a callback, as every call that changes the writer.
    if (busy(e->writer)) return refuseIn(e->writer, Call::SetElementOnly);
    e->elementOnly = elementOnly != 0;
    return CXW_SUCCESS;
}

} // extern "C"
