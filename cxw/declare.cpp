// Declarations: namespaces, element types and attribute names, the canonical
// order of attributes, and the prefixes taken by namespace declarations.
#include "cxw/internal.h"
#include "cxw/utf8.h"

#include <stdio.h>

namespace cxw_internal {
namespace {

int orderAttributes(const cxwAttribute_rec *a1, const cxwAttribute_rec *a2) {
    if (a1->atype != a2->atype) return a1->atype < a2->atype ? -1 : 1;
    if (a1->atype == ATTR_PREFIXED && a1->ns != a2->ns) return ucmp(a1->ns->name, a2->ns->name);
    return ucmp(a1->name, a2->name);
}

// Sorted search: returns the index of the match or -1, and the insertion
// position through *at.
template <typename Cmp> int sortedSearch(const plist *pl, Cmp cmp, int *at) {
    int low = -1, high = pl->count;
    while (high - low > 1) {
        int mid = (low + high) / 2;
        if (cmp(pl->pointers[mid]) >= 0)
            low = mid;
        else
            high = mid;
    }
    *at = high;
    if (low != -1 && cmp(pl->pointers[low]) == 0) return low;
    return -1;
}

inline bool isNsDeclName(constUtf8 name) {
    return strncmp(reinterpret_cast<const char *>(name), "xmlns", 5) == 0 &&
           (name[5] == 0 || name[5] == ':');
}

// Looks the attribute up with the probe record, which it fills; returns the
// declared attribute or null, and the insertion position through *at.
cxwAttribute findAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, int *at) {
    cxwAttribute_rec *probe = &w->arec;
    probe->name = const_cast<utf8>(name);
    probe->ns = ns;
    probe->atype = ns ? ATTR_PREFIXED : isNsDeclName(name) ? ATTR_NSDECL : ATTR_NAKED;
    int found = sortedSearch(
        &w->attributes,
        [probe](void *e) { return orderAttributes(probe, static_cast<cxwAttribute_rec *>(e)); },
        at);
    return found >= 0 ? static_cast<cxwAttribute>(w->attributes.pointers[found]) : nullptr;
}

} // namespace

