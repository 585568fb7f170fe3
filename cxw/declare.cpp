// Declarations: namespaces, element types and attribute names, the canonical
// order of attributes, and the prefixes taken by namespace declarations.
#include "cxw/declare.h"
#include "cxw/detail.h"
#include "cxw/store.h"
#include "cxw/utf8.h"

#include <stdio.h>

namespace cxw_internal {
namespace {

inline bool isNsDeclName(constUtf8 name) {
    return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' && name[4] == 's' &&
           (name[5] == 0 || name[5] == ':');
}

// The declared attribute (ns, name) or null; its hash through *hash,
// whether the name is too long to be declared through *tooLongP, and its
// length through *lenP when asked for.
cxwAttribute findAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, unsigned *hash,
                           bool *tooLongP, size_t *lenP = nullptr) {
    *hash = hashScopedName(ns, name, tooLongP, lenP);
    return static_cast<cxwAttribute>(indexFind(&w->attributeIndex, *hash, [ns, name](void *r) {
        cxwAttribute a = static_cast<cxwAttribute>(r);
        return a->ns == ns && ucmp(a->name, name) == 0;
    }));
}

// The first seven bytes of s after the kind, as one big-endian number.  A
// namespace declaration's name is read past "xmlns" and the colon, which all
// of them share.
// n is the length of s, or SIZE_MAX where it is not known.
uint64_t orderKeyOf(attrType kind, constUtf8 s, size_t n) {
    if (kind == ATTR_NSDECL) {
        size_t skip = s[5] ? 6 : 5;
        s += skip;
        n -= skip;
    }
    uint64_t key = uint64_t(kind) << 56;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Seven bytes or more: the first eight (the NUL at the latest) as one word.
    if (n != SIZE_MAX && n >= 7) {
        uint64_t x;
        memcpy(&x, s, 8);
        return key | __builtin_bswap64(x) >> 8;
    }
#endif
    for (int i = 0; i < 7 && s[i]; ++i)
        key |= uint64_t(s[i]) << (48 - 8 * i);
    return key;
}

} // namespace

