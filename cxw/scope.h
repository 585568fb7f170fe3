// Internal: the calls of the namespace scope; settling a pending tag's prefixes
// and popping an element's bindings are inline here, on the tag writer's path.
#ifndef CXW_SCOPE_H
#define CXW_SCOPE_H

#include "cxw/internal.h"

namespace cxw_internal {

// The declaration of ns found on the stack (effectiveDecl's search).
cxwAttribute searchDecl(cxwWriter w, cxwNamespace ns, bool prefixed);

// The declaration through which names in ns are written at this point of
// the document: the innermost declaration of ns whose prefix no inner
// declaration has re-bound; for attributes (prefixed) the innermost such
// declaration with a prefix.  Null when there is none.  A namespace declared
// in scope through one prefix only has its declaration at hand.
inline cxwAttribute effectiveDecl(cxwWriter w, cxwNamespace ns, bool prefixed = false) {
    if (ns->declCount <= 0) return nullptr;
    if (!ns->baroque && !(prefixed && ns->declaration == w->xmlnsEquals)) return ns->declaration;
    return searchDecl(w, ns, prefixed);
}
cxwAttribute attributeDecl(cxwWriter w, cxwNamespace ns);
cxwStatus addNamespace(cxwNamespace ns, constUtf8 prefix, bool automatic);
cxwStatus unsetDefaultNamespace(cxwWriter w);
cxwStatus bindFresh(cxwNamespace ns);

// Settles the prefixes of the pending start tag before any of it is written:
// the element's namespace and those of its attributes are declared where
// needed.  The declaration the element is written with comes back through
// *edeclP (null: none).
cxwStatus settleNamespaces(cxwWriter w, cxwAttribute *edeclP);

inline cxwStatus settleStartTag(cxwWriter w, cxwAttribute *edeclP) {
    // Nothing to settle for an element in no namespace with no attribute in
    // one, while no default namespace has been declared to be undone.
    if (!w->nowStarting->ns && !w->defaultPushed) {
        cxwAttribute a = w->given;
        while (a && !a->ns)
            a = a->nextGiven;
        if (!a) {
            *edeclP = nullptr;
            return CXW_SUCCESS;
        }
    }
    return settleNamespaces(w, edeclP);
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
