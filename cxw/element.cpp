// The whole-element call: a start tag with its attributes, its text and its
// end tag in one call, written as the equivalent sequence of the tag and
// text calls writes them, and refused as a whole.
#include "cxw/detail.h"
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

// The most attributes the quick way takes (their order is checked pair by
// pair; more go the whole way, which sorts them).
const unsigned kQuickAttributes = 64;

// Copies n bytes of a stored name (kSlack bytes to spare behind it) in
// chunks to d, which has room for kSlack more, and returns the end.
inline utf8 put16(utf8 d, constUtf8 s, size_t n) {
    copyChunks(d, s, n);
    return d + n;
}

// A count the call takes: a length, or up to the NUL.
inline bool goodCount(int n) {
    return n >= 0 || n == CXW_NUL_TERMINATED;
}

// The refusal st of attribute i (checkWholeElement), its detail recorded.
CXW_OUT_OF_LINE cxwStatus refuseWholeAttribute(cxwWriter w, const WholeElement &c, int i,
                                               cxwStatus st) {
    const Call k = Call::WriteElement;
    cxwAttribute a = c.attributes[i];
    constUtf8 v = c.values[i];
    int n = c.countOf(i);
    if (!a) return failDetail(w, st, k, "attribute %d is NULL", i);
    if (a->writer != w) return failDetail(w, st, k, "attribute %q is another writer's", a->name);
    if (!v) return failDetail(w, st, k, "no value (NULL) for attribute %q", a->name);
    if (!goodCount(n))
        return failDetail(w, st, k, "the value of attribute %q has a negative byte count (%d)",
                          a->name, n);
    if (a->atype == ATTR_NSDECL)
        return failDetail(w, st, k, "%q is a namespace declaration: cxwAddNamespace makes those",
                          a->name);
    if (st == CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE)
        return failDetail(w, st, k,
                          "namespace %q has the empty default prefix and no prefixed binding in "
                          "effect: an attribute cannot be in the default namespace",
                          a->ns->name);
    if (st == CXW_DUPLICATE_ATTRIBUTE)
        return failDetail(w, st, k, "attribute %q given twice", a->name);
    if (st == CXW_ALLOC_FAILED)
        return failDetail(w, st, k, "out of memory for the value of attribute %q", a->name);
    return failText(w, st, k, "value of attribute", v, n < 0 ? nullptr : v + n, a->name);
}

// The refusals of the sequence's attribute calls, in its order, made
// before anything is given: the element is pushed, no attribute is given
// yet.  Each attribute's value is checked as its call checks it (into
// the scratch collector, which every value passes through), its binding
// where only a default namespace could serve it, and a second value for one
// attribute as its call refuses it.
// The refusals of the counts and arrays, which come first.
cxwStatus checkWholeCounts(cxwWriter w, const WholeElement &c) {
    const Call k = Call::WriteElement;
    if (c.count < 0)
        return failDetail(w, CXW_BAD_NAME, k, "a negative attribute count (%d)", c.count);
    if (c.count && !c.attributes)
        return failDetail(w, CXW_BAD_NAME, k, "no attributes (NULL) for a count of %d", c.count);
    if (c.count && !c.values)
        return failDetail(w, CXW_MISSING_VALUE, k, "no values (NULL) for a count of %d", c.count);
    return CXW_SUCCESS;
}

// *at: the index of the refused attribute (the count when none is).
cxwStatus checkWholeAttributes(cxwWriter w, const WholeElement &c, int *at) {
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
    if (st != CXW_SUCCESS) refuseWholeAttribute(w, c, i, st);
    *at = i;
    while (i-- > 0)
        c.attributes[i]->provided = false;
    return st;
}

// Whether the checks may have let an attribute before upto pass that its
// call refuses: one in a namespace whose default prefix is empty, written
// through a prefixed binding whose prefix an earlier attribute of the call
// (in a namespace without a prefixed binding in effect, whose default
// prefix that is) may bind anew on the tag, leaving it none.
bool bindingsMayShift(cxwWriter w, const WholeElement &c, int upto) {
    for (int i = 1; i < upto; ++i) {
        cxwAttribute a = c.attributes[i];
        if (!a->ns || a->ns->defaultDecl != w->xmlnsEquals) continue;
        cxwAttribute b = latestPrefixedBinding(w, a->ns);
        if (!b) continue;
        for (int k = 0; k < i; ++k) {
            cxwNamespace x = c.attributes[k]->ns;
            if (x && x != a->ns && x->defaultDecl == b) return true;
        }
    }
    return false;
}

