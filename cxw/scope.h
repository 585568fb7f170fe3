// Internal: the calls of the namespace scope; settling a pending tag's prefixes
// and popping an element's bindings are inline here, on the tag writer's path.
#ifndef CXW_SCOPE_H
#define CXW_SCOPE_H

#include "cxw/internal.h"

namespace cxw_internal {

cxwAttribute effectiveDecl(cxwWriter w, cxwNamespace ns, bool prefixed = false);
cxwAttribute attributeDecl(cxwWriter w, cxwNamespace ns);
cxwStatus addNamespace(cxwNamespace ns, constUtf8 prefix, bool automatic);
cxwStatus unsetDefaultNamespace(cxwWriter w);
cxwStatus bindFresh(cxwNamespace ns);

// Settles the prefixes of the pending start tag before any of it is written:
// the element's namespace and those of its attributes are declared where
// needed.  The declaration the element is written with comes back through
// *edeclP (null: none).
inline cxwStatus settleStartTag(cxwWriter w, cxwAttribute *edeclP) {
    cxwElement e = w->nowStarting;
    cxwAttribute edecl = nullptr;
    if (e->ns) {
        cxwStatus st = addNamespace(e->ns, nullptr, true);
        // The prefix it needs is bound to another namespace on this tag.
        if (!effectiveDecl(w, e->ns) && st != CXW_ALLOC_FAILED) st = bindFresh(e->ns);
        edecl = effectiveDecl(w, e->ns);
        if (!edecl) return fail(w, st != CXW_SUCCESS ? st : CXW_INTERNAL_ERROR);
    } else if (w->defaultPushed) {
        cxwStatus st = unsetDefaultNamespace(w);
        if (st == CXW_ALLOC_FAILED) return st;
    }
    // A declaration made for the element may have re-bound the prefix of an
    // attribute's namespace; such a namespace gets a prefix of its own.
    for (cxwAttribute a = w->given; a; a = a->nextGiven) {
        if (a->provided && a->ns) {
            if (!effectiveDecl(w, a->ns, true)) {
                cxwStatus st = bindFresh(a->ns);
                if (!effectiveDecl(w, a->ns, true))
                    return fail(w, st != CXW_SUCCESS ? st : CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
            }
        }
    }
    // The element's prefix is settled last: a prefix bound above for one of
    // its attributes may be one for the element's own namespace too, and its
    // end tag, written on this same stack, finds the same one.
    if (e->ns) edecl = effectiveDecl(w, e->ns);
    *edeclP = edecl;
    return CXW_SUCCESS;
}

// Pops the element frame at stack index frame and the bindings pushed above
// it, bringing back the declarations they shadowed.
inline void popScope(cxwWriter w, int frame) {
    for (int j = w->stack.count - 2; j > frame; j -= 2) {
        cxwNamespace n = static_cast<cxwNamespace>(stackAt(w, j));
        if (!n) continue;
        if (n->baroque) {
            for (int k = j - 2; k >= 0; k -= 2) {
                if (stackAt(w, k) == n && stackAt(w, k + 1)) {
                    n->declaration = static_cast<cxwAttribute>(stackAt(w, k + 1));
                    break;
                }
            }
        }
        if (--n->declCount == 0) n->baroque = 0;
    }
    w->stack.count = frame;
}

// Closes every open element without writing anything (a document given
// up): the bindings of each go out of scope, the pending tag's values are
// dropped.
inline void closeAllElements(cxwWriter w) {
    while (w->stack.count > 0) {
        int i = w->stack.count - 2;
        while (i >= 0 && stackAt(w, i + 1))
            i -= 2;
        if (i < 0) { // bindings live above an element frame only
            w->stack.count = 0;
            break;
        }
        popScope(w, i);
    }
    clearGiven(w);
}

} // namespace cxw_internal

#endif
