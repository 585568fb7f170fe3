// Tags: start tags with their attributes, end tags, and the literal calls
// that declare and start an element or add an attribute in one call.
#include "cxw/tags.h"
#include "cxw/declare.h"
#include "cxw/detail.h"
#include "cxw/escape.h"
#include "cxw/indent.h"
#include "cxw/output.h"
#include "cxw/scope.h"
#include "cxw/store.h"

namespace cxw_internal {
namespace {

// Collects a's value, [value, end) or up to its NUL when end is NULL, for
// the start tag being built and settles the binding it is written with
// (prefix: the one asked for, or null).  A call refused for any reason
// leaves a as it was.
// The value of a refused by collectValue with st.
CXW_OUT_OF_LINE cxwStatus badValue(cxwAttribute a, cxwStatus st, Call c, constUtf8 value,
                                   constUtf8 end) {
    if (st == CXW_ALLOC_FAILED)
        return failDetail(a->writer, st, c, "out of memory for the value of attribute %q", a->name);
    return failText(a->writer, st, c, "value of attribute", value, end, a->name);
}

CXW_INLINE cxwStatus addAttribute(cxwAttribute a, constUtf8 value, constUtf8 end, constUtf8 prefix,
                                  Call c) {
    cxwWriter w = a->writer;
    collector *scratch = &w->scratch;
    cxwStatus st = end ? collectValue(w, scratch, value, end) : collectValue(w, scratch, value);
    if (st != CXW_SUCCESS) return badValue(a, st, c, value, end);
    cxwAttribute via = nullptr;
    if (a->ns) CXW_TRY(attributeBinding(w, a->ns, prefix, &via));
    // A value given again replaces the one on the tag, and is refused.
    if (a->provided) w->givenBytes -= tagBytes(w, a);
    swapCollectors(scratch, &a->value);
    a->via = via;
    if (a->provided) {
        w->givenBytes += tagBytes(w, a);
        return failDetail(w, CXW_DUPLICATE_ATTRIBUTE, c,
                          "attribute %q given again on the tag of %q (the new value replaces "
                          "the first)",
                          a->name, w->nowStarting->type);
    }
    markProvided(w, a);
    return CXW_SUCCESS;
}

// The attribute calls: prefix NULL for the writer's choice; end NULL for a
// NUL-terminated value; badEnd for an end or a count the bounded and
// counted calls refuse.  Any value, even a refused one, ends the namespace
// declarations of the tag and fixes the element's binding; only a call that
// fails for lack of memory leaves the state alone.
// The refusal st of a value given to a, before it is looked at (giveValue).
CXW_OUT_OF_LINE cxwStatus refuseValue(cxwAttribute a, cxwStatus st, Call c, constUtf8 prefix,
                                      constUtf8 value, bool badEnd) {
    cxwWriter w = a->writer;
    if (!value) return failDetail(w, st, c, "no value (NULL) for attribute %q", a->name);
    if (badEnd)
        return failDetail(w, st, c, "the value of attribute %q has %s", a->name,
                          c == Call::AddCountedAttribute || c == Call::AddCountedPrefixedAttribute
                              ? "a negative byte count"
                              : "no end (NULL), or its end before its start");
    if (a->atype == ATTR_NSDECL)
        return failDetail(w, st, c, "%q is a namespace declaration: cxwAddNamespace makes those",
                          a->name);
    if (!a->ns)
        return failDetail(w, st, c, "attribute %q is in no namespace and takes no prefix (%q)",
                          a->name, prefix);
    if (!*prefix)
        return failDetail(w, st, c,
                          "the empty prefix for attribute %q: an attribute cannot be in the "
                          "default namespace",
                          a->name);
    if (tooLong(prefix)) return failDetail(w, st, c, "prefix %q is too long", prefix);
    return failPrefix(w, st, c, a->ns, prefix);
}

CXW_INLINE cxwStatus giveValue(cxwAttribute a, constUtf8 prefix, constUtf8 value, constUtf8 end,
                               bool badEnd, Call c) {
    if (!a) return CXW_BAD_NAME;
    cxwWriter w = a->writer;
    writerSequence before = w->sequence;
    if (before != SEQUENCE_START_TAG && before != SEQUENCE_ATTRIBUTES)
        return refuseIn(w, c, "attribute", a->name);
    Freeze frozen{nullptr, 0};
    if (before == SEQUENCE_START_TAG) frozen = freezeElement(w);
    w->sequence = SEQUENCE_ATTRIBUTES;
    cxwStatus st;
    bool given = false;
    if (!value)
        st = CXW_MISSING_VALUE;
    else if (badEnd)
        st = CXW_BAD_UTF8;
    else if (a->atype == ATTR_NSDECL) // namespaces are declared by the writer, never as attributes
        st = CXW_BAD_NAME;
    else if (prefix && !a->ns) // a name in no namespace has no prefix
        st = CXW_BAD_NAME;
    else if (prefix && !*prefix)
        st = CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE;
    else if (prefix && tooLong(prefix))
        st = CXW_ALLOC_FAILED;
    else if (!prefix || (st = checkRequestedPrefix(w, a->ns, prefix)) == CXW_SUCCESS) {
        st = addAttribute(a, value, end, prefix, c);
        given = true;
    }
    if (st != CXW_SUCCESS) {
        // Refused before addAttribute, which records its own failures.
        if (!given) refuseValue(a, st, c, prefix, value, badEnd);
        if (st == CXW_ALLOC_FAILED) {
            w->sequence = before;
            undoFreeze(frozen);
        }
        return failedIn(w, c, st);
    }
    return st;
}

// The common case of a NUL-terminated value: a plain value given once on the
// tag to an attribute whose namespace, if any, is bound already.  The first
// bytes are checked and copied straight into the attribute's buffer in one
// pass (cxwAddAttribute); a longer value is measured and checked from there
// sixteen bytes at a time (by words where SSE2 is not at hand), then copied.
// Any other value goes the whole way (giveValue): an escape, a
// character to check, a duplicate, an error.  The attribute's buffer may then
// hold part of the value, which is harmless, as an attribute without a value
// on the tag is never written.

#if defined(CXW_CHUNK_SCAN)
// The stops of an attribute value in the aligned chunk of 16 bytes at p
// (attrStopsOf, escape.h).  An aligned load never crosses a page, so it may
// take bytes past the value's NUL (as the C library's own string functions
// do); the bits of those bytes are never used.  The sanitizers, which check
// every byte a load takes, get the byte loop instead.
inline unsigned alignedAttrStops(constUtf8 p) {
    return attrStopsOf(_mm_load_si128(reinterpret_cast<const __m128i *>(p)));
}

// The length of the value from p on when it is plain and shorter than
// limit, else limit: the aligned chunks that hold it are tested for stops.
// The bytes of the first chunk before p are plain: they are the value's
// (p stands 16 bytes into it).
inline size_t plainRestLength(constUtf8 p, size_t limit) {
    constUtf8 chunk = p - (reinterpret_cast<uintptr_t>(p) & 15);
    unsigned stops;
    while (!(stops = alignedAttrStops(chunk))) {
        chunk += 16;
        if (size_t(chunk - p) >= limit) return limit;
    }
    size_t n = size_t(chunk - p) + size_t(__builtin_ctz(stops));
    return n < limit && !p[n] ? n : limit;
}

// Copies the n bytes of a value, none past them read: 16-byte chunks, the
// last one ending at n.
inline void copyValue(utf8 d, constUtf8 s, size_t n) {
    if (n < 16) {
        copyBytes(d, s, n);
        return;
    }
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + n - 16));
    for (size_t i = 0; i + 16 < n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d + n - 16), last);
}
#endif