cxwAttribute declareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, constUtf8 valuestr,
                              cxwStatus *statusP) {
    if (ns && ns->defaultDecl == w->xmlnsEquals) {
        setStatus(w, statusP, CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
        return nullptr;
    }
    int at;
    if (cxwAttribute known = findAttribute(w, ns, name, &at)) {
        setStatus(w, statusP, CXW_SUCCESS);
        return known;
    }
    cxwAttribute a = static_cast<cxwAttribute>(allocate(w, int(sizeof(cxwAttribute_rec))));
    if (!a) return setStatus(w, statusP, CXW_ALLOC_FAILED);
    a->writer = w;
    a->provided = 0;
    a->listed = 0;
    a->nextGiven = nullptr;
    a->valueOf = nullptr;
    a->ns = ns;
    a->atype = w->arec.atype;
    a->lead = copyAttributeName(w, name, &a->nameLen);
    if (!a->lead) {
        deallocate(w, a);
        return setStatus(w, statusP, CXW_ALLOC_FAILED);
    }
    a->name = a->lead + a->nameLen + 4;
    if (initCollector(w, &a->value) != CXW_SUCCESS ||
        (valuestr && collectString(w, &a->value, valuestr) != CXW_SUCCESS) ||
        listInsert(&w->attributes, a, at) != CXW_SUCCESS) {
        deallocate(w, a->value.buf);
        deallocate(w, a->lead);
        deallocate(w, a);
        return setStatus(w, statusP, CXW_ALLOC_FAILED);
    }
    for (int i = at; i < w->attributes.count; ++i)
        static_cast<cxwAttribute>(w->attributes.pointers[i])->rank = i;
    setStatus(w, statusP, CXW_SUCCESS);
    return a;
}

namespace {

// Index of the stored prefix-declaration name key ("xmlns:" + prefix) or -1,
// and the insertion position through *at.
int findPrefix(cxwWriter w, const char *key, int *at) {
    return sortedSearch(
        &w->prefixes, [key](void *e) { return strcmp(key, static_cast<const char *>(e)); }, at);
}

// Stores "xmlns:" + prefix in the sorted prefix list.  Returns the stored
// string, or null with the status in the writer.  *isNew tells whether the
// entry was added by this call (so that a caller whose next step fails can
// take it back).
utf8 storePrefix(cxwWriter w, constUtf8 prefix, int force, bool *isNew) {
    *isNew = false;
    size_t plen = ulen(prefix);
    if (plen > size_t(INT_MAX) - 8) {
        fail(w, CXW_ALLOC_FAILED);
        return nullptr;
    }
    char local[1024];
    size_t klen = plen ? plen + 6 : 5;
    char *key = local;
    if (klen + 1 > sizeof local) {
        key = static_cast<char *>(allocate(w, int(klen + 1)));
        if (!key) {
            fail(w, CXW_ALLOC_FAILED);
            return nullptr;
        }
    }
    memcpy(key, "xmlns:", 6);
    if (plen)
        memcpy(key + 6, prefix, plen + 1);
    else
        key[5] = 0;
    int at;
    int found = findPrefix(w, key, &at);
    utf8 result = nullptr;
    if (found >= 0) {
        if (force)
            result = static_cast<utf8>(w->prefixes.pointers[found]);
        else
            fail(w, CXW_DUPLICATE_PREFIX);
    } else {
        result = copy(w, U(key));
        if (result && listInsert(&w->prefixes, result, at) != CXW_SUCCESS) {
            deallocate(w, result);
            result = nullptr;
        }
        if (result) {
            *isNew = true;
            w->status = CXW_SUCCESS;
        } else {
            fail(w, CXW_ALLOC_FAILED);
        }
    }
    if (key != local) deallocate(w, key);
    return result;
}

} // namespace

void unstorePrefix(cxwWriter w, utf8 stored) {
    for (int i = 0; i < w->prefixes.count; ++i) {
        if (w->prefixes.pointers[i] == stored) {
            listRemove(&w->prefixes, i);
            deallocate(w, stored);
            return;
        }
    }
}

// The declaration attribute of prefix (non-empty) with the namespace name as
// its initial value, stored and declared as needed.
cxwAttribute prefixDeclaration(cxwWriter w, cxwNamespace ns, constUtf8 prefix, int force,
                               utf8 *newlyStored) {
    bool isNew;
    utf8 stored = storePrefix(w, prefix, force, &isNew);
    if (!stored) return nullptr;
    cxwStatus st;
    cxwAttribute decl = declareAttribute(w, nullptr, stored, ns->name, &st);
    if (!decl && isNew) unstorePrefix(w, stored);
    if (decl && isNew && newlyStored) *newlyStored = stored;
    return decl;
}

namespace {

cxwNamespace findNamespace(plist *pl, constUtf8 uri) {
    for (int i = 0; i < pl->count; ++i) {
        cxwNamespace ns = static_cast<cxwNamespace>(pl->pointers[i]);
        if (ucmp(ns->name, uri) == 0) return ns;
    }
    return nullptr;
}

cxwElement findElement(plist *pl, cxwNamespace ns, constUtf8 type) {
    for (int i = 0; i < pl->count; ++i) {
        cxwElement e = static_cast<cxwElement>(pl->pointers[i]);
        if (e->ns == ns && ucmp(e->type, type) == 0) return e;
    }
    return nullptr;
}

} // namespace

// Formats the next generated prefix "g<n>" into buf (100 bytes), skipping
// numbers whose prefix some namespace has already used.
void nextGeneratedPrefix(cxwWriter w, char *buf) {
    for (;;) {
        snprintf(buf, 100, "g%d", w->nextPrefix);
        if (w->nextPrefix < INT_MAX) w->nextPrefix++;
        char key[110];
        snprintf(key, sizeof key, "xmlns:%s", buf);
        int at;
        if (findPrefix(w, key, &at) < 0) return;
    }
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwNamespace cxwDeclareNamespace(cxwWriter w, constUtf8 uri, constUtf8 defaultPref,
                                         cxwStatus *statusP) {
    if (!w) {
        if (statusP) *statusP = CXW_BAD_NAMESPACE_NAME;
        return nullptr;
    }
    if (busy(w)) return (cxwNamespace)setStatus(w, statusP, CXW_SEQUENCE_ERROR);
    if (!uri || !*uri) return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
    if (tooLong(uri) || (defaultPref && tooLong(defaultPref)))
        return (cxwNamespace)setStatus(w, statusP, CXW_ALLOC_FAILED);
    // A namespace declared before without a new preference is a lookup only.
    if (!defaultPref) {
        cxwNamespace known = findNamespace(&w->namespaces, uri);
        if (known) return setStatus(w, statusP, CXW_SUCCESS), known;
    }
    cxwStatus st = cxwCheckText(w, uri);
    if (st != CXW_SUCCESS) return (cxwNamespace)setStatus(w, statusP, st);
    if (defaultPref && *defaultPref) {
        st = checkNCName(defaultPref);
        if (st != CXW_SUCCESS) return (cxwNamespace)setStatus(w, statusP, st);
        // "xmlns" is never a prefix.
        if (ueq(defaultPref, "xmlns")) return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAME);
    }
    // The namespace of "xmlns" is never declared, and that of "xml" only
    // ever has the prefix "xml".
    if (ueq(uri, kXmlnsNamespace))
        return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
    if (w->xmlNs && ueq(uri, kXmlNamespace) && defaultPref && !ueq(defaultPref, "xml"))
        return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);

    cxwNamespace ns = findNamespace(&w->namespaces, uri);
    bool created = false;
    char generated[100];
    if (ns) {
        if (!defaultPref) return setStatus(w, statusP, CXW_SUCCESS), ns;
        if (ns->defaultDecl == w->xmlnsEquals) {
            if (!*defaultPref) return setStatus(w, statusP, CXW_SUCCESS), ns;
        } else if (*defaultPref && ucmp(prefixOf(ns->defaultDecl), defaultPref) == 0) {
            return setStatus(w, statusP, CXW_SUCCESS), ns;
        }
    } else {
        if (!defaultPref) {
            nextGeneratedPrefix(w, generated);
            defaultPref = U(generated);
        }
        ns = static_cast<cxwNamespace>(allocate(w, int(sizeof(cxwNamespace_rec))));
        if (!ns) return (cxwNamespace)setStatus(w, statusP, CXW_ALLOC_FAILED);
        ns->writer = w;
        ns->baroque = 0;
        ns->name = copy(w, uri);
        if (!ns->name || listAppend(&w->namespaces, ns) != CXW_SUCCESS) {
            deallocate(w, ns->name);
            deallocate(w, ns);
            return (cxwNamespace)setStatus(w, statusP, CXW_ALLOC_FAILED);
        }
        ns->declaration = nullptr;
        ns->defaultDecl = nullptr;
        ns->declCount = 0;
        created = true;
    }

    cxwAttribute decl;
    if (*defaultPref) {
        decl = prefixDeclaration(w, ns, defaultPref, 0);
    } else if (w->defaultNsDeclared) {
        fail(w, CXW_DUPLICATE_PREFIX);
        decl = nullptr;
    } else {
        decl = w->xmlnsEquals;
        w->defaultNsDeclared = 1;
    }
    if (!decl) {
        st = w->status;
        if (created) {
            // A namespace whose prefix could not be bound is not kept.
            w->namespaces.count--;
            deallocate(w, ns->name);
            deallocate(w, ns);
        }
        return (cxwNamespace)setStatus(w, statusP, st);
    }
    if (ns->defaultDecl && ns->defaultDecl != decl) ns->baroque = 1;
    ns->defaultDecl = decl;
    setStatus(w, statusP, CXW_SUCCESS);
    return ns;
}