// The attribute calls of the sequence before upto, whose values are good:
// the first refusal (recorded by its call), or CXW_SUCCESS.  An attribute
// whose call would bind its namespace to a generated prefix is left out:
// that prefix is one no name has used, so no other attribute's binding
// depends on it, and the call would declare it (a record, a number used
// up) for a refused element.
cxwStatus giveAttributes(cxwWriter w, const WholeElement &c, int upto) {
    for (int i = 0; i < upto; ++i) {
        cxwNamespace ns = c.attributes[i]->ns;
        if (ns && !latestPrefixedBinding(w, ns) && ns->defaultDecl != w->xmlnsEquals &&
            takenOnTag(w, ns->defaultDecl))
            continue;
        int n = c.countOf(i);
        cxwStatus st = n == CXW_NUL_TERMINATED
                           ? cxwAddAttribute(c.attributes[i], c.values[i])
                           : cxwAddCountedAttribute(c.attributes[i], c.values[i], n);
        if (st != CXW_SUCCESS) return st;
    }
    return CXW_SUCCESS;
}

// The refusals of the text call, made before the start tag is written.
cxwStatus checkWholeText(cxwWriter w, const WholeElement &c) {
    const Call k = Call::WriteElement;
    if (!c.text) return CXW_SUCCESS;
    if (!goodCount(c.textCount))
        return failDetail(w, CXW_BAD_UTF8, k, "a negative text byte count (%d)", c.textCount);
    constUtf8 end = c.text + (c.textCount < 0 ? ulen(c.text) : size_t(c.textCount));
    // Text in an element that holds elements only is white space.
    if (w->layout.unit && c.e->elementOnly)
        for (constUtf8 p = c.text; p < end; ++p)
            if (*p != ' ' && *p != '\t' && *p != '\n')
                return failDetail(w, CXW_TEXT_IN_ELEMENT_CONTENT, k,
                                  "text %Q in element-only %q is not white space", c.text,
                                  size_t(end - c.text), c.e->type);
    cxwStatus st = checkText(c.text, end);
    return st == CXW_SUCCESS ? st : failText(w, st, k, "text", c.text, end);
}

// Whether the attribute calls can be left to check the values themselves:
// every attribute is the writer's and needs no binding made on the tag, so
// a refused one leaves nothing behind but what dropping the element undoes.
bool checksLeftToCalls(cxwWriter w, const WholeElement &c) {
    for (int i = 0; i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        if (!a || a->writer != w || (a->ns && !latestPrefixedBinding(w, a->ns))) return false;
    }
    return true;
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
        // The write that failed may have been its call's first, whose
        // detail did not say the document failed.
        if (w->sequence != SEQUENCE_FAILED) {
            w->sequence = SEQUENCE_FAILED;
            sayDocumentFailed(w);
        }
        return failedIn(w, Call::WriteElement, st);
    }
    w->memory.used = at.memoryUsed;
    if (w->memory.buf) w->memory.buf[at.memoryUsed] = 0;
    popFrame(w);
    if (w->layout.unit) {
        w->layout.frames.used = at.indentFrames;
        if (at.indentFrames) w->layout.frames.buf[at.indentFrames - 1] = at.parentFrame;
    }
    w->sequence = at.before;
    return failedIn(w, Call::WriteElement, st);
}

// Whether the start tag of the element is still pending after a failed call.
inline bool tagPending(cxwWriter w) {
    return w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES;
}

