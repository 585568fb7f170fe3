// Namespace scope: the bindings in effect, the declarations pushed onto the
// start tag being built, and the public calls that request or undo them.
#include "cxw/scope.h"
#include "cxw/escape.h"
#include "cxw/internal.h"
#include "cxw/utf8.h"

namespace cxw_internal {

cxwAttribute searchDecl(cxwWriter w, cxwNamespace ns, bool prefixed) {
    for (int i = w->stack.count - 2; i >= 0; i -= 2) {
        void *second = stackAt(w, i + 1);
        if (!second || stackAt(w, i) != ns || (prefixed && second == w->xmlnsEquals)) continue;
        bool shadowed = false;
        for (int j = w->stack.count - 2; j > i; j -= 2) {
            if (stackAt(w, j + 1) == second) {
                shadowed = true;
                break;
            }
        }
        if (!shadowed) return static_cast<cxwAttribute>(second);
    }
    return nullptr;
}

namespace {

// The namespace bound to decl's prefix at this point (null when the prefix is
// unbound or, for the default namespace, undone).
cxwNamespace boundTo(cxwWriter w, cxwAttribute decl, bool *found) {
    for (int i = w->stack.count - 2; i >= 0; i -= 2) {
        if (stackAt(w, i + 1) == decl) {
            *found = true;
            return static_cast<cxwNamespace>(stackAt(w, i));
        }
    }
    *found = false;
    return nullptr;
}

} // namespace

namespace {

// Puts the declaration of ns through decl on the start tag being built: the
// pair on the stack, the namespace name as the value of decl.  Nothing changes
// when it fails.
cxwStatus pushDeclaration(cxwNamespace ns, cxwAttribute decl) {
    cxwWriter w = ns->writer;
    if (!ensureRoom(&w->stack, 2)) return CXW_ALLOC_FAILED;
    // The declaration attribute carries no value on this tag yet, so its own
    // buffer may take the new one.
    if (decl->valueOf != ns) {
        decl->valueOf = nullptr;
        cxwStatus st = collectValue(w, &decl->value, ns->name);
        if (st != CXW_SUCCESS) return st;
        decl->valueOf = ns;
    }
    // Namespaces whose declaration this one re-binds can no longer trust
    // their count alone.
    for (int i = 0; i < w->namespaces.count; ++i) {
        cxwNamespace m = static_cast<cxwNamespace>(w->namespaces.pointers[i]);
        if (m != ns && m->declCount > 0 && m->declaration == decl) m->baroque = 1;
    }
    w->stack.pointers[w->stack.count++] = ns;
    w->stack.pointers[w->stack.count++] = decl;
    if (decl == w->xmlnsEquals) w->defaultPushed = 1;
    ns->declCount++;
    ns->declaration = decl;
    markProvided(w, decl);
    return CXW_SUCCESS;
}

} // namespace

// Declares ns on the start tag being built, through the declaration of
// prefix (null: the default prefix; empty: as the default namespace), unless
// a suitable declaration is already in effect.  An automatic declaration (of
// the element's own namespace) is satisfied by any declaration of ns in
// effect; a requested one only by the binding of that very prefix.
cxwStatus addNamespace(cxwNamespace ns, constUtf8 prefix, bool automatic) {
    cxwWriter w = ns->writer;
    cxwAttribute decl;
    // A prefix stored by this call is taken back when the call is refused, so
    // that a refused declaration leaves no prefix taken.
    utf8 stored = nullptr;
    auto refuse = [&](cxwStatus st) {
        if (stored) unstorePrefix(w, stored);
        return fail(w, st);
    };
    if (!prefix)
        decl = ns->defaultDecl;
    else if (!*prefix)
        decl = w->xmlnsEquals;
    else if (ns->defaultDecl != w->xmlnsEquals && prefix == prefixOf(ns->defaultDecl))
        decl = ns->defaultDecl; // its own default prefix, found without a lookup
    else {
        decl = prefixDeclaration(w, ns, prefix, 1, &stored);
        if (!decl) return w->status;
    }
    if (decl != ns->defaultDecl) ns->baroque = 1;
    // An element in no namespace undoes the default namespace on its own tag,
    // so a request to have it in effect there cannot be met, inherited or not.
    if (!automatic && decl == w->xmlnsEquals && !w->nowStarting->ns)
        return refuse(CXW_BAD_DEFAULT_DECLARATION);

    // Already in effect?
    if (!ns->baroque) {
        if (ns->declCount > 0) return CXW_SUCCESS;
    } else if (automatic) {
        if (effectiveDecl(w, ns)) return CXW_SUCCESS;
    } else {
        bool found;
        if (boundTo(w, decl, &found) == ns && found) return CXW_SUCCESS;
    }

    for (int i = w->tagBase + 2; i < w->stack.count; i += 2) {
        if (stackAt(w, i) == ns) return refuse(CXW_DUPLICATE_NAMESPACE);
        // Two namespaces bound to one prefix on one element.
        if (stackAt(w, i + 1) == decl) return refuse(CXW_DUPLICATE_ATTRIBUTE);
    }
    if (decl == w->xmlnsEquals && !w->nowStarting->ns) return refuse(CXW_BAD_DEFAULT_DECLARATION);
    cxwStatus st = pushDeclaration(ns, decl);
    return st == CXW_SUCCESS ? st : refuse(st);
}

cxwStatus unsetDefaultNamespace(cxwWriter w) {
    cxwNamespace inEffect = nullptr;
    bool found = false;
    if (!w->defaultPushed) {
        w->status = CXW_SUCCESS;
        return CXW_SUCCESS;
    }
    for (int i = w->stack.count - 2; i >= 0; i -= 2) {
        if (stackAt(w, i + 1) == w->xmlnsEquals) {
            inEffect = static_cast<cxwNamespace>(stackAt(w, i));
            found = true;
            break;
        }
    }
    if (!found || !inEffect) {
        w->status = CXW_SUCCESS;
        return CXW_SUCCESS;
    }
    for (int i = w->tagBase + 2; i < w->stack.count; i += 2)
        if (stackAt(w, i + 1) == w->xmlnsEquals) return fail(w, CXW_DUPLICATE_ATTRIBUTE);
    if (!ensureRoom(&w->stack, 2)) return fail(w, CXW_ALLOC_FAILED);
    inEffect->baroque = 1;
    w->stack.pointers[w->stack.count++] = nullptr;
    w->stack.pointers[w->stack.count++] = w->xmlnsEquals;
    startCollect(&w->xmlnsEquals->value);
    endCollect(&w->xmlnsEquals->value);
    w->xmlnsEquals->valueOf = nullptr;
    markProvided(w, w->xmlnsEquals);
    return CXW_SUCCESS;
}

// Binds ns on the start tag being built to a new generated prefix, which no
// namespace uses anywhere: the way out when every prefix it could use is taken
// on this tag.
cxwStatus bindFresh(cxwNamespace ns) {
    cxwWriter w = ns->writer;
    char generated[100];
    nextGeneratedPrefix(w, generated);
    cxwAttribute decl = prefixDeclaration(w, ns, U(generated), 1);
    if (!decl) return w->status;
    // Pushed whatever else declares ns on this tag, so the namespace now has
    // more than one declaration to choose from.
    cxwStatus st = pushDeclaration(ns, decl);
    if (st != CXW_SUCCESS) return fail(w, st);
    ns->baroque = 1;
    return CXW_SUCCESS;
}

cxwStatus settleNamespaces(cxwWriter w, cxwAttribute *edeclP) {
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

// The declaration an attribute in ns is written with, declaring ns on the
// start tag when needed; null with the status in the writer on failure.
cxwAttribute attributeDecl(cxwWriter w, cxwNamespace ns) {
    cxwAttribute d = effectiveDecl(w, ns, true);
    if (d) return d;
    if (ns->defaultDecl == w->xmlnsEquals) {
        fail(w, CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
        return nullptr;
    }
    // Declare it through its default prefix even where it is in effect as the
    // default namespace, which attributes cannot use.
    cxwStatus st = addNamespace(ns, prefixOf(ns->defaultDecl), false);
    // Its default prefix is bound to another namespace on this tag.
    if (st == CXW_DUPLICATE_ATTRIBUTE) st = bindFresh(ns);
    d = effectiveDecl(w, ns, true);
    if (d) return d;
    fail(w, st == CXW_SUCCESS || st == CXW_DUPLICATE_NAMESPACE ? CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE
                                                               : st);
    return nullptr;
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwAddNamespace(cxwNamespace ns, constUtf8 prefix) {
    if (!ns) return CXW_BAD_NAMESPACE_NAME;
    cxwWriter w = ns->writer;
    if (w->sequence != SEQUENCE_START_TAG) return refuseCall(w);
    if (prefix && *prefix) {
        if (tooLong(prefix)) return fail(w, CXW_ALLOC_FAILED);
        cxwStatus st = checkNCName(prefix);
        if (st != CXW_SUCCESS) return fail(w, st);
        if (ueq(prefix, "xmlns")) return fail(w, CXW_BAD_NAME);
        if (ns != w->xmlNs && ueq(prefix, "xml")) return fail(w, CXW_DUPLICATE_PREFIX);
    }
    if (ns == w->xmlNs && prefix && !ueq(prefix, "xml")) return fail(w, CXW_BAD_NAMESPACE_NAME);
    return addNamespace(ns, prefix, false);
}

CXW_API cxwStatus cxwUnsetDefaultNamespace(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_START_TAG) return refuseCall(w);
    // An element that is itself written in the default namespace keeps it;
    // its children in no namespace undo it on their own start tags.
    cxwNamespace ns = w->nowStarting->ns;
    if (ns && ns->defaultDecl == w->xmlnsEquals) return CXW_SUCCESS;
    return unsetDefaultNamespace(w);
}

} // extern "C"