// cxwAddAttribute's whole way, out of line.
CXW_NOINLINE cxwStatus giveValueSlowly(cxwAttribute a, constUtf8 value) {
    return giveValue(a, nullptr, value, nullptr, false, Call::AddAttribute);
}

// Whether a value given to a can take the quick way.
inline bool quickValueFits(cxwWriter w, cxwAttribute a) {
    return (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) &&
           a->atype != ATTR_NSDECL && !a->provided && a->value.space > 16;
}

// Gives a, in a namespace with no prefixed binding in effect, the n plain
// bytes copied to its buffer: the namespace is bound on the tag first, as
// giveValue does.
CXW_NOINLINE cxwStatus bindQuickValue(cxwWriter w, cxwAttribute a, size_t n) {
    writerSequence before = w->sequence;
    Freeze frozen{nullptr, 0};
    if (before == SEQUENCE_START_TAG) frozen = freezeElement(w);
    w->sequence = SEQUENCE_ATTRIBUTES;
    cxwAttribute via = bindDefaultPrefix(w, a->ns);
    cxwStatus st = via ? CXW_SUCCESS : attributeBinding(w, a->ns, nullptr, &via);
    if (st != CXW_SUCCESS) {
        if (st == CXW_ALLOC_FAILED) {
            w->sequence = before;
            undoFreeze(frozen);
        }
        return failedIn(w, Call::AddAttribute, st);
    }
    a->value.buf[n] = 0;
    a->value.used = int(n);
    a->via = via;
    markProvidedInNamespace(w, a);
    return CXW_SUCCESS;
}