// The whole way: the parent's pending tag written, the checks, then the
// sequence itself, under the stream's lock for the whole call.
CXW_NOINLINE cxwStatus writeElementSlowly(cxwWriter w, const WholeElement &c) {
    const Call k = Call::WriteElement;
    if (!inDocument(w) || w->sequence == SEQUENCE_POST_DOC)
        return refuseIn(w, k, "element", c.e->type);
    StreamLock lock(w);
    if (tagPending(w)) {
        // Room for the element, and for a declaration the parent's tag may
        // add, first, as cxwStartElement makes it.
        if (!scopeRoom(w, 2))
            return failDetail(w, CXW_ALLOC_FAILED, k, "out of memory for element %q", c.e->type);
        cxwStatus done = finishStartTag(w);
        if (done != CXW_SUCCESS) return failedIn(w, k, done);
    }
    writerSequence before = w->sequence;
    cxwStatus started = cxwStartElement(c.e);
    if (started != CXW_SUCCESS) return failedIn(w, k, started);
    // The values are checked before anything is given where an attribute
    // may bind a prefix on the tag (a refused value must not leave a
    // generated prefix used up); otherwise their calls check them.
    cxwStatus st = checkWholeCounts(w, c);
    bool checked = false;
    if (st == CXW_SUCCESS && !checksLeftToCalls(w, c)) {
        int upto = c.count;
        st = checkWholeAttributes(w, c, &upto);
        if (st == CXW_SUCCESS) st = checkWholeText(w, c);
        // A value or the text is refused, but an attribute before it may
        // be refused first by its call, where an earlier one binds anew the
        // prefix it would be written with: the calls before it answer.
        // The element then goes with the bindings they made.
        if (st != CXW_SUCCESS && bindingsMayShift(w, c, upto)) {
            cxwStatus first = giveAttributes(w, c, upto);
            dropPendingElement(w, before);
            return failedIn(w, k, first != CXW_SUCCESS ? first : st);
        }
        checked = true;
    }
    for (int i = 0; st == CXW_SUCCESS && i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        int n = c.countOf(i);
        st = n == CXW_NUL_TERMINATED ? cxwAddAttribute(a, c.values[i])
                                     : cxwAddCountedAttribute(a, c.values[i], n);
        // Its call's detail says the second value replaced the first, which
        // a refused element does not write.
        if (st == CXW_DUPLICATE_ATTRIBUTE)
            failDetail(w, st, k, "attribute %q given twice", a->name);
    }
    if (st == CXW_SUCCESS && !checked) st = checkWholeText(w, c);
    if (st != CXW_SUCCESS) {
        dropPendingElement(w, before);
        return failedIn(w, k, st);
    }
    Written at{before, w->memory.used, w->layout.frames.used, 0};
    if (at.indentFrames) at.parentFrame = w->layout.frames.buf[at.indentFrames - 1];
    if (c.text)
        st = c.textCount == CXW_NUL_TERMINATED ? cxwAddText(w, c.text)
                                               : cxwAddCountedText(w, c.text, c.textCount);
    if (st == CXW_SUCCESS) st = cxwEndElement(w);
    if (st == CXW_SUCCESS) return CXW_SUCCESS;
    if (tagPending(w)) {
        // The tag itself could not be composed or written.
        dropPendingElement(w, before);
        return failedIn(w, k, st);
    }
    return writtenElementFailed(w, at, st);
}

// ---- The common element, in one pass ---------------------------------------
//
// A whole element that needs no binding, no escape and no check beyond its
// bytes being plain is composed in one pass straight into the stream's
// buffer, or into the markup buffer and sent in one write: the element
// written with its usual binding and no default namespace to undo, each
// attribute in no namespace or written with its usual binding (up to 16 in
// any order, more in canonical order), its value plain, and plain text.
// Short values and text are checked and copied in the same pass.  Nothing
// is recorded until the element is complete, so anything else goes the
// whole way with nothing of the element written.

// Why composeWhole gave up, where it was not the element itself: the room
// was short, or the attributes came in another order than the canonical one.
struct Miss {
    bool tight = false;
    bool unordered = false;
};

// Null, where the room was short.
inline utf8 noRoom(Miss *miss) {
    miss->tight = true;
    return nullptr;
}

// The room putPlain is given: the 16 bytes its first pass may write, and
// the byte after the value.
const ptrdiff_t kPlainRoom = 17;

