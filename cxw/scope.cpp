// Namespace scope: the bindings in effect, which binding each name of a start
// tag is written with, and the public calls that ask for a binding or undo one.
#include "cxw/scope.h"
#include "cxw/declare.h"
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
cxwStatus bindOnTag(cxwWriter w, cxwNamespace ns, cxwAttribute decl, constUtf8 newPrefix,
                    cxwAttribute *declP) {
    if (!scopeRoom(w, 1)) return fail(w, CXW_ALLOC_FAILED);
    bool made = false;
    if (!decl) {
        decl = newPrefixDeclaration(w, newPrefix);
        if (!decl) return fail(w, CXW_ALLOC_FAILED);
        made = true;
    }
    // The prefix is not taken on this tag, so its declaration carries no
    // value here yet and its own buffer takes the namespace name.
    assert(!decl->provided);
    if (decl->valueOf != ns) {
        decl->valueOf = nullptr;
        if (collectValue(w, &decl->value, ns->name) != CXW_SUCCESS) {
            if (made) dropPrefixDeclaration(w, decl);
            return fail(w, CXW_ALLOC_FAILED);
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
    CXW_TRY(bindOnTag(w, ns, nullptr, U(generated), declP));
    w->nextPrefix = n < INT_MAX ? n + 1 : n;
    return CXW_SUCCESS;
}

// Asks for ns through decl's prefix (null: newPrefix, which no namespace has
// used) on the start tag being built.
cxwStatus addNamespace(cxwNamespace ns, cxwAttribute decl, constUtf8 newPrefix) {
    cxwWriter w = ns->writer;
    // An element in no namespace undoes the default namespace on its own tag,
    // so a request to have it in effect there cannot be met, inherited or not.
    if (decl == w->xmlnsEquals && !w->nowStarting->ns) return fail(w, CXW_BAD_DEFAULT_DECLARATION);
    if (decl && boundTo(w, decl, ns)) {
        // In effect: nothing is written, and the binding becomes the one asked
        // for last unless it is already.  Either way the tag keeps the prefix
        // for it, so no later request binds the prefix anew on this tag.
        if (ns->top != decl->bound) {
            if (!scopeRoom(w, 1)) return fail(w, CXW_ALLOC_FAILED);
            pushBinding(w, ScopeKind::Reuse, ns, decl);
        } else {
            holdBinding(w, decl);
        }
        return CXW_SUCCESS;
    }
    // Bound (or undone) to something else on this very tag: two values of one
    // xmlns attribute.
    if (decl && takenOnTag(w, decl)) return fail(w, CXW_DUPLICATE_ATTRIBUTE);
    return bindOnTag(w, ns, decl, newPrefix, nullptr);
}

cxwStatus unsetDefaultNamespace(cxwWriter w) {
    int b = w->xmlnsEquals->bound;
    if (b < 0 || scopeAt(w, b).kind == ScopeKind::Undone) {
        w->status = CXW_SUCCESS;
        return CXW_SUCCESS;
    }
    // Bound on this tag, or asked for here where it is in effect.
    if (takenOnTag(w, w->xmlnsEquals)) return fail(w, CXW_DUPLICATE_ATTRIBUTE);
    if (!scopeRoom(w, 1)) return fail(w, CXW_ALLOC_FAILED);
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
    return unsetDefaultNamespace(w);
}

cxwStatus settleNamespacedElement(cxwWriter w) {
    cxwNamespace ns = w->nowStarting->ns;
    cxwAttribute d = w->sequence == SEQUENCE_ATTRIBUTES ? scopeAt(w, w->frame).decl : nullptr;
    // Not fixed by the first attribute: the latest binding, or one that an
    // attribute's declaration put on the tag.
    if (!d) d = latestBinding(w, ns);
    if (!d) {
        cxwAttribute dd = ns->defaultDecl;
        CXW_TRY(takenOnTag(w, dd) ? bindGenerated(w, ns, &d) : bindOnTag(w, ns, dd, nullptr, &d));
    }
    assert(boundTo(w, d, ns));
    // An undoing asked for on this tag, kept until now: the element is
    // written with a prefix, so nothing on the tag needs the inherited
    // default namespace.  Only a binding in effect gives a prefix here, so
    // nothing was bound above and this is the one entry the tag may add.
    if (w->unsetAskedOn == w->tagSerial && d != w->xmlnsEquals && !takenOnTag(w, w->xmlnsEquals))
        CXW_TRY(unsetDefaultNamespace(w));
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
        if (dd == w->xmlnsEquals) return fail(w, CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
        return takenOnTag(w, dd) ? bindGenerated(w, ns, declP)
                                 : bindOnTag(w, ns, dd, nullptr, declP);
    }
    cxwStatus st;
    cxwAttribute d = findPrefixDeclaration(w, prefix, &st);
    if (!d && st != CXW_SUCCESS) return fail(w, st);
    if (d && boundTo(w, d, ns)) {
        holdBinding(w, d);
        *declP = d;
        return CXW_SUCCESS;
    }
    if (d && takenOnTag(w, d)) return fail(w, CXW_DUPLICATE_PREFIX);
    return bindOnTag(w, ns, d, prefix, declP);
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

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwAddNamespace(cxwNamespace ns, constUtf8 prefix) {
    if (!ns) return CXW_BAD_NAMESPACE_NAME;
    cxwWriter w = ns->writer;
    if (w->sequence != SEQUENCE_START_TAG) return refuseCall(w);
    if (prefix && tooLong(prefix)) return fail(w, CXW_ALLOC_FAILED);
    cxwStatus st = checkRequestedPrefix(w, ns, prefix);
    if (st != CXW_SUCCESS) return fail(w, st);
    if (!prefix) return addNamespace(ns, ns->defaultDecl, nullptr);
    if (!*prefix) return addNamespace(ns, w->xmlnsEquals, nullptr);
    cxwAttribute decl = findPrefixDeclaration(w, prefix, &st);
    if (!decl && st != CXW_SUCCESS) return fail(w, st);
    return addNamespace(ns, decl, prefix);
}

CXW_API cxwStatus cxwUnsetDefaultNamespace(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_START_TAG) return refuseCall(w);
    // An element that is itself written in the default namespace keeps it;
    // its children in no namespace undo it on their own start tags.  Whether
    // an element whose namespace has the empty default prefix is written so
    // is known when its tag is written (settleNamespacedElement).
    cxwNamespace ns = w->nowStarting->ns;
    if (ns && ns->defaultDecl == w->xmlnsEquals) {
        w->unsetAskedOn = w->tagSerial;
        return CXW_SUCCESS;
    }
    return unsetDefaultNamespace(w);
}

} // extern "C"