// Gives a the n plain bytes of v copied to its buffer.
inline cxwStatus endQuickValue(cxwWriter w, cxwAttribute a, size_t n) {
    // An attribute in a namespace takes the prefixed binding of it asked for
    // last, which is then in effect: nothing to declare.
    cxwAttribute via = nullptr;
    if (a->ns && !(via = latestPrefixedBinding(w, a->ns))) return bindQuickValue(w, a, n);
    a->value.buf[n] = 0;
    a->value.used = int(n);
    // An element in no namespace has nothing to fix: its frame holds no
    // binding from its push on.
    if (w->sequence == SEQUENCE_START_TAG && w->nowStarting->ns) freezeElement(w);
    assert(w->nowStarting->ns || !scopeAt(w, w->frame).decl);
    if (via) holdBinding(w, via);
    a->via = via;
    w->sequence = SEQUENCE_ATTRIBUTES;
    markProvided(w, a);
    return CXW_SUCCESS;
}

// A quick value whose first 16 bytes are plain and copied: the rest.
CXW_NOINLINE cxwStatus quickLongValue(cxwAttribute a, constUtf8 v) {
#if defined(CXW_CHUNK_SCAN)
    size_t space = size_t(a->value.space);
    size_t limit = (space < kMaxLength + 1 ? space : kMaxLength + 1) - 16;
    size_t rest = plainRestLength(v + 16, limit);
    if (rest >= limit) return giveValueSlowly(a, v);
    copyValue(a->value.buf + 16, v + 16, rest);
#else
    size_t rest = strnlen(reinterpret_cast<const char *>(v + 16), kMaxLength + 1 - 16);
    if (16 + rest > kMaxLength || 16 + rest >= size_t(a->value.space) || !plainValue(v + 16, rest))
        return giveValueSlowly(a, v);
    copyBytes(a->value.buf + 16, v + 16, rest);
#endif
    return endQuickValue(a->writer, a, 16 + rest);
}

// The length of a qualified name written through decl (null or the default
// namespace's: no prefix), and the name put at d.
inline size_t qnameLength(cxwWriter w, cxwAttribute decl, int localLen) {
    return (decl && decl != w->xmlnsEquals ? size_t(decl->nameLen - 6) + 1 : 0) + size_t(localLen);
}

// Appends n bytes of a stored name (kSlack bytes to spare behind it) at d,
// which has room for kSlack more, and returns the end.
inline utf8 putStored(utf8 d, constUtf8 s, size_t n) {
    copyChunks(d, s, n);
    return d + n;
}

inline utf8 putQName(cxwWriter w, utf8 d, cxwAttribute decl, constUtf8 local, int localLen) {
    if (decl && decl != w->xmlnsEquals) {
        d = putStored(d, prefixOf(decl), size_t(decl->nameLen - 6));
        *d++ = ':';
    }
    return putStored(d, local, size_t(localLen));
}