// The plain bytes of a value ([s, s + n), or up to the NUL for n < 0)
// copied to d with room up to limit (kPlainRoom bytes at least, and for a
// longer value its bytes and one more): the end of the copy, null where a
// byte is not plain in the value's context (attribute values, or character
// data) or the room is short (*miss says so).  No byte past the value
// (or its NUL) is read: a short value up to its NUL is checked and copied
// byte by byte in one pass, which costs less than finding its end in
// aligned chunks and copying it after; a counted one is checked a word or
// chunk at a time within its bytes.
template <bool attribute>
CXW_INLINE utf8 putPlain(utf8 d, utf8 limit, constUtf8 s, int n, Miss *miss) {
    assert(limit - d >= kPlainRoom);
    size_t len = size_t(n);
    if (n < 0) {
        // Checked and copied in one pass up to the NUL, for 16 bytes.
        for (size_t i = 0; i < 16; ++i) {
            unsigned char b = s[i];
            if (attribute ? stopsAttr(b) : stopsText(b)) return b ? nullptr : d + i;
            d[i] = b;
        }
        d += 16;
        s += 16;
        len = ulen(s);
    }
    if (size_t(limit - d) < len + 1) return noRoom(miss);
    if (attribute ? !plainValue(s, len)
                  : skipPlain(s, s + len, s, kTextStop, textWordNeedsLook) != s + len)
        return nullptr;
    copyBytes(d, s, len);
    return d + len;
}

// Composes the common element at d, with room up to limit: the end of it,
// or null where the element is not the common one, does not fit or has its
// attributes in another order (*miss says which).
CXW_INLINE utf8 composeWhole(cxwWriter w, const WholeElement c, utf8 d, utf8 limit, Miss *miss) {
    cxwElement e = c.e;
    if (!e->ns) {
        int b = w->xmlnsEquals->bound;
        if (b >= 0 && scopeAt(w, b).kind != ScopeKind::Undone) return nullptr;
    } else if (!e->usualDecl || latestBinding(w, e->ns) != e->usualDecl) {
        return nullptr;
    }
    size_t tagLen = size_t(e->usualLen) + 1;
    if (size_t(limit - d) < tagLen + kSlack) return noRoom(miss);
    utf8 tag = d;
    d = put16(d, e->usualTags, tagLen);
    *tag = '<';
    cxwAttribute prev = nullptr;
    for (int i = 0; i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        if (!a || a->writer != w || a->atype == ATTR_NSDECL || !c.values[i]) return nullptr;
        if (a->ns && (!a->usualDecl || latestPrefixedBinding(w, a->ns) != a->usualDecl))
            return nullptr;
        if (prev && !attributeBefore(prev, a)) {
            miss->unordered = true;
            return nullptr;
        }
        prev = a;
        // The chunks of the name's markup, then the value's room.
        size_t lead = size_t(a->usualLeadLen);
        if (size_t(limit - d) < lead + kPlainRoom) return noRoom(miss);
        d = put16(d, a->usualLead, lead);
        int n = c.countOf(i);
        if (n < CXW_NUL_TERMINATED) return nullptr;
        if (!(d = putPlain<true>(d, limit, c.values[i], n, miss))) return nullptr;
        *d++ = '"';
    }
    if (limit - d < 1 + kPlainRoom) return noRoom(miss);
    *d++ = '>';
    if (c.text) {
        if (c.textCount < CXW_NUL_TERMINATED) return nullptr;
        if (!(d = putPlain<false>(d, limit, c.text, c.textCount, miss))) return nullptr;
    }
    size_t endLen = size_t(e->usualLen) + 3;
    if (size_t(limit - d) < endLen + kSlack) return noRoom(miss);
    return put16(d, e->usualTags + e->usualLen + 2, endLen);
}

// The most attributes the quick way puts in canonical order itself (more
// in another order go the whole way, which sorts them).
const int kSortedAttributes = 16;