namespace {

// The length of "prefix:name" that an element type or attribute of length n
// in namespace ns keeps beside its plain markup, written with the prefix of
// the namespace's own prefixed declaration (*usualP; null where the
// namespace has none); 0 where there is none or it would be too long for the
// block.
size_t usualQualified(cxwWriter w, cxwNamespace ns, size_t n, cxwAttribute *usualP) {
    cxwAttribute usual = ns && ns->defaultDecl != w->xmlnsEquals ? ns->defaultDecl : nullptr;
    *usualP = usual;
    size_t q = usual ? size_t(usual->nameLen - 6) + 1 + n : 0;
    return q >= size_t(INT_MAX / 4) || n >= size_t(INT_MAX / 4) ? 0 : q;
}

// A declaration refused: the status through statusP as well.
inline std::nullptr_t refused(cxwStatus *statusP, cxwStatus s) {
    if (statusP) *statusP = s;
    return nullptr;
}

// An attribute's declaration that failed for lack of memory (the callers
// that make attributes of their own record their failure again).
CXW_OUT_OF_LINE std::nullptr_t attributeAllocFailed(cxwWriter w, cxwStatus *statusP, constUtf8 name,
                                                    size_t n) {
    return refused(statusP, failDetail(w, CXW_ALLOC_FAILED, Call::DeclareAttribute,
                                       "out of memory for attribute %Q", name, n));
}

// A new attribute record, not yet in the index; null for lack of memory
// (nothing changed).
cxwAttribute newAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, size_t n,
                          cxwStatus *statusP) {
    assert(n == ulen(name) && n <= kMaxLength);
    if (n >= size_t(INT_MAX / 2 - 8 - kSlack)) return attributeAllocFailed(w, statusP, name, n);
    // An attribute in a namespace with a prefix of its own is usually
    // written with that prefix; its name markup is kept that way too, after
    // the plain one.
    cxwAttribute usual;
    size_t q = usualQualified(w, ns, n, &usual);
    // The record and its name markup in one take.
    cxwAttribute a =
        static_cast<cxwAttribute>(take(w, sizeof(cxwAttribute_rec) + attributeNameBytes(n, q)));
    if (!a) return attributeAllocFailed(w, statusP, name, n);
    a->writer = w;
    a->provided = false;
    a->nextGiven = nullptr;
    a->via = nullptr;
    a->bound = -1;
    a->heldOn = 0;
    a->valueOf = nullptr;
    a->ns = ns;
    a->atype = ns ? ATTR_PREFIXED : isNsDeclName(name) ? ATTR_NSDECL : ATTR_NAKED;
    a->orderKey = ns ? orderKeyOf(a->atype, ns->name, SIZE_MAX) : orderKeyOf(a->atype, name, n);
    a->value = collector{nullptr, 0, 0};
    a->lead = reinterpret_cast<utf8>(a + 1);
    utf8 qualified = putAttributeName(a->lead, name, n, q ? prefixOf(usual) : nullptr, q);
    a->nameLen = int(n);
    a->name = a->lead + n + 4;
    a->usualDecl = nullptr;
    a->usualLead = a->lead;
    a->usualLeadLen = int(n) + 3;
    if (ns) {
        a->usualDecl = qualified ? usual : nullptr;
        a->usualLead = qualified;
        a->usualLeadLen = qualified ? int(q) + 3 : 0;
    }
    // A namespace declaration has its value buffer from the start.  An
    // ordinary attribute gets one at once while the writer's own block has
    // room for it, else when it is first given a value, so that many
    // declared attributes cost little.
    if (a->atype == ATTR_NSDECL) {
        if (initCollector(w, &a->value) != CXW_SUCCESS) {
            giveBack(w, a);
            return attributeAllocFailed(w, statusP, name, n);
        }
    } else if (utf8 buf = static_cast<utf8>(placeInWriterBlock(w, kFirstValue))) {
        buf[0] = 0;
        a->value = collector{buf, 0, kFirstValue};
    }
    a->olderRecord = w->newestAttribute;
    w->newestAttribute = a;
    setStatus(w, statusP, CXW_SUCCESS);
    return a;
}

} // namespace

cxwAttribute declareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name, size_t n, unsigned hash,
                              cxwStatus *statusP) {
    if (!indexReserve(w, &w->attributeIndex)) return attributeAllocFailed(w, statusP, name, n);
    cxwAttribute a = newAttribute(w, ns, name, n, statusP);
    if (a) indexInsert(&w->attributeIndex, hash, a);
    return a;
}

namespace {

// Builds "xmlns:" + prefix in local (1024 bytes) or, for a longer prefix, in
// a block the caller releases; null for lack of memory.
char *prefixKey(cxwWriter w, constUtf8 prefix, char *local) {
    size_t plen = ulen(prefix);
    // Prefixes are checked against kMaxLength, or generated.
    assert(plen <= kMaxLength);
    if (plen > size_t(INT_MAX) - 8) return nullptr;
    char *key = plen + 7 > 1024 ? static_cast<char *>(allocate(w, int(plen + 7))) : local;
    if (!key) return nullptr;
    memcpy(key, "xmlns:", 6);
    memcpy(key + 6, prefix, plen + 1);
    return key;
}

} // namespace