// Composes the pending start tag and writes it in one write.  Everything
// that can fail for another reason than output is settled first, then the
// tag is measured and composed (in place in the stream's buffer, or in the
// markup buffer, with kSlack bytes of room to spare behind it for the chunks
// of the copies).  Once it is written its attributes are no longer given.
// The plain writer leaves entering CONTENT to its callers (finishStartTag);
// the indenting one gives a child of an element that holds elements only a
// line feed and `depth` units before it in the same write, enters the
// element's indented state and answers kTagIndented.
template <bool indenting> CXW_INLINE cxwStatus composeStartTag(cxwWriter w, int depth) {
    cxwElement e = w->nowStarting;
    CXW_TRY(settleElement(w));
    sortGiven(w);
    // Failures here are named by the call that wrote the tag.
    cxwAttribute edecl = scopeAt(w, w->frame).decl;
    bool usual = edecl == e->usualDecl;
    size_t n =
        2 + (usual ? size_t(e->usualLen) : qnameLength(w, edecl, e->typeLen)) + w->givenBytes;
#ifndef NDEBUG
    size_t given = 0;
    for (cxwAttribute a = w->given; a; a = a->nextGiven)
        given += tagBytes(w, a);
    assert(given == w->givenBytes);
#endif
    size_t indent = 0;
    constUtf8 line = nullptr;
    if (indenting && depth) line = indentLine(w, depth, &indent);
    utf8 markup = markupRoom(w, indent + n + kSlack);
    if (!markup)
        return failDetail(w, CXW_ALLOC_FAILED, Call::None, "out of memory for the start tag of %q",
                          e->type);
    utf8 tag = indenting && indent ? put(markup, line, indent) : markup;
    utf8 d;
    if (usual) {
        d = putStored(tag, e->usualTags, size_t(e->usualLen) + 1);
    } else {
        d = putQName(w, tag + 1, edecl, e->type, e->typeLen);
        *tag = '<';
    }
    for (cxwAttribute a = w->given; a; a = a->nextGiven) {
        // An attribute in no namespace has no binding (via null).
        assert(a->ns || !a->via);
        if (a->via == a->usualDecl) {
            d = putStored(d, a->usualLead, size_t(a->usualLeadLen));
        } else {
            *d++ = ' ';
            d = putQName(w, d, a->via, a->name, a->nameLen);
            *d++ = '=';
            *d++ = '"';
        }
        // A value with kSlack bytes of its buffer to spare behind it is
        // copied in chunks too.
        size_t used = size_t(a->value.used);
        if (used + kSlack <= size_t(a->value.space))
            d = putStored(d, a->value.buf, used);
        else
            d = put(d, a->value.buf, used);
        *d++ = '"';
        a->provided = 0;
    }
    *d++ = '>';
    w->status = CXW_SUCCESS;
    cxwStatus st = sendMarkup(w, markup, indent + n);
    if (st != CXW_SUCCESS) {
        // The tag stays pending, with the values given.
        for (cxwAttribute a = w->given; a; a = a->nextGiven)
            a->provided = 1;
        return failWrite(w, st, Call::None, "the start tag of", e->type);
    }
    // The tag is written: the next one starts with no attributes given.
    w->given = w->givenTail = nullptr;
    w->givenWalks = 0;
    w->givenBytes = 0;
    if (!indenting) return CXW_SUCCESS;
    indentStarted(w, e);
    return kTagIndented;
}

// The plain start tag writer's whole way.
CXW_NOINLINE cxwStatus writeWholeStartTag(cxwWriter w) {
    return composeStartTag<false>(w, 0);
}

// While indenting: room for the element's frame is made before anything is
// written, so that a failure changes nothing.
cxwStatus writeIndentedStartTag(cxwWriter w) {
    if (indentReserve(w) != CXW_SUCCESS)
        return failDetail(w, CXW_ALLOC_FAILED, Call::None,
                          "out of memory for the indentation of %q", w->nowStarting->type);
    return composeStartTag<true>(w, indentTagDepth(w));
}

