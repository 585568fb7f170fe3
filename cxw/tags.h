// Internal: start tags (tags.cpp): the canonical order of attributes, the
// list of attributes given on the start tag being built, and the writers of
// a pending start tag.
#ifndef CXW_TAGS_H
#define CXW_TAGS_H

#include "cxw/internal.h"
#include "cxw/store.h"

namespace cxw_internal {

// The canonical order of attributes: namespace declarations (the default
// one first, then by prefix), attributes in no namespace by name, then
// attributes in a namespace by namespace name and local name.
inline int orderAttributes(const cxwAttribute_rec *a1, const cxwAttribute_rec *a2) {
    if (a1->orderKey != a2->orderKey) return a1->orderKey < a2->orderKey ? -1 : 1;
    if (a1->atype != a2->atype) return a1->atype < a2->atype ? -1 : 1;
    if (a1->atype == ATTR_PREFIXED && a1->ns != a2->ns) return orderNamespaces(a1->ns, a2->ns);
    return ucmp(a1->name, a2->name);
}

// a1 comes before a2; the order keys decide all but a few cases.
inline bool attributeBefore(const cxwAttribute_rec *a1, const cxwAttribute_rec *a2) {
    if (a1->orderKey != a2->orderKey) return a1->orderKey < a2->orderKey;
    return orderAttributes(a1, a2) < 0;
}

// Gives a a value on the start tag being built, which it has none on yet
// (a second value is refused, a prefix is bound once per tag).  The
// attributes given values are kept on a list, so that writing and clearing a
// start tag walks only them, not every declared attribute.  The list is kept in canonical order
// as it grows: an attribute that comes after the last one is appended, one
// that does not is put in its place by a walk from the head, for up to
// kGivenWalks such attributes on a tag; after that they are appended and the
// list is sorted once, when the tag is written (sortGiven), so that many
// attributes in any order cost n log n.
const int kGivenWalks = 16;

// The bytes a, with its value and binding, takes on the start tag: the
// space, the qualified name, the equals sign and the quotation marks.
// Namespace declarations and attributes in no namespace go with their name
// markup, the others through the binding settled for them.
inline size_t tagBytes(cxwWriter w, cxwAttribute a) {
    cxwAttribute decl = a->ns ? a->via : nullptr;
    size_t prefix = decl && decl != w->xmlnsEquals ? size_t(decl->nameLen - 6) + 1 : 0;
    return 4 + prefix + size_t(a->nameLen) + size_t(a->value.used);
}

// Puts a on the list of given attributes, which holds at least one, where
// its order key does not tell at once that it comes after the last one.
void placeGiven(cxwWriter w, cxwAttribute a);

inline void markProvided(cxwWriter w, cxwAttribute a) {
    assert(!a->provided);
    a->provided = true;
    w->givenBytes += tagBytes(w, a);
    a->nextGiven = nullptr;
    cxwAttribute last = w->givenTail;
    if (!last) {
        w->given = w->givenTail = a;
        return;
    }
    // The common case, decided by the keys alone, appends; the others (a
    // tie to break by name, a place further up) go out of line, so that the
    // callers' quick paths call nothing.
    if (CXW_RARE(last->orderKey >= a->orderKey)) {
        placeGiven(w, a);
        return;
    }
    last->nextGiven = a;
    w->givenTail = a;
}

// markProvided for a namespace declaration, which comes before every other
// kind of attribute: put at the head where no other declaration is given.
inline void markDeclared(cxwWriter w, cxwAttribute d) {
    assert(d->atype == ATTR_NSDECL && !d->ns);
    cxwAttribute head = w->given;
    if (!head || head->atype == ATTR_NSDECL) {
        markProvided(w, d);
        return;
    }
    d->provided = true;
    w->givenBytes += 4 + size_t(d->nameLen) + size_t(d->value.used);
    d->nextGiven = head;
    w->given = d;
}

// markProvided for an attribute in a namespace, whose order key ties with
// the last one's where their namespace names share their first bytes: the
// tie is broken here when both namespaces are ranked.
inline void markProvidedInNamespace(cxwWriter w, cxwAttribute a) {
    cxwAttribute last = w->givenTail;
    if (last && last->orderKey == a->orderKey && last->ns && last->ns != a->ns &&
        last->atype == ATTR_PREFIXED && last->ns->rank && last->ns->rank < a->ns->rank) {
        a->provided = true;
        w->givenBytes += tagBytes(w, a);
        a->nextGiven = nullptr;
        last->nextGiven = a;
        w->givenTail = a;
        return;
    }
    markProvided(w, a);
}

// Puts the list of given attributes in canonical order (it is out of order
// only once more than kGivenWalks attributes came out of order).
void sortGivenList(cxwWriter w);
inline void sortGiven(cxwWriter w) {
    if (w->givenWalks > kGivenWalks) sortGivenList(w);
}

// Forgets the values given on the last start tag.
inline void clearGiven(cxwWriter w) {
    for (cxwAttribute a = w->given; a; a = a->nextGiven)
        a->provided = false;
    w->given = w->givenTail = nullptr;
    w->givenWalks = 0;
    w->givenBytes = 0;
}

// Sets the writer's start tag writers for its indentation unit and its
// channel (each document's channel sets them again).
void chooseTagWriters(cxwWriter w);
// The plain start tag writer: the writer's startTag while it does not
// indent and writes to a stream.
cxwStatus writeStartTag(cxwWriter w);
// Writes the pending start tag through the writer's start tag writer: a
// call out of line, so that the caller's registers stay as for a call of
// writeStartTag.
cxwStatus writePendingStartTag(cxwWriter w);

// What the start tag writer that indents returns once it has written the
// tag and put the writer in an indented state.  It is not CXW_SUCCESS, so
// that the callers' plain path, which enters CONTENT, stays as it is; the
// callers tell it from a failure by the state (a failed tag leaves the
// writer in START_TAG, ATTRIBUTES or FAILED).
constexpr cxwStatus kTagIndented = CXW_INTERNAL_ERROR;

// Writes a pending start tag, if any, and enters its content.
inline cxwStatus finishStartTag(cxwWriter w) {
    if (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) {
        cxwStatus st = w->startTag(w);
        if (CXW_RARE(st != CXW_SUCCESS)) return inIndentedContent(w) ? CXW_SUCCESS : st;
        w->sequence = SEQUENCE_CONTENT;
    }
    return CXW_SUCCESS;
}

} // namespace cxw_internal

#endif