namespace {

// A new namespace record with its name behind it, room made for it in the
// list and the index, not yet entered there; null for lack of memory
// (nothing changed).
cxwNamespace takeNamespace(cxwWriter w, constUtf8 uri, size_t n) {
    if (!ensureRoom(&w->namespaces, 1) || !indexReserve(w, &w->namespaceIndex)) return nullptr;
    cxwNamespace ns = static_cast<cxwNamespace>(take(w, sizeof(cxwNamespace_rec) + n + 1));
    if (!ns) return nullptr;
    ns->writer = w;
    ns->name = reinterpret_cast<utf8>(ns + 1);
    memcpy(ns->name, uri, n + 1);
    ns->top = -1;
    ns->lastDecl = nullptr;
    ns->rank = 0;
    return ns;
}

// Enters a record of takeNamespace in the index and the list.
void enterNamespace(cxwWriter w, cxwNamespace ns, unsigned hash) {
    indexInsert(&w->namespaceIndex, hash, ns);
    listAppend(&w->namespaces, ns);
}

// The xml namespace, declared with its prefix "xml" and bound to it outside
// every element, in the scope entry kept for it (entry 0, below every
// element's frame, so that nothing else has touched it): made when it is
// first asked for, by its name or its prefix, so that a writer that never
// uses it does not pay for it.  False for lack of memory (nothing changed).
bool makeXmlNamespace(cxwWriter w) {
    bool overlong;
    cxwNamespace ns = takeNamespace(w, U(kXmlNamespace), sizeof kXmlNamespace - 1);
    if (!ns) return false;
    cxwStatus st;
    cxwAttribute decl = declareAttribute(w, nullptr, U("xmlns:xml"), 9,
                                         hashScopedName(nullptr, U("xmlns:xml"), &overlong), &st);
    if (!decl) {
        giveBack(w, ns);
        return false;
    }
    ns->defaultDecl = decl;
    enterNamespace(w, ns, hashScopedName(nullptr, ns->name, &overlong));
    // The binding, as pushBinding makes it, in entry 0.
    ScopeEntry &e = w->scope[0];
    e.kind = ScopeKind::Binding;
    e.ns = ns;
    e.decl = decl;
    e.outer = -1;
    e.above = -1;
    e.below = -1;
    decl->bound = 0;
    ns->top = 0;
    ns->lastDecl = decl;
    w->xmlNs = ns;
    return true;
}

} // namespace

// The prefixes that namespaces have used are the names of the declaration
// attributes: the attribute index is their index too.
cxwAttribute findPrefixDeclaration(cxwWriter w, constUtf8 prefix, cxwStatus *statusP) {
    char local[1024];
    char *key = prefixKey(w, prefix, local);
    *statusP = key ? CXW_SUCCESS : CXW_ALLOC_FAILED;
    if (!key) return nullptr;
    unsigned hash;
    bool overlong;
    cxwAttribute d = findAttribute(w, nullptr, U(key), &hash, &overlong);
    if (key != local) deallocate(w, key);
    // The prefix "xml" is always the xml namespace's.
    if (!d && !w->xmlNs && ueq(prefix, "xml")) {
        if (!makeXmlNamespace(w)) *statusP = CXW_ALLOC_FAILED;
        d = w->xmlNs ? w->xmlNs->defaultDecl : nullptr;
    }
    return d;
}

cxwAttribute newPrefixDeclaration(cxwWriter w, constUtf8 prefix) {
    char local[1024];
    char *key = prefixKey(w, prefix, local);
    if (!key) return nullptr;
    cxwStatus st;
    bool overlong;
    size_t n;
    unsigned hash = hashScopedName(nullptr, U(key), &overlong, &n);
    cxwAttribute d = overlong ? nullptr : declareAttribute(w, nullptr, U(key), n, hash, &st);
    if (key != local) deallocate(w, key);
    return d;
}

namespace {

// Takes the newest attribute out of the index and the chain of attributes
// and releases its value buffer; its record stays in the arena.
void unlinkAttribute(cxwWriter w, cxwAttribute a) {
    bool overlong;
    indexRemove(&w->attributeIndex, hashScopedName(a->ns, a->name, &overlong), a);
    assert(w->newestAttribute == a);
    w->newestAttribute = a->olderRecord;
    deallocate(w, a->value.buf);
}

} // namespace

void dropPrefixDeclaration(cxwWriter w, cxwAttribute decl) {
    // It was made by this call, so it is the newest attribute and the last
    // thing taken from the arena but for its value buffer.
    unlinkAttribute(w, decl);
    giveBack(w, decl);
}