// Writes the end tag of the innermost element, whose start tag is written,
// and closes it.  While indenting, an element-only element with children
// gets its end tag on a line of its own, line feed and units in the same
// write.
template <bool indenting> CXW_INLINE cxwStatus writeEndTag(cxwWriter w) {
    // The states that take an end tag all stand inside an element.
    assert(w->frame >= 0);
    if (w->frame < 0)
        return failDetail(w, CXW_NO_START_TAG, Call::EndElement, "no element is open");
    const ScopeEntry &f = scopeAt(w, w->frame);
    cxwElement e = f.element;
    cxwAttribute decl = f.decl;
    size_t indent = 0;
    constUtf8 line = nullptr;
    if (indenting) indentBeforeEndTag(w, &line, &indent);
    cxwStatus st;
    if (!indent && decl == e->usualDecl) {
        st = sendStored(w, e->usualTags + e->usualLen + 2, size_t(e->usualLen) + 3);
    } else {
        size_t n = indent + 3 + qnameLength(w, decl, e->typeLen);
        utf8 markup = markupRoom(w, n + kSlack);
        if (!markup)
            return failDetail(w, CXW_ALLOC_FAILED, Call::EndElement,
                              "out of memory for the end tag of %q", e->type);
        utf8 tag = indent ? put(markup, line, indent) : markup;
        tag[0] = '<';
        tag[1] = '/';
        putQName(w, tag + 2, decl, e->type, e->typeLen)[0] = '>';
        st = sendMarkup(w, markup, n);
    }
    if (st != CXW_SUCCESS) return failWrite(w, st, Call::EndElement, "the end tag of", e->type);
    popFrame(w);
    writerSequence inParent = indenting ? indentEnded(w) : SEQUENCE_CONTENT;
    w->sequence = w->frame < 0 ? SEQUENCE_POST_DOC : inParent;
    return CXW_SUCCESS;
}

// cxwStartElement's whole way.
CXW_NOINLINE cxwStatus startElementSlowly(cxwWriter w, cxwElement e) {
    const Call c = Call::StartElement;
    if (!inDocument(w) || w->sequence == SEQUENCE_POST_DOC)
        return refuseIn(w, c, "element", e->type);
    // Only a pending start tag of the parent is written here.
    bool pending = w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES;
    StreamLock lock(w, pending);
    // Room for the new element, and for the declaration that writing the
    // parent's start tag may add, is made first: a call that fails for lack
    // of memory then changes nothing at all.
    if (!scopeRoom(w, pending ? 2 : 1))
        return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for element %q", e->type);
    cxwStatus st = finishStartTag(w);
    if (st != CXW_SUCCESS) return failedIn(w, c, st);
    assert(w->scopeCount < w->scopeSpace);
    // No attribute is given here: with no start tag pending there is none.
    assert(!w->given);
    pushFrame(w, e);
    w->nowStarting = e;
    w->sequence = SEQUENCE_START_TAG;
    return CXW_SUCCESS;
}

// cxwEndElement under the stream's lock, and while indenting.
CXW_NOINLINE cxwStatus endElementLocked(cxwWriter w) {
    if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES &&
        w->sequence != SEQUENCE_CONTENT && !inIndentedContent(w))
        return refuseIn(w, Call::EndElement);
    StreamLock lock(w);
    cxwStatus st = finishStartTag(w);
    if (st != CXW_SUCCESS) return failedIn(w, Call::EndElement, st);
    return inIndentedContent(w) ? writeEndTag<true>(w) : writeEndTag<false>(w);
}

// cxwEndElement's whole way.
CXW_NOINLINE cxwStatus endElement(cxwWriter w) {
    // With no lock to take (a sender, or a process of one thread), all here.
    // The start tag goes through the writer's start tag writer, so that a
    // writer that does not indent tests nothing for indentation: the
    // indenting one answers kTagIndented, and the end tag goes the whole way.
    if (w->sender || CXW_ONE_THREAD()) {
        if (w->sequence != SEQUENCE_CONTENT) {
            if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES)
                return endElementLocked(w);
            cxwStatus st = w->startTag(w);
            if (CXW_RARE(st != CXW_SUCCESS))
                return inIndentedContent(w) ? endElementLocked(w)
                                            : failedIn(w, Call::EndElement, st);
            w->sequence = SEQUENCE_CONTENT;
        }
        return writeEndTag<false>(w);
    }
    return endElementLocked(w);
}

// cxwEndElement in content, with no lock to take, for an element written
// with another binding than its usual one.
CXW_NOINLINE cxwStatus endPrefixedElement(cxwWriter w) {
    return writeEndTag<false>(w);
}

} // namespace

