// Internal: the namespace scope.  Which binding a name is written with, the
// bindings of the start tag being built, and element frames pushed and popped.
#ifndef CXW_SCOPE_H
#define CXW_SCOPE_H

#include "cxw/internal.h"
#include "cxw/tags.h"

#include <assert.h>

namespace cxw_internal {

// The scope is a stack of ScopeEntry (internal.h).  Every prefix's record
// (its declaration attribute) points at its innermost binding, which points
// at the binding it hides, so "what is p bound to here" is one load.  Every
// namespace heads a doubly linked list of its bindings in effect (those not
// hidden by an inner binding of their prefix), the one asked for last on
// top.  Entries are pushed and popped in stack order only, so a binding
// unlinked when it is hidden is linked back, in its old place, when the entry
// hiding it is popped.  Every operation is O(1).

inline ScopeEntry &scopeAt(cxwWriter w, int i) {
    return w->scope[i];
}

// Whether entry i is a binding of a namespace (and so on that namespace's list).
inline bool bindsNamespace(const ScopeEntry &e) {
    return e.kind == ScopeKind::Binding || e.kind == ScopeKind::Reuse;
}

// Whether decl's prefix is bound to ns where the tag being built stands.
inline bool boundTo(cxwWriter w, cxwAttribute decl, cxwNamespace ns) {
    if (decl->bound < 0) return false;
    const ScopeEntry &e = scopeAt(w, decl->bound);
    return bindsNamespace(e) && e.ns == ns;
}

// Whether the start tag being built already uses decl's prefix: bound or
// undone on the tag itself, or kept for a name on the tag that is written
// through a binding made further out.
inline bool takenOnTag(cxwWriter w, cxwAttribute decl) {
    return decl->bound > w->frame || decl->heldOn == w->tagSerial;
}

// The binding of ns asked for last among those in effect (null: none).
inline cxwAttribute latestBinding(cxwWriter w, cxwNamespace ns) {
    return ns->top >= 0 ? scopeAt(w, ns->top).decl : nullptr;
}

// The same for attributes, which are never in the default namespace: the
// latest binding with a prefix.  A namespace has at most one default binding
// in effect, so at most one entry is passed over.
inline cxwAttribute latestPrefixedBinding(cxwWriter w, cxwNamespace ns) {
    int t = ns->top;
    if (t < 0) return nullptr;
    const ScopeEntry &e = scopeAt(w, t);
    if (e.decl != w->xmlnsEquals) return e.decl;
    return e.below >= 0 ? scopeAt(w, e.below).decl : nullptr;
}

// A name on the tag is written through decl: when the binding was made
// further out, the tag keeps the prefix for it.
inline void holdBinding(cxwWriter w, cxwAttribute decl) {
    if (decl->bound <= w->frame) decl->heldOn = w->tagSerial;
}

// Makes room for n more entries; false (nothing changed) for lack of memory.
bool growScope(cxwWriter w, int n);
inline bool scopeRoom(cxwWriter w, int n) {
    return w->scopeCount <= w->scopeSpace - n || growScope(w, n);
}

// Pushes a binding entry (room made by the caller): decl's prefix bound to
// ns (Binding, Reuse) or the default namespace undone (Undone, ns null).
inline void pushBinding(cxwWriter w, ScopeKind kind, cxwNamespace ns, cxwAttribute decl) {
    int i = w->scopeCount++;
    ScopeEntry &e = scopeAt(w, i);
    e.kind = kind;
    e.ns = ns;
    e.decl = decl;
    e.outer = decl->bound;
    if (e.outer >= 0) {
        ScopeEntry &h = scopeAt(w, e.outer);
        if (bindsNamespace(h)) {
            // Unlinked from its namespace's list; h keeps its neighbours.
            if (h.above >= 0)
                scopeAt(w, h.above).below = h.below;
            else
                h.ns->top = h.below;
            if (h.below >= 0) scopeAt(w, h.below).above = h.above;
        }
    }
    decl->bound = i;
    if (ns) {
        e.above = -1;
        e.below = ns->top;
        if (ns->top >= 0) scopeAt(w, ns->top).above = i;
        ns->top = i;
        ns->lastDecl = decl;
    }
}

// Pops the innermost entry, a binding, bringing back the one it hid.
inline void popBinding(cxwWriter w) {
    int i = --w->scopeCount;
    ScopeEntry &e = scopeAt(w, i);
    assert(e.kind != ScopeKind::Element);
    if (e.ns) {
        assert(e.ns->top == i); // pushed last, so on top of its list
        e.ns->top = e.below;
        if (e.below >= 0) scopeAt(w, e.below).above = -1;
    }
    e.decl->bound = e.outer;
    if (e.outer >= 0) {
        ScopeEntry &h = scopeAt(w, e.outer);
        if (bindsNamespace(h)) {
            int k = e.outer;
            if (h.above >= 0)
                scopeAt(w, h.above).below = k;
            else
                h.ns->top = k;
            if (h.below >= 0) scopeAt(w, h.below).above = k;
        }
    }
}

// Pushes the frame of element e (room made by the caller).
inline void pushFrame(cxwWriter w, cxwElement e) {
    int i = w->scopeCount++;
    ScopeEntry &f = scopeAt(w, i);
    f.kind = ScopeKind::Element;
    f.element = e;
    f.decl = nullptr;
    f.outer = w->frame;
    w->frame = i;
    w->tagSerial++;
}

// Pops the innermost element's frame and the bindings of its start tag.
inline void popFrame(cxwWriter w) {
    while (w->scopeCount > w->frame + 1)
        popBinding(w);
    w->scopeCount = w->frame;
    w->frame = scopeAt(w, w->frame).outer;
}

// Closes every open element without writing anything (a document given
// up): the bindings of each go out of scope, the pending tag's values are
// dropped.
inline void closeAllElements(cxwWriter w) {
    while (w->frame >= 0)
        popFrame(w);
    clearGiven(w);
}

// Settles the binding the element being started is written with (stored in
// its frame) and undoes an inherited default namespace for an element in no
// namespace, declaring on the tag what is needed; with attributes given, the
// binding chosen when the first one was is kept.  Nothing changes when it
// fails (for lack of memory).
cxwStatus settleNamespacedElement(cxwWriter w);
cxwStatus undoDefaultForElement(cxwWriter w);
inline cxwStatus settleElement(cxwWriter w) {
    if (cxwNamespace ns = w->nowStarting->ns) {
        // The common case: the binding fixed by the first attribute, or the
        // latest one, with no undoing of the default namespace pending.
        ScopeEntry &f = scopeAt(w, w->frame);
        cxwAttribute d = w->sequence == SEQUENCE_ATTRIBUTES ? f.decl : nullptr;
        if (!d) d = latestBinding(w, ns);
        if (d && w->unsetAskedOn != w->tagSerial) {
            f.decl = d;
            return CXW_SUCCESS;
        }
        return settleNamespacedElement(w);
    }
    // An element in no namespace: an inherited default namespace is undone.
    int b = w->xmlnsEquals->bound;
    if (b < 0 || scopeAt(w, b).kind == ScopeKind::Undone) return CXW_SUCCESS;
    return undoDefaultForElement(w);
}

// Fixes the element's binding as the tag's namespace declarations end (its
// first attribute): the binding of its namespace asked for last, if any,
// whose prefix the tag then keeps for it.  The result undoes it for a call
// that fails for lack of memory.
struct Freeze {
    cxwAttribute held;
    unsigned long long heldBefore;
};
inline Freeze freezeElement(cxwWriter w) {
    Freeze f{nullptr, 0};
    cxwNamespace ns = w->nowStarting->ns;
    cxwAttribute d = ns ? latestBinding(w, ns) : nullptr;
    scopeAt(w, w->frame).decl = d;
    if (d && d->bound <= w->frame) {
        f.held = d;
        f.heldBefore = d->heldOn;
        d->heldOn = w->tagSerial;
    }
    return f;
}
inline void undoFreeze(const Freeze &f) {
    if (f.held) f.held->heldOn = f.heldBefore;
}

// An attribute in ns, which has no prefixed binding in effect, is written
// through its namespace's default prefix: bound here on the tag when that is
// the common case, a prefix free on the tag whose declaration holds the
// namespace name already, with room on the scope (bindOnTag's work with
// nothing to collect).  Null, with nothing changed, otherwise.
inline cxwAttribute bindDefaultPrefix(cxwWriter w, cxwNamespace ns) {
    cxwAttribute dd = ns->defaultDecl;
    if (dd == w->xmlnsEquals || dd->valueOf != ns || takenOnTag(w, dd) ||
        w->scopeCount >= w->scopeSpace)
        return nullptr;
    pushBinding(w, ScopeKind::Binding, ns, dd);
    markDeclared(w, dd);
    return dd;
}

// The binding an attribute in ns is written with: the prefix asked for
// (null: the latest prefixed binding of ns, else its default prefix, else a
// generated one), declared on the tag where it is not in effect.  Nothing
// changes on failure.
cxwStatus attributeBinding(cxwWriter w, cxwNamespace ns, constUtf8 prefix, cxwAttribute *declP);

// The checks of a prefix asked for by the caller for ns (null and empty
// pass): an NCName, never "xmlns", "xml" for the xml namespace only.
cxwStatus checkRequestedPrefix(cxwWriter w, cxwNamespace ns, constUtf8 prefix);
// Records the failure st of checkRequestedPrefix for call c.
cxwStatus failPrefix(cxwWriter w, cxwStatus st, Call c, cxwNamespace ns, constUtf8 prefix);

} // namespace cxw_internal

#endif