void dropNewNames(cxwWriter w, const NameMark &m, cxwNamespace ns, cxwElement e, cxwAttribute a) {
    // The records go in the reverse order of their making; `first` is the
    // oldest one taken back.
    void *first = nullptr;
    bool overlong;
    if (e && w->elementIndex.count > m.elements) {
        indexRemove(&w->elementIndex, hashScopedName(e->ns, e->type, &overlong), e);
        first = e;
    }
    if (a && a != m.newestAttribute && w->newestAttribute == a) {
        unlinkAttribute(w, a);
        first = a;
    }
    if (ns && w->namespaces.count > m.namespaces && ns != w->xmlNs) {
        cxwAttribute decl = ns->defaultDecl;
        if (decl != m.newestAttribute && w->newestAttribute == decl) unlinkAttribute(w, decl);
        indexRemove(&w->namespaceIndex, hashScopedName(nullptr, ns->name, &overlong), ns);
        // The list keeps its order (sorted when the namespaces were ranked).
        plist *list = &w->namespaces;
        int i = list->count - 1;
        while (i > 0 && list->pointers[i] != ns)
            --i;
        memmove(list->pointers + i, list->pointers + i + 1,
                size_t(list->count - 1 - i) * sizeof(void *));
        list->count--;
        w->nextPrefix = m.nextPrefix;
        first = ns;
    }
    // The arena gives the records back only when nothing was taken from it
    // after them (a buffer placed in the writer's own block by the refused
    // call stays where it is, and the records with it, until cxwDispose).
    if (first && w->arenaNext == m.arenaTop && w->arenaBlocks == m.arenaTopBlock)
        giveBack(w, first);
}

namespace {

// The namespace of this name, found through its hash (computed here, with
// *overlong telling whether the name is longer than kMaxLength).
cxwNamespace findNamespace(cxwWriter w, constUtf8 uri, unsigned *hash, bool *overlong) {
    *hash = hashScopedName(nullptr, uri, overlong);
    if (*overlong) return nullptr;
    return static_cast<cxwNamespace>(indexFind(&w->namespaceIndex, *hash, [uri](void *r) {
        return ucmp(static_cast<cxwNamespace>(r)->name, uri) == 0;
    }));
}

cxwElement findElement(cxwWriter w, cxwNamespace ns, constUtf8 type, unsigned *hash, bool *tooLongP,
                       size_t *lenP) {
    *hash = hashScopedName(ns, type, tooLongP, lenP);
    return static_cast<cxwElement>(indexFind(&w->elementIndex, *hash, [ns, type](void *r) {
        cxwElement e = static_cast<cxwElement>(r);
        return e->ns == ns && ucmp(e->type, type) == 0;
    }));
}

// URI references (RFC 3986), with the characters beyond ASCII that IRIs
// allow (RFC 3987): absolute ones and relative references alike.
class UriCheck {
  public:
    explicit UriCheck(constUtf8 s) : p_(s) {}

    bool reference() {
        // A scheme is the text before the first colon, when no "/", "?" or
        // "#" comes before that colon; it must then be a scheme name.
        constUtf8 q = p_;
        while (*q && *q != ':' && *q != '/' && *q != '?' && *q != '#')
            ++q;
        if (*q == ':') {
            if (!isAlpha(*p_)) return false;
            for (constUtf8 r = p_ + 1; r < q; ++r)
                if (!isAlpha(*r) && !isDigit(*r) && *r != '+' && *r != '-' && *r != '.')
                    return false;
            p_ = q + 1;
        }
        if (p_[0] == '/' && p_[1] == '/') {
            p_ += 2;
            if (!authority()) return false;
        }
        while (*p_ && *p_ != '?' && *p_ != '#')
            if (!(*p_ == '/' && ++p_) && !pchar(false)) return false;
        if (*p_ == '?') {
            ++p_;
            while (*p_ && *p_ != '#')
                if (!((*p_ == '/' || *p_ == '?') && ++p_) && !pchar(true)) return false;
        }
        if (*p_ == '#') {
            ++p_;
            while (*p_)
                if (!((*p_ == '/' || *p_ == '?') && ++p_) && !pchar(false)) return false;
        }
        return true;
    }