CXW_NOINLINE void placeGiven(cxwWriter w, cxwAttribute a) {
    cxwAttribute last = w->givenTail;
    if (attributeBefore(last, a) || ++w->givenWalks > kGivenWalks) {
        last->nextGiven = a;
        w->givenTail = a;
        return;
    }
    // Before the last one: its place is before the tail, so the tail stays.
    cxwAttribute *link = &w->given;
    while (attributeBefore(*link, a))
        link = &(*link)->nextGiven;
    a->nextGiven = *link;
    *link = a;
}

// Bottom-up merge sort of the given list: stable, no memory of its own.
CXW_NOINLINE void sortGivenList(cxwWriter w) {
    cxwAttribute list = w->given;
    for (int width = 1;; width *= 2) {
        cxwAttribute head = nullptr, *tail = &head;
        int merges = 0;
        while (list) {
            ++merges;
            cxwAttribute a = list, b = list;
            int na = 0;
            while (b && na < width) {
                b = b->nextGiven;
                ++na;
            }
            int nb = width;
            while (na > 0 || (nb > 0 && b)) {
                cxwAttribute next;
                if (na == 0 || (nb > 0 && b && orderAttributes(b, a) < 0)) {
                    next = b;
                    b = b->nextGiven;
                    --nb;
                } else {
                    next = a;
                    a = a->nextGiven;
                    --na;
                }
                *tail = next;
                tail = &next->nextGiven;
            }
            list = b;
        }
        *tail = nullptr;
        list = head;
        if (merges <= 1) break;
    }
    w->given = list;
    cxwAttribute last = list;
    while (last && last->nextGiven)
        last = last->nextGiven;
    w->givenTail = last;
    w->givenWalks = 0;
}

namespace {

// The common start tag: an element in no namespace where no default
// namespace is in effect, or one in a namespace written with its usual
// binding (settled here as settleElement settles it), its attributes in
// order, in no namespace or written with their usual bindings, and with room
// behind their values for the chunks.  False when the element or the order
// makes the tag another one; else its length through *n.
inline bool commonTag(cxwWriter w, size_t *n) {
    cxwElement e = w->nowStarting;
    if (w->givenWalks > kGivenWalks) return false;
    if (!e->ns) {
        int b = w->xmlnsEquals->bound;
        if (b >= 0 && scopeAt(w, b).kind != ScopeKind::Undone) return false;
    } else {
        ScopeEntry &frame = scopeAt(w, w->frame);
        cxwAttribute d = w->sequence == SEQUENCE_ATTRIBUTES ? frame.decl : nullptr;
        if (!d) d = latestBinding(w, e->ns);
        if (!d || d != e->usualDecl || w->unsetAskedOn == w->tagSerial) return false;
        // Settled: the whole way, if an attribute sends the tag there, finds
        // the same binding.
        frame.decl = d;
    }
    *n = 2 + size_t(e->usualLen) + w->givenBytes;
    return true;
}

// Composes the common start tag of length n at tag, which has room for
// kSlack bytes more, with no call to make (so its callers save no register
// for it), its attributes no longer given; false, with nothing changed, when
// an attribute makes the tag another one.
CXW_INLINE bool composeCommonTag(cxwWriter w, utf8 tag, size_t n) {
    cxwElement e = w->nowStarting;
    utf8 d = putStored(tag, e->usualTags, size_t(e->usualLen) + 1);
    *tag = '<';
    for (cxwAttribute a = w->given; a; a = a->nextGiven) {
        size_t used = size_t(a->value.used);
        if ((a->ns && a->via != a->usualDecl) || used + kSlack > size_t(a->value.space)) {
            for (cxwAttribute c = w->given; c != a; c = c->nextGiven)
                c->provided = 1;
            return false;
        }
        d = putStored(d, a->usualLead, size_t(a->usualLeadLen));
        d = putStored(d, a->value.buf, used);
        *d++ = '"';
        a->provided = 0;
    }
    *d = '>';
    assert(d + 1 == tag + n);
    (void)n;
    return true;
}

// The tag is written: the next one starts with no attributes given.
inline void forgetGiven(cxwWriter w) {
    w->given = w->givenTail = nullptr;
    w->givenWalks = 0;
    w->givenBytes = 0;
}

// The start tag writer of a writer on a sender: the common tag, if it is
// one, composed in the markup buffer and sent; anything else the whole way.
cxwStatus writeSentStartTag(cxwWriter w) {
    size_t n;
    utf8 tag = w->markup.buf;
    if (!commonTag(w, &n) || n + kSlack > size_t(w->markup.space) || !composeCommonTag(w, tag, n))
        return writeWholeStartTag(w);
    w->status = CXW_SUCCESS;
    cxwStatus st = sendPiece(w, tag, n);
    if (st != CXW_SUCCESS) {
        // The tag stays pending, with the values given.
        for (cxwAttribute a = w->given; a; a = a->nextGiven)
            a->provided = 1;
        return failWrite(w, st, Call::None, "the start tag of", w->nowStarting->type);
    }
    forgetGiven(w);
    return CXW_SUCCESS;
}

} // namespace