// The attributes of c, with their values and counts, in canonical order in
// the arrays given (kSortedAttributes long): false, with nothing to use,
// for more attributes or for a handle the quick way does not take.
bool sortAttributes(cxwWriter w, const WholeElement &c, cxwAttribute *attributes, constUtf8 *values,
                    int *counts, WholeElement *sorted) {
    if (c.count > kSortedAttributes) return false;
    for (int i = 0; i < c.count; ++i) {
        cxwAttribute a = c.attributes[i];
        if (!a || a->writer != w) return false;
        int j = i;
        for (; j > 0 && attributeBefore(a, attributes[j - 1]); --j) {
            attributes[j] = attributes[j - 1];
            values[j] = values[j - 1];
            counts[j] = counts[j - 1];
        }
        attributes[j] = a;
        values[j] = c.values[i];
        counts[j] = c.countOf(i);
    }
    *sorted = c;
    sorted->attributes = attributes;
    sorted->values = values;
    sorted->byteCounts = counts;
    return true;
}

// The quick way, where no lock is to be taken and the writer does not
// indent; false where the call goes the whole way, with nothing of the
// element written (a parent's pending tag may be, as the whole way writes
// it first), else the call's answer in *st.
bool writeSortedQuickly(cxwWriter w, const WholeElement &c, cxwStatus *st);

// sorting: attributes in another order are put in canonical order for a
// second try (writeSortedQuickly), out of line.
template <bool sorting>
CXW_INLINE bool writeElementQuickly(cxwWriter w, const WholeElement c, cxwStatus *st) {
    if (w->sequence != SEQUENCE_CONTENT) {
        if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES) return false;
        // The parent's tag, where the whole way would need no memory to
        // push the element first.
        if (w->scopeCount > w->scopeSpace - 2) return false;
        cxwStatus tag = writePendingStartTag(w);
        if (tag != CXW_SUCCESS) {
            // Recorded by the tag writer; named when read.
            w->detailAt = kDetailOfWriteElement;
            *st = tag;
            return true;
        }
        w->sequence = SEQUENCE_CONTENT;
    }
#if defined(__GLIBC__)
    if (!w->sender) {
        FILE *f = w->file;
        if (f->_mode >= 0) return false;
        utf8 at = reinterpret_cast<utf8>(f->_IO_write_ptr);
        Miss miss;
        utf8 end = composeWhole(w, c, at, reinterpret_cast<utf8>(f->_IO_write_end), &miss);
        if (end) {
            f->_IO_write_ptr = reinterpret_cast<char *>(end);
            w->status = CXW_SUCCESS;
            *st = CXW_SUCCESS;
            return true;
        }
        if (!miss.tight) return sorting && miss.unordered && writeSortedQuickly(w, c, st);
        // The stream's buffer is nearly full: composed in the markup buffer
        // and written through the stream.
    }
#endif
    utf8 buf = w->markup.buf;
    Miss miss;
    utf8 end = composeWhole(w, c, buf, buf + w->markup.space, &miss);
    if (!end) return sorting && miss.unordered && writeSortedQuickly(w, c, st);
    w->status = CXW_SUCCESS;
    cxwStatus sent = sendPiece(w, buf, size_t(end - buf));
    *st = sent;
    if (CXW_RARE(sent != CXW_SUCCESS)) deferWriteFailure(w, sent);
    return true;
}

// The quick way once more, with the attributes in canonical order.
CXW_OUT_OF_LINE bool writeSortedQuickly(cxwWriter w, const WholeElement &c, cxwStatus *st) {
    cxwAttribute attributes[kSortedAttributes];
    constUtf8 values[kSortedAttributes];
    int counts[kSortedAttributes];
    WholeElement sorted;
    return sortAttributes(w, c, attributes, values, counts, &sorted) &&
           writeElementQuickly<false>(w, sorted, st);
}

} // namespace
} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwWriteElement(cxwElement e, int attributeCount, const cxwAttribute *attributes,
                                  const constUtf8 *values, const int *byteCounts, constUtf8 text,
                                  int textByteCount) {
    if (!e) return CXW_BAD_NAME;
    cxwWriter w = e->writer;
    cxwStatus st;
    if (unsigned(attributeCount) <= kQuickAttributes &&
        (!attributeCount || (attributes && values)) && !w->layout.unit &&
        (w->sender || CXW_ONE_THREAD()) &&
        writeElementQuickly<true>(
            w, WholeElement{e, attributeCount, attributes, values, byteCounts, text, textByteCount},
            &st))
        return st;
    return writeElementSlowly(
        w, WholeElement{e, attributeCount, attributes, values, byteCounts, text, textByteCount});
}

} // extern "C"
