// Namespace scope: the bindings in effect, which binding each name of a start
// tag is written with, and the public calls that ask for a binding or undo one.
#include "cxw/scope.h"
#include "cxw/declare.h"
#include "cxw/detail.h"
#include "cxw/escape.h"
#include "cxw/store.h"
#include "cxw/utf8.h"

namespace cxw_internal {

bool growScope(cxwWriter w, int n) {
    long long want = w->scopeSpace;
    while (want - w->scopeCount < n)
        want *= 2;
    if (want * (long long)sizeof(ScopeEntry) > INT_MAX) return false;
    ScopeEntry *grown = static_cast<ScopeEntry *>(allocate(w, int(want * sizeof(ScopeEntry))));
    if (!grown) return false;
    memcpy(grown, w->scope, size_t(w->scopeCount) * sizeof(ScopeEntry));
    deallocate(w, w->scope);
    w->scope = grown;
    w->scopeSpace = int(want);
    return true;
}

namespace {

// Binds decl's prefix to ns on the start tag being built; with decl null,
// the prefix newPrefix, which no namespace has used, gets its declaration
// attribute first.  The declaration goes on the tag with the namespace name
// as its value.  Nothing changes when it fails.
// Call c (None: the caller names itself) fails for lack of memory binding ns.
CXW_OUT_OF_LINE cxwStatus bindingAllocFailed(cxwWriter w, Call c, cxwNamespace ns) {
    return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory binding namespace %q", ns->name);
}

cxwStatus bindOnTag(cxwWriter w, cxwNamespace ns, cxwAttribute decl, constUtf8 newPrefix,
                    cxwAttribute *declP, Call c) {
    if (!scopeRoom(w, 1)) return bindingAllocFailed(w, c, ns);
    bool made = false;
    if (!decl) {
        decl = newPrefixDeclaration(w, newPrefix);
        if (!decl) return bindingAllocFailed(w, c, ns);
        made = true;
    }
    // The prefix is not taken on this tag, so its declaration carries no
    // value here yet and its own buffer takes the namespace name.
    assert(!decl->provided);
    if (decl->valueOf != ns) {
        decl->valueOf = nullptr;
        if (collectValue(w, &decl->value, ns->name) != CXW_SUCCESS) {
            if (made) dropPrefixDeclaration(w, decl);
            return bindingAllocFailed(w, c, ns);
        }
        decl->valueOf = ns;
    }
    pushBinding(w, ScopeKind::Binding, ns, decl);
    markProvided(w, decl);
    if (declP) *declP = decl;
    return CXW_SUCCESS;
}

// Binds ns on the tag to the next generated prefix: the way out when the
// prefix it would be declared with is taken on this tag.  The number is used
// up only when the binding is made.
cxwStatus bindGenerated(cxwWriter w, cxwNamespace ns, cxwAttribute *declP) {
    char generated[100];
    int n = nextGeneratedPrefix(w, generated);
    CXW_TRY(bindOnTag(w, ns, nullptr, U(generated), declP, Call::None));
    w->nextPrefix = n < INT_MAX ? n + 1 : n;
    return CXW_SUCCESS;
}

// Asks for ns through decl's prefix (null: newPrefix, which no namespace has
// used) on the start tag being built.
cxwStatus addNamespace(cxwNamespace ns, cxwAttribute decl, constUtf8 newPrefix) {
    cxwWriter w = ns->writer;
    const Call c = Call::AddNamespace;
    // An element in no namespace undoes the default namespace on its own tag,
    // so a request to have it in effect there cannot be met, inherited or not.
    if (decl == w->xmlnsEquals && !w->nowStarting->ns)
        return failDetail(w, CXW_BAD_DEFAULT_DECLARATION, c,
                          "namespace %q as the default namespace of element %q, which is in no "
                          "namespace",
                          ns->name, w->nowStarting->type);
    if (decl && boundTo(w, decl, ns)) {
        // In effect: nothing is written, and the binding becomes the one asked
        // for last unless it is already.  Either way the tag keeps the prefix
        // for it, so no later request binds the prefix anew on this tag.
        if (ns->top != decl->bound) {
            if (!scopeRoom(w, 1)) return bindingAllocFailed(w, c, ns);
            pushBinding(w, ScopeKind::Reuse, ns, decl);
        } else {
            holdBinding(w, decl);
        }
        return CXW_SUCCESS;
    }
    // Bound (or undone) to something else on this very tag: two values of one
    // xmlns attribute.
    if (decl && takenOnTag(w, decl)) {
        if (decl == w->xmlnsEquals)
            return failDetail(w, CXW_DUPLICATE_ATTRIBUTE, c,
                              "namespace %q as the default namespace, which the tag of %q binds "
                              "or undoes otherwise",
                              ns->name, w->nowStarting->type);
        return failDetail(w, CXW_DUPLICATE_ATTRIBUTE, c,
                          "prefix %q for namespace %q, which the tag of %q binds or keeps for "
                          "another",
                          prefixOf(decl), ns->name, w->nowStarting->type);
    }
    return bindOnTag(w, ns, decl, newPrefix, nullptr, c);
}

cxwStatus unsetDefaultNamespace(cxwWriter w, Call c) {
    int b = w->xmlnsEquals->bound;
    if (b < 0 || scopeAt(w, b).kind == ScopeKind::Undone) {
        w->status = CXW_SUCCESS;
        return CXW_SUCCESS;
    }
    // Bound on this tag, or asked for here where it is in effect.
    if (takenOnTag(w, w->xmlnsEquals))
        return failDetail(w, CXW_DUPLICATE_ATTRIBUTE, c,
                          "the tag of %q binds the default namespace or asks for it",
                          w->nowStarting->type);
    if (!scopeRoom(w, 1))
        return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory undoing the default namespace");
    pushBinding(w, ScopeKind::Undone, nullptr, w->xmlnsEquals);
    startCollect(&w->xmlnsEquals->value);
    endCollect(&w->xmlnsEquals->value);
    w->xmlnsEquals->valueOf = nullptr;
    markProvided(w, w->xmlnsEquals);
    return CXW_SUCCESS;
}

} // namespace

cxwStatus undoDefaultForElement(cxwWriter w) {
    // The tag of an element in no namespace never binds the default namespace.
    assert(w->xmlnsEquals->bound <= w->frame);
    return unsetDefaultNamespace(w, Call::None);
}

cxwStatus settleNamespacedElement(cxwWriter w) {
    cxwNamespace ns = w->nowStarting->ns;
    cxwAttribute d = w->sequence == SEQUENCE_ATTRIBUTES ? scopeAt(w, w->frame).decl : nullptr;
    // Not fixed by the first attribute: the latest binding, or one that an
    // attribute's declaration put on the tag.
    if (!d) d = latestBinding(w, ns);
    if (!d) {
        cxwAttribute dd = ns->defaultDecl;
        CXW_TRY(takenOnTag(w, dd) ? bindGenerated(w, ns, &d)
                                  : bindOnTag(w, ns, dd, nullptr, &d, Call::None));
    }
    assert(boundTo(w, d, ns));
    // An undoing asked for on this tag, kept until now: the element is
    // written with a prefix, so nothing on the tag needs the inherited
    // default namespace.  Only a binding in effect gives a prefix here, so
    // nothing was bound above and this is the one entry the tag may add.
    if (w->unsetAskedOn == w->tagSerial && d != w->xmlnsEquals && !takenOnTag(w, w->xmlnsEquals))
        CXW_TRY(unsetDefaultNamespace(w, Call::None));
    scopeAt(w, w->frame).decl = d;
    return CXW_SUCCESS;
}

cxwStatus attributeBinding(cxwWriter w, cxwNamespace ns, constUtf8 prefix, cxwAttribute *declP) {
    if (!prefix) {
        if (cxwAttribute d = latestPrefixedBinding(w, ns)) {
            holdBinding(w, d);
            *declP = d;
            return CXW_SUCCESS;
        }
        // Declared through its default prefix, also where the namespace is in
        // effect as the default namespace, which attributes cannot use.
        cxwAttribute dd = ns->defaultDecl;
        if (dd == w->xmlnsEquals)
            return failDetail(w, CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE, Call::None,
                              "namespace %q has the empty default prefix and no prefixed "
                              "binding in effect: an attribute cannot be in the default "
                              "namespace",
                              ns->name);
        return takenOnTag(w, dd) ? bindGenerated(w, ns, declP)
                                 : bindOnTag(w, ns, dd, nullptr, declP, Call::None);
    }
    cxwStatus st;
    cxwAttribute d = findPrefixDeclaration(w, prefix, &st);
    if (!d && st != CXW_SUCCESS)
        return failDetail(w, st, Call::None, "out of memory looking up prefix %q", prefix);
    if (d && boundTo(w, d, ns)) {
        holdBinding(w, d);
        *declP = d;
        return CXW_SUCCESS;
    }
    if (d && takenOnTag(w, d))
        return failDetail(w, CXW_DUPLICATE_PREFIX, Call::None,
                          "prefix %q for namespace %q, which the tag of %q binds or keeps for "
                          "another",
                          prefix, ns->name, w->nowStarting->type);
    return bindOnTag(w, ns, d, prefix, declP, Call::None);
}

cxwStatus checkRequestedPrefix(cxwWriter w, cxwNamespace ns, constUtf8 prefix) {
    if (prefix && *prefix) {
        cxwStatus st = checkNCName(prefix);
        if (st != CXW_SUCCESS) return st;
        if (ueq(prefix, "xmlns")) return CXW_BAD_NAME;
        if (ns != w->xmlNs && ueq(prefix, "xml")) return CXW_DUPLICATE_PREFIX;
    }
    // The xml namespace is bound to "xml" everywhere and may have no other
    // binding: the one case of a namespace bound twice that is an error.
    if (ns == w->xmlNs && prefix && !ueq(prefix, "xml")) return CXW_BAD_NAMESPACE_NAME;
    return CXW_SUCCESS;
}

cxwStatus failPrefix(cxwWriter w, cxwStatus st, Call c, cxwNamespace ns, constUtf8 prefix) {
    if (st == CXW_DUPLICATE_PREFIX)
        return failDetail(w, st, c, "the prefix \"xml\" is the xml namespace's, not %q's",
                          ns->name);
    if (st == CXW_BAD_NAMESPACE_NAME)
        return failDetail(w, st, c, "the xml namespace has the prefix \"xml\" only, not %q",
                          prefix);
    if (checkNCName(prefix) == CXW_SUCCESS)
        return failDetail(w, st, c, "the prefix \"xmlns\" is reserved");
    return failName(w, st, c, "prefix", prefix);
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwAddNamespace(cxwNamespace ns, constUtf8 prefix) {
    if (!ns) return CXW_BAD_NAMESPACE_NAME;
    cxwWriter w = ns->writer;
    const Call c = Call::AddNamespace;
    if (w->sequence != SEQUENCE_START_TAG) return refuseIn(w, c, "namespace", ns->name);
    if (prefix && tooLong(prefix))
        return failDetail(w, CXW_ALLOC_FAILED, c, "prefix %q is too long", prefix);
    cxwStatus st = checkRequestedPrefix(w, ns, prefix);
    if (st != CXW_SUCCESS) return failPrefix(w, st, c, ns, prefix);
    if (!prefix) return addNamespace(ns, ns->defaultDecl, nullptr);
    if (!*prefix) return addNamespace(ns, w->xmlnsEquals, nullptr);
    cxwAttribute decl = findPrefixDeclaration(w, prefix, &st);
    if (!decl && st != CXW_SUCCESS)
        return failDetail(w, st, c, "out of memory looking up prefix %q", prefix);
    return addNamespace(ns, decl, prefix);
}

CXW_API cxwStatus cxwUnsetDefaultNamespace(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_START_TAG) return refuseIn(w, Call::UnsetDefaultNamespace);
    // An element that is itself written in the default namespace keeps it;
    // its children in no namespace undo it on their own start tags.  Whether
    // an element whose namespace has the empty default prefix is written so
    // is known when its tag is written (settleNamespacedElement).
    cxwNamespace ns = w->nowStarting->ns;
    if (ns && ns->defaultDecl == w->xmlnsEquals) {
        w->unsetAskedOn = w->tagSerial;
        return CXW_SUCCESS;
    }
    return unsetDefaultNamespace(w, Call::UnsetDefaultNamespace);
}

} // extern "C"
