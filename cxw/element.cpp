// The whole-element call: a start tag with its attributes, its text and its
// end tag in one call, written as the equivalent sequence of the tag and
// text calls writes them, and refused as a whole.
#include "cxw/escape.h"
#include "cxw/internal.h"
#include "cxw/output.h"
#include "cxw/scope.h"
#include "cxw/tags.h"

namespace cxw_internal {
namespace {

// The arguments of one call.
struct WholeElement {
    cxwElement e;
    int count;
    const cxwAttribute *attributes;
    const constUtf8 *values;
    const int *byteCounts;
    constUtf8 text;
    int textCount;

    int countOf(int i) const { return byteCounts ? byteCounts[i] : CXW_NUL_TERMINATED; }
};

// A count the call takes: a length, or up to the NUL.
inline bool goodCount(int n) {
    return n >= 0 || n == CXW_NUL_TERMINATED;
}

// The refusals of the sequence's attribute and text calls, in its order,
// made before anything is given: the element is pushed, no attribute is
// given yet.  Each attribute's value is checked as its call checks it (into
// the scratch collector, which every value passes through), its binding
// where only a default namespace could serve it, and a second value for one
// attribute as its call refuses it.
cxwStatus checkWholeElement(cxwWriter w, const WholeElement &c) {
    if (c.count < 0 || (c.count && !c.attributes)) return CXW_BAD_NAME;
    if (c.count && !c.values) return CXW_MISSING_VALUE;
    cxwStatus st = CXW_SUCCESS;
    int i = 0;
    for (; i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        constUtf8 v = c.values[i];
        int n = c.countOf(i);
        if (!a || a->writer != w)
            st = CXW_BAD_NAME;
        else if (!v)
            st = CXW_MISSING_VALUE;
        else if (!goodCount(n))
            st = CXW_BAD_UTF8;
        else if (a->atype == ATTR_NSDECL)
            st = CXW_BAD_NAME;
        else if ((st = n < 0 ? collectValue(w, &w->scratch, v)
                             : collectValue(w, &w->scratch, v, v + n)) != CXW_SUCCESS)
            ;
        else if (a->ns && a->ns->defaultDecl == w->xmlnsEquals && !latestPrefixedBinding(w, a->ns))
            st = CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE;
        else if (a->provided) // marked below: given before in this call
            st = CXW_DUPLICATE_ATTRIBUTE;
        if (st != CXW_SUCCESS) break;
        a->provided = true;
    }
    // The marks go: no attribute of the pushed element is given yet.
    while (i-- > 0)
        c.attributes[i]->provided = false;
    if (st != CXW_SUCCESS || !c.text) return st;
    if (!goodCount(c.textCount)) return CXW_BAD_UTF8;
    constUtf8 end = c.text + (c.textCount < 0 ? ulen(c.text) : size_t(c.textCount));
    // Text in an element that holds elements only is white space.
    if (w->layout.unit && c.e->elementOnly)
        for (constUtf8 p = c.text; p < end; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\n') return CXW_TEXT_IN_ELEMENT_CONTENT;
    return checkText(c.text, end);
}

// The element pushed by this call goes, its start tag not written: the
// writer is back in `before`.
void dropPendingElement(cxwWriter w, writerSequence before) {
    clearGiven(w);
    popFrame(w);
    w->sequence = before;
}

// The state of the call once its element's start tag is written, so that
// what it wrote of the element can be taken back from a memory document.
struct Written {
    writerSequence before;
    int memoryUsed;
    int indentFrames;
    unsigned char parentFrame;
};

// A write of the element failed after its start tag went out.  A memory
// document takes back what it holds of the element, and the element goes;
// any other document has failed (a stream has failed it already).
cxwStatus writtenElementFailed(cxwWriter w, const Written &at, cxwStatus st) {
    if (w->sequence == SEQUENCE_FAILED || !toMemory(w)) {
        w->sequence = SEQUENCE_FAILED;
        return fail(w, st);
    }
    w->memory.used = at.memoryUsed;
    if (w->memory.buf) w->memory.buf[at.memoryUsed] = 0;
    popFrame(w);
    if (w->layout.unit) {
        w->layout.frames.used = at.indentFrames;
        if (at.indentFrames) w->layout.frames.buf[at.indentFrames - 1] = at.parentFrame;
    }
    w->sequence = at.before;
    return fail(w, st);
}

// Whether the start tag of the element is still pending after a failed call.
inline bool tagPending(cxwWriter w) {
    return w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES;
}

// The whole way: the parent's pending tag written, the checks, then the
// sequence itself, under the stream's lock for the whole call.
CXW_NOINLINE cxwStatus writeElementSlowly(cxwWriter w, const WholeElement &c) {
    if (!inDocument(w) || w->sequence == SEQUENCE_POST_DOC) return refuseCall(w);
    StreamLock lock(w);
    if (tagPending(w)) {
        // Room for the element, and for a declaration the parent's tag may
        // add, first, as cxwStartElement makes it.
        if (!scopeRoom(w, 2)) return fail(w, CXW_ALLOC_FAILED);
        CXW_TRY(finishStartTag(w));
    }
    writerSequence before = w->sequence;
    CXW_TRY(cxwStartElement(c.e));
    cxwStatus st = checkWholeElement(w, c);
    for (int i = 0; st == CXW_SUCCESS && i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        int n = c.countOf(i);
        st = n < 0 ? cxwAddAttribute(a, c.values[i]) : cxwAddCountedAttribute(a, c.values[i], n);
    }
    if (st != CXW_SUCCESS) {
        dropPendingElement(w, before);
        return fail(w, st);
    }
    Written at{before, w->memory.used, w->layout.frames.used, 0};
    if (at.indentFrames) at.parentFrame = w->layout.frames.buf[at.indentFrames - 1];
    if (c.text)
        st = c.textCount < 0 ? cxwAddText(w, c.text) : cxwAddCountedText(w, c.text, c.textCount);
    if (st == CXW_SUCCESS) st = cxwEndElement(w);
    if (st == CXW_SUCCESS) return CXW_SUCCESS;
    if (tagPending(w)) {
        // The tag itself could not be composed or written.
        dropPendingElement(w, before);
        return fail(w, st);
    }
    return writtenElementFailed(w, at, st);
}

} // namespace
} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwWriteElement(cxwElement e, int attributeCount, const cxwAttribute *attributes,
                                  const constUtf8 *values, const int *byteCounts, constUtf8 text,
                                  int textByteCount) {
    if (!e) return CXW_BAD_NAME;
    WholeElement c{e, attributeCount, attributes, values, byteCounts, text, textByteCount};
    return writeElementSlowly(e->writer, c);
}

} // extern "C"