CXW_API cxwElement cxwDeclareElement(cxwWriter w, cxwNamespace ns, constUtf8 type,
                                     cxwStatus *statusP) {
    if (!w) {
        if (statusP) *statusP = CXW_BAD_NAME;
        return nullptr;
    }
    if (busy(w)) return (cxwElement)setStatus(w, statusP, CXW_SEQUENCE_ERROR);
    // A namespace of another writer is not one of this writer's names.
    if (ns && ns->writer != w) return (cxwElement)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
    // A name declared before was checked then: a repeated declaration (the
    // common case in code that declares its names where it uses them) is a
    // lookup only.
    cxwElement e = type ? findElement(&w->elements, ns, type) : nullptr;
    if (e) return setStatus(w, statusP, CXW_SUCCESS), e;
    if (type && tooLong(type)) return (cxwElement)setStatus(w, statusP, CXW_ALLOC_FAILED);
    cxwStatus st = checkNCName(type);
    if (st != CXW_SUCCESS) return (cxwElement)setStatus(w, statusP, st);
    e = static_cast<cxwElement>(allocate(w, int(sizeof(cxwElement_rec))));
    if (!e) return (cxwElement)setStatus(w, statusP, CXW_ALLOC_FAILED);
    e->writer = w;
    e->ns = ns;
    e->tags = copyElementType(w, type, &e->typeLen);
    if (!e->tags || listAppend(&w->elements, e) != CXW_SUCCESS) {
        deallocate(w, e->tags);
        deallocate(w, e);
        return (cxwElement)setStatus(w, statusP, CXW_ALLOC_FAILED);
    }
    e->type = e->tags + 1;
    setStatus(w, statusP, CXW_SUCCESS);
    return e;
}

CXW_API cxwAttribute cxwDeclareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name,
                                         cxwStatus *statusP) {
    if (!w) {
        if (statusP) *statusP = CXW_BAD_NAME;
        return nullptr;
    }
    if (busy(w)) return setStatus(w, statusP, CXW_SEQUENCE_ERROR);
    if (ns && ns->writer != w) return setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
    // As for elements, a repeated declaration is a lookup only.
    if (name && !(ns && ns->defaultDecl == w->xmlnsEquals)) {
        int at;
        if (cxwAttribute known = findAttribute(w, ns, name, &at)) {
            setStatus(w, statusP, CXW_SUCCESS);
            return known;
        }
    }
    if (name && tooLong(name)) return setStatus(w, statusP, CXW_ALLOC_FAILED);
    cxwStatus st = checkNCName(name);
    if (st != CXW_SUCCESS) return setStatus(w, statusP, st);
    return declareAttribute(w, ns, name, nullptr, statusP);
}

CXW_API utf8 cxwGetNamespacePrefix(cxwNamespace ns) {
    if (!ns || !ns->declaration) return nullptr;
    if (ns->declaration == ns->writer->xmlnsEquals) return ns->writer->empty;
    return prefixOf(ns->declaration);
}

} // extern "C"