cxwStatus writeStartTag(cxwWriter w) {
#if defined(__GLIBC__)
    // The common tag in place in the stream's buffer where it has the room,
    // anything else the whole way.  (A writer on a sender has its own start
    // tag writer.)
    assert(!w->sender);
    size_t n;
    FILE *f = w->file;
    if (commonTag(w, &n) && streamRoom(f, n + kSlack) &&
        composeCommonTag(w, reinterpret_cast<utf8>(f->_IO_write_ptr), n)) {
        f->_IO_write_ptr += n;
        w->status = CXW_SUCCESS;
        forgetGiven(w);
        return CXW_SUCCESS;
    }
#endif
    return writeWholeStartTag(w);
}

cxwStatus writePendingStartTag(cxwWriter w) {
    return w->startTag(w);
}

void chooseTagWriters(cxwWriter w) {
    bool indenting = w->layout.unit != nullptr;
    w->startTag = indenting ? writeIndentedStartTag : w->sender ? writeSentStartTag : writeStartTag;
}

namespace {

// The namespace of a literal call's name (xmlns null: none), declared with
// the writer's choice of prefix when it is new.
cxwStatus literalNamespace(cxwWriter w, constUtf8 xmlns, cxwNamespace *nsP) {
    cxwStatus st = CXW_SUCCESS;
    *nsP = xmlns ? cxwDeclareNamespace(w, xmlns, nullptr, &st) : nullptr;
    return xmlns && !*nsP ? st : CXW_SUCCESS;
}

} // namespace

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwStartElement(cxwElement e) {
    if (!e) return CXW_BAD_NAME;
    cxwWriter w = e->writer;
    // With no start tag pending, nothing is written: the element is pushed
    // where there is room for it.
    if ((w->sequence == SEQUENCE_CONTENT || w->sequence == SEQUENCE_PRE_DOC) &&
        w->scopeCount < w->scopeSpace) {
        assert(!w->given);
        pushFrame(w, e);
        w->nowStarting = e;
        w->sequence = SEQUENCE_START_TAG;
        return CXW_SUCCESS;
    }
    return startElementSlowly(w, e);
}

CXW_API cxwStatus cxwAddAttribute(cxwAttribute a, constUtf8 valuestr) {
    if (a && valuestr && quickValueFits(a->writer, a)) {
        utf8 d = a->value.buf;
        size_t n = 0;
        unsigned char c;
        while (!stopsAttr(c = valuestr[n])) {
            d[n] = c;
            if (++n == 16) return quickLongValue(a, valuestr);
        }
        if (!c) return endQuickValue(a->writer, a, n);
    }
    return giveValueSlowly(a, valuestr);
}

CXW_API cxwStatus cxwAddPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 valuestr) {
    return giveValue(a, prefix, valuestr, nullptr, false, Call::AddPrefixedAttribute);
}

CXW_API cxwStatus cxwAddBoundedAttribute(cxwAttribute a, constUtf8 start, constUtf8 end) {
    return giveValue(a, nullptr, start, end, !end || end < start, Call::AddBoundedAttribute);
}

