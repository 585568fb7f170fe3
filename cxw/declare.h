// Internal: declarations (declare.cpp) that other parts of the writer
// make: attribute names, the writer's own names, the declaration attributes
// of prefixes and generated prefixes.
#ifndef CXW_DECLARE_H
#define CXW_DECLARE_H

#include "cxw/internal.h"

namespace cxw_internal {

// Declares a new attribute (none of that name and namespace is declared;
// the name is n bytes long, no longer than kMaxLength, and hash is its hash
// in ns).
cxwAttribute declareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, size_t n, unsigned hash,
                              cxwStatus *statusP);
// Makes the name every writer starts with (cxwNew): the attribute "xmlns";
// false for lack of memory.
bool declareWritersNames(cxwWriter w);
// The declaration attribute of a non-empty prefix, "xmlns:" + prefix, or
// null when no namespace ever used the prefix (or, for lack of memory, with
// CXW_ALLOC_FAILED in *statusP).
cxwAttribute findPrefixDeclaration(cxwWriter w, constUtf8 prefix, cxwStatus *statusP);
// Makes the declaration attribute of a prefix no namespace has used; null
// for lack of memory (nothing changed).
cxwAttribute newPrefixDeclaration(cxwWriter w, constUtf8 prefix);
// Takes back a declaration attribute made by this call, before anything
// refers to it.
void dropPrefixDeclaration(cxwWriter w, cxwAttribute decl);
// What a literal call (cxwStartElementLiteral, cxwAddAttributeLiteral) finds
// declared before it declares its names, and where the arena stood once it
// had, so that a refused call can take back the names it declared.
struct NameMark {
    int namespaces;
    int elements;
    cxwAttribute newestAttribute;
    int nextPrefix;
    unsigned char *arenaTop;
    arenaBlock *arenaTopBlock;
};
inline NameMark markNames(cxwWriter w) {
    return NameMark{w->namespaces.count, w->elementIndex.count, w->newestAttribute,
                    w->nextPrefix,       w->arenaNext,          w->arenaBlocks};
}
// A name of the call is declared: the arena's top is noted again.
inline void namesDeclared(cxwWriter w, NameMark *m) {
    m->arenaTop = w->arenaNext;
    m->arenaTopBlock = w->arenaBlocks;
}
// Takes back the names declared since m: the namespace ns, the element type
// e, the attribute a (each may be null), those of them that are new, and
// with the namespace its prefix's declaration and its generated number.
// Nothing may refer to them (no binding, no start tag, no value given).
// The xml namespace, when made by the call, stays: it is the writer's own
// and takes no number.
void dropNewNames(cxwWriter w, const NameMark &m, cxwNamespace ns, cxwElement e, cxwAttribute a);
// The number of the next generated prefix "g<n>" whose prefix no namespace
// has used, formatted into buf (100 bytes); nothing is used up until the
// caller commits it with w->nextPrefix = n + 1.
int nextGeneratedPrefix(cxwWriter w, char *buf);

} // namespace cxw_internal

#endif