  private:
    static bool isAlpha(unsigned c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
    static bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }
    static bool isHex(unsigned c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
    static bool isUnreservedAscii(unsigned c) {
        return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
    }
    static bool isSubDelim(unsigned c) { return c && strchr("!$&'()*+,;=", int(c)) != nullptr; }
    // ucschar of RFC 3987, and iprivate where a query allows it.
    static bool isIriChar(int c, bool query) {
        if ((c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
            (c >= 0xFDF0 && c <= 0xFFEF))
            return true;
        // Planes 1 to 14 but their last two code points, and the tag
        // characters at the start of plane 14.
        if (c >= 0x10000 && c <= 0xEFFFD && (c & 0xFFFE) != 0xFFFE && (c < 0xE0000 || c >= 0xE1000))
            return true;
        return query && ((c >= 0xE000 && c <= 0xF8FF) ||
                         (c >= 0xF0000 && c <= 0x10FFFD && (c & 0xFFFE) != 0xFFFE));
    }

    // One unreserved character (ASCII or beyond), sub-delimiter or
    // percent-encoded byte; with colons and at signs when `pathChars`.
    bool unit(bool query, bool colonAt) {
        unsigned c = *p_;
        if (c == '%') {
            if (!isHex(p_[1]) || !isHex(p_[2])) return false;
            p_ += 3;
            return true;
        }
        if (isUnreservedAscii(c) || isSubDelim(c) || (colonAt && (c == ':' || c == '@'))) {
            ++p_;
            return true;
        }
        if (c < 0x80) return false;
        constUtf8 next;
        int ch = decodeAt(p_, nullptr, &next);
        if (ch < 0 || !isIriChar(ch, query)) return false;
        p_ = next;
        return true;
    }
    bool pchar(bool query) { return unit(query, true); }

    bool authority() {
        // userinfo "@", when an at sign comes before the path.
        constUtf8 q = p_;
        while (*q && *q != '@' && *q != '/' && *q != '?' && *q != '#')
            ++q;
        if (*q == '@') {
            while (*p_ != '@')
                if (!unit(false, false) && !(*p_ == ':' && ++p_)) return false;
            ++p_;
        }
        if (*p_ == '[') {
            constUtf8 close = p_;
            while (*close && *close != ']')
                ++close;
            if (*close != ']' || !ipLiteral(p_ + 1, close)) return false;
            p_ = close + 1;
        } else {
            while (*p_ && *p_ != ':' && *p_ != '/' && *p_ != '?' && *p_ != '#')
                if (!unit(false, false)) return false;
        }
        if (*p_ == ':') {
            ++p_;
            while (isDigit(*p_))
                ++p_;
        }
        return !*p_ || *p_ == '/' || *p_ == '?' || *p_ == '#';
    }

    // IPv6address or IPvFuture, between the brackets.
    static bool ipLiteral(constUtf8 b, constUtf8 e) {
        if (b < e && (*b | 0x20) == 'v') {
            constUtf8 p = b + 1;
            while (p < e && isHex(*p))
                ++p;
            if (p == b + 1 || p >= e || *p != '.' || p + 1 >= e) return false;
            for (++p; p < e; ++p)
                if (!isUnreservedAscii(*p) && !isSubDelim(*p) && *p != ':') return false;
            return true;
        }
        return ipv6(b, e);
    }

    static bool ipv4(constUtf8 b, constUtf8 e) {
        for (int part = 0; part < 4; ++part) {
            if (part && (b >= e || *b++ != '.')) return false;
            int v = 0, digits = 0;
            while (b < e && isDigit(*b) && digits < 4) {
                if (digits == 1 && v == 0) return false; // no leading zeros
                v = v * 10 + (*b++ - '0');
                ++digits;
            }
            if (!digits || v > 255) return false;
        }
        return b == e;
    }

    static bool ipv6(constUtf8 b, constUtf8 e) {
        int groups = 0;
        bool elided = false;
        constUtf8 p = b;
        if (e - p >= 2 && p[0] == ':' && p[1] == ':') {
            elided = true;
            p += 2;
        } else if (p < e && *p == ':') {
            return false;
        }
        while (p < e) {
            constUtf8 g = p;
            while (p < e && isHex(*p) && p - g < 5)
                ++p;
            if (p < e && *p == '.') // a trailing IPv4 address counts as two groups
                return ipv4(g, e) && (elided ? groups + 2 <= 7 : groups + 2 == 8);
            if (p == g || p - g > 4) return false;
            ++groups;
            if (p == e) break;
            if (*p != ':') return false;
            ++p;
            if (p < e && *p == ':') {
                if (elided) return false;
                elided = true;
                ++p;
            } else if (p == e) {
                return false;
            }
        }
        return elided ? groups <= 7 : groups == 8;
    }

    constUtf8 p_;
};

} // namespace

// The number of the next generated prefix that no namespace has used.
int nextGeneratedPrefix(cxwWriter w, char *buf) {
    for (int n = w->nextPrefix;; n = n < INT_MAX ? n + 1 : n) {
        snprintf(buf, 100, "g%d", n);
        cxwStatus st;
        if (!findPrefixDeclaration(w, U(buf), &st) || n == INT_MAX) return n;
    }
}

namespace {

// The checks an element type or attribute declaration makes first: a
// writer, no callback of the caller's running, a namespace of this writer.
// False with the status reported (through statusP, and in the writer when
// there is one).
inline bool mayDeclareName(cxwWriter w, cxwNamespace ns, cxwStatus *statusP, Call c) {
    cxwStatus st = !w                      ? CXW_BAD_NAME
                   : busy(w)               ? CXW_SEQUENCE_ERROR
                   : ns && ns->writer != w ? CXW_BAD_NAMESPACE_NAME
                                           : CXW_SUCCESS;
    if (st == CXW_SUCCESS) return true;
    if (!w)
        refused(statusP, st);
    else if (st == CXW_SEQUENCE_ERROR)
        refused(statusP, refuseIn(w, c));
    else
        refused(statusP, failDetail(w, st, c, "namespace %q is another writer's", ns->name));
    return false;
}

} // namespace

// The attribute "xmlns", made as a declaration would make it but without
// its checks and lookups: the name is good and the writer holds no other.
bool declareWritersNames(cxwWriter w) {
    // It stays out of the attribute index: cxwDeclareAttribute answers its
    // name itself, and no prefix's declaration is named so.
    w->xmlnsEquals = newAttribute(w, nullptr, U("xmlns"), 5, &w->status);
    return w->xmlnsEquals != nullptr;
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
    const Call c = Call::DeclareNamespace;
    if (busy(w)) return refused(statusP, refuseIn(w, c));
    if (!uri || !*uri)
        return refused(
            statusP, failDetail(w, CXW_BAD_NAMESPACE_NAME, c, "%s",
                                uri ? "the namespace name is empty" : "no namespace name (NULL)"));
    unsigned h;
    bool overlong;
    cxwNamespace ns = findNamespace(w, uri, &h, &overlong);
    if (overlong || (defaultPref && tooLong(defaultPref)))
        return refused(statusP, failDetail(w, CXW_ALLOC_FAILED, c, "the %s is too long (%q)",
                                           overlong ? "namespace name" : "prefix",
                                           overlong ? uri : defaultPref));
    // The xml namespace is made when it is first asked for.
    if (!ns && !w->xmlNs && ueq(uri, kXmlNamespace)) {
        if (!makeXmlNamespace(w))
            return refused(
                statusP, failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for the xml namespace"));
        ns = w->xmlNs;
    }
    // A namespace declared before without a new preference is a lookup only.
    if (ns && !defaultPref) return setStatus(w, statusP, CXW_SUCCESS), ns;
    cxwStatus st = cxwCheckText(w, uri);
    if (st != CXW_SUCCESS)
        return refused(statusP, failText(w, st, c, "namespace name", uri, nullptr));
    if (!UriCheck(uri).reference())
        return refused(statusP, failDetail(w, CXW_BAD_NAMESPACE_NAME, c,
                                           "namespace name %q is not a URI reference", uri));
    if (defaultPref && *defaultPref) {
        st = checkNCName(defaultPref);
        if (st != CXW_SUCCESS) return refused(statusP, failName(w, st, c, "prefix", defaultPref));
        // "xmlns" is never a prefix.
        if (ueq(defaultPref, "xmlns"))
            return refused(statusP,
                           failDetail(w, CXW_BAD_NAME, c, "the prefix \"xmlns\" is reserved"));
    }
    // The namespace of "xmlns" is never declared, and that of "xml" only
    // ever has the prefix "xml".
    if (ueq(uri, kXmlnsNamespace))
        return refused(statusP, failDetail(w, CXW_BAD_NAMESPACE_NAME, c,
                                           "the namespace of \"xmlns\" is never declared"));
    if (ns && ns == w->xmlNs && defaultPref && !ueq(defaultPref, "xml"))
        return refused(statusP, failDetail(w, CXW_BAD_NAMESPACE_NAME, c,
                                           "the xml namespace has the prefix \"xml\" only, "
                                           "not %q",
                                           defaultPref));

    if (ns) {
        if (ns->defaultDecl == w->xmlnsEquals) {
            if (!*defaultPref) return setStatus(w, statusP, CXW_SUCCESS), ns;
        } else if (*defaultPref && ucmp(prefixOf(ns->defaultDecl), defaultPref) == 0) {
            return setStatus(w, statusP, CXW_SUCCESS), ns;
        }
    }
    // The default prefix: generated for a new namespace without preference
    // (its number used up only if the declaration succeeds), or one that no
    // namespace has used.
    char generated[100];
    int number = 0;
    if (!defaultPref) {
        number = nextGeneratedPrefix(w, generated);
        defaultPref = U(generated);
    }
    cxwAttribute decl = nullptr;
    if (!*defaultPref) {
        if (w->defaultNsDeclared)
            return refused(statusP, failDetail(w, CXW_DUPLICATE_PREFIX, c,
                                               "another namespace has the empty default "
                                               "prefix already (for %q)",
                                               uri));
    } else {
        if (findPrefixDeclaration(w, defaultPref, &st))
            return refused(statusP,
                           failDetail(w, CXW_DUPLICATE_PREFIX, c,
                                      "prefix %q is used by another namespace", defaultPref));
        if (st != CXW_SUCCESS)
            return refused(statusP,
                           failDetail(w, st, c, "out of memory looking up prefix %q", defaultPref));
    }
    // Everything that can fail for lack of memory comes before anything is
    // recorded.
    if (!ns) {
        ns = takeNamespace(w, uri, ulen(uri));
        if (!ns)
            return refused(statusP,
                           failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for %q", uri));
        if (*defaultPref && !(decl = newPrefixDeclaration(w, defaultPref))) {
            giveBack(w, ns);
            return refused(statusP, failDetail(w, CXW_ALLOC_FAILED, c,
                                               "out of memory for prefix %q", defaultPref));
        }
        enterNamespace(w, ns, h);
        if (number) w->nextPrefix = number < INT_MAX ? number + 1 : number;
    } else if (*defaultPref && !(decl = newPrefixDeclaration(w, defaultPref))) {
        return refused(statusP, failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for prefix %q",
                                           defaultPref));
    }
    if (!*defaultPref) {
        decl = w->xmlnsEquals;
        w->defaultNsDeclared = true;
    }
    ns->defaultDecl = decl;
    setStatus(w, statusP, CXW_SUCCESS);
    return ns;
}

CXW_API cxwElement cxwDeclareElement(cxwWriter w, cxwNamespace ns, constUtf8 type,
                                     cxwStatus *statusP) {
    if (!mayDeclareName(w, ns, statusP, Call::DeclareElement)) return nullptr;
    // A name declared before was checked then: a repeated declaration (the
    // common case in code that declares its names where it uses them) is a
    // lookup only.
    unsigned hash = 0;
    bool overlong = false;
    size_t n = 0;
    cxwElement e = type ? findElement(w, ns, type, &hash, &overlong, &n) : nullptr;
    if (e) return setStatus(w, statusP, CXW_SUCCESS), e;
    const Call c = Call::DeclareElement;
    if (overlong)
        return refused(statusP,
                       failDetail(w, CXW_ALLOC_FAILED, c, "element type %q is too long", type));
    cxwStatus st = checkNCName(type);
    if (st != CXW_SUCCESS) return refused(statusP, failName(w, st, c, "element type", type));
    if (!indexReserve(w, &w->elementIndex) || n >= size_t(INT_MAX / 2 - 8 - kSlack))
        return refused(
            statusP, failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for element type %q", type));
    // An element in a namespace with a prefix of its own is usually written
    // with that prefix; its tags are kept that way too, after the plain ones.
    cxwAttribute usual;
    size_t q = usualQualified(w, ns, n, &usual);
    // The record and its tags in one take.
    e = static_cast<cxwElement>(take(w, sizeof(cxwElement_rec) + elementTypeBytes(n, q)));
    if (!e)
        return refused(
            statusP, failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for element type %q", type));
    e->writer = w;
    e->ns = ns;
    e->tags = reinterpret_cast<utf8>(e + 1);
    utf8 qualified = putElementType(e->tags, type, n, usual ? prefixOf(usual) : nullptr, q);
    e->typeLen = int(n);
    e->type = e->tags + 1;
    e->usualDecl = ns ? ns->defaultDecl : nullptr;
    e->usualTags = e->tags;
    e->usualLen = e->typeLen;
    if (usual) {
        e->usualDecl = qualified ? usual : nullptr;
        e->usualTags = qualified;
        e->usualLen = qualified ? int(q) : 0;
    }
    indexInsert(&w->elementIndex, hash, e);
    e->elementOnly = 0;
    setStatus(w, statusP, CXW_SUCCESS);
    return e;
}

CXW_API cxwAttribute cxwDeclareAttribute(cxwWriter w, cxwNamespace ns, constUtf8 name,
                                         cxwStatus *statusP) {
    if (!mayDeclareName(w, ns, statusP, Call::DeclareAttribute)) return nullptr;
    // As for elements, a repeated declaration is a lookup only: a name found
    // was checked when it was declared, unless it is one of the writer's own
    // records of namespace declarations, which no caller can declare.
    unsigned hash = 0;
    size_t n = 0;
    if (name) {
        bool overlong;
        cxwAttribute known = findAttribute(w, ns, name, &hash, &overlong, &n);
        if (known && known->atype != ATTR_NSDECL) {
            setStatus(w, statusP, CXW_SUCCESS);
            return known;
        }
        if (overlong)
            return refused(statusP, failDetail(w, CXW_ALLOC_FAILED, Call::DeclareAttribute,
                                               "attribute name %q is too long", name));
        // The attribute of the default namespace's declaration, which the
        // index does not hold.
        if (!ns && n == 5 && isNsDeclName(name)) {
            setStatus(w, statusP, CXW_SUCCESS);
            return w->xmlnsEquals;
        }
    }
    cxwStatus st = checkNCName(name);
    if (st != CXW_SUCCESS)
        return refused(statusP, failName(w, st, Call::DeclareAttribute, "attribute name", name));
    // A name that is an NCName is none of the writer's own "xmlns:"
    // records: it is not declared.
    return declareAttribute(w, ns, name, n, hash, statusP);
}

CXW_API utf8 cxwGetNamespacePrefix(cxwNamespace ns) {
    if (!ns) return nullptr;
    cxwWriter w = ns->writer;
    cxwAttribute d = ns->top >= 0 ? w->scope[ns->top].decl : ns->lastDecl;
    if (!d) return nullptr;
    if (d == w->xmlnsEquals) return w->empty;
    return prefixOf(d);
}

} // extern "C"