CXW_API cxwStatus cxwAddCountedAttribute(cxwAttribute a, constUtf8 start, int byteCount) {
    return giveValue(a, nullptr, start, start ? start + (byteCount > 0 ? byteCount : 0) : nullptr,
                     byteCount < 0, Call::AddCountedAttribute);
}

CXW_API cxwStatus cxwAddBoundedPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 start,
                                                 constUtf8 end) {
    return giveValue(a, prefix, start, end, !end || end < start, Call::AddBoundedPrefixedAttribute);
}

CXW_API cxwStatus cxwAddCountedPrefixedAttribute(cxwAttribute a, constUtf8 prefix, constUtf8 start,
                                                 int byteCount) {
    return giveValue(a, prefix, start, start ? start + (byteCount > 0 ? byteCount : 0) : nullptr,
                     byteCount < 0, Call::AddCountedPrefixedAttribute);
}

CXW_API cxwStatus cxwEndElement(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
#if defined(__GLIBC__)
    // In content, on a stream with the room and no lock to take, an element
    // written with its usual binding (its tags at hand) and with no binding
    // of its own ends here; so does an empty one, once the plain start tag
    // writer has written its pending tag.
    if (!w->sender && CXW_ONE_THREAD() && w->sequence != SEQUENCE_CONTENT &&
        (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) &&
        w->startTag == writeStartTag) {
        cxwStatus st = writeStartTag(w);
        if (CXW_RARE(st != CXW_SUCCESS)) return failedIn(w, Call::EndElement, st);
        w->sequence = SEQUENCE_CONTENT;
    }
    if (!w->sender && w->sequence == SEQUENCE_CONTENT && CXW_ONE_THREAD()) {
        // Content stands inside an element.
        assert(w->frame >= 0);
        const ScopeEntry &f = scopeAt(w, w->frame);
        cxwElement e = f.element;
        if (f.decl != e->usualDecl) return endPrefixedElement(w);
        if (w->scopeCount == w->frame + 1) {
            FILE *file = w->file;
            size_t n = size_t(e->usualLen) + 3;
            if (streamRoom(file, n + kSlack)) {
                copyChunks(file->_IO_write_ptr, e->usualTags + e->usualLen + 2, n);
                file->_IO_write_ptr += n;
                w->scopeCount = w->frame;
                w->frame = f.outer;
                w->sequence = w->frame < 0 ? SEQUENCE_POST_DOC : SEQUENCE_CONTENT;
                return CXW_SUCCESS;
            }
        }
    }
#endif
    return endElement(w);
}

// A literal call refused for lack of memory takes back the names it
// declared; refused for another reason, it keeps them.
CXW_API cxwStatus cxwStartElementLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 type) {
    if (!w) return CXW_SEQUENCE_ERROR;
    const Call c = Call::StartElementLiteral;
    NameMark mark = markNames(w);
    cxwNamespace ns;
    cxwStatus st = literalNamespace(w, xmlns, &ns);
    if (st != CXW_SUCCESS) return failedIn(w, c, st);
    namesDeclared(w, &mark);
    cxwElement e = cxwDeclareElement(w, ns, type, &st);
    if (e) {
        namesDeclared(w, &mark);
        st = cxwStartElement(e);
    }
    if (CXW_RARE(st == CXW_ALLOC_FAILED)) dropNewNames(w, mark, ns, e, nullptr);
    return st == CXW_SUCCESS ? st : failedIn(w, c, st);
}

CXW_API cxwStatus cxwAddAttributeLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 name,
                                         constUtf8 value) {
    if (!w) return CXW_SEQUENCE_ERROR;
    const Call c = Call::AddAttributeLiteral;
    NameMark mark = markNames(w);
    cxwNamespace ns;
    cxwStatus st = literalNamespace(w, xmlns, &ns);
    if (st != CXW_SUCCESS) return failedIn(w, c, st);
    namesDeclared(w, &mark);
    cxwAttribute a = cxwDeclareAttribute(w, ns, name, &st);
    if (a) {
        namesDeclared(w, &mark);
        st = cxwAddAttribute(a, value);
    }
    if (CXW_RARE(st == CXW_ALLOC_FAILED)) dropNewNames(w, mark, ns, nullptr, a);
    return st == CXW_SUCCESS ? st : failedIn(w, c, st);
}

} // extern "C"
