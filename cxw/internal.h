// Internal: the writer's records and containers, the sequence states, and the
// small helpers every part of the writer shares (status, strings, storage).
#ifndef CXW_INTERNAL_H
#define CXW_INTERNAL_H

#include "cxw/cxw.h"

#include <assert.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace cxw_internal {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

enum writerSequence {
    SEQUENCE_NO_DOC = 0,
    SEQUENCE_PRE_DOC = 1,
    SEQUENCE_POST_DOC = 2,
    SEQUENCE_START_TAG = 3,
    SEQUENCE_ATTRIBUTES = 4,
    SEQUENCE_CONTENT = 5,
    // While the writer indents, the content of an element is in one of
    // these two instead of CONTENT: ELEMENT_CONTENT when its type holds
    // elements only (text must be white space, children are indented), else
    // INDENTED_CONTENT (as CONTENT).  So the plain calls never test whether
    // the writer indents: these states take them to the indenting paths.
    SEQUENCE_ELEMENT_CONTENT = 6,
    SEQUENCE_INDENTED_CONTENT = 7,
    // A write failed where a retry could not be exact (a stream, or a text
    // run cut after its first piece): every call of the document answers
    // CXW_IO_ERROR until cxwAbandonDocument.
    SEQUENCE_FAILED = 8,
    // A callback of the caller's (a sender's, or a stream's write function)
    // is running inside a writer call: calls into the writer are refused.
    // The state the call had reached is kept aside meanwhile.
    SEQUENCE_BUSY = 9
};

// The longest name, namespace name, attribute value, comment or PI text the
// writer takes (about 1 GiB): its buffers hold twice that, counted in an int.
const size_t kMaxLength = size_t(INT_MAX / 2) - 64;

enum attrType { ATTR_NSDECL = 0, ATTR_NAKED = 1, ATTR_PREFIXED = 2 };

struct plist {
    cxwWriter writer;
    int count;
    int space;
    void **pointers;
};

// The namespaces a writer owns: a pointer list read as T.
template <typename T> struct recordList : plist {
    T at(int i) const { return static_cast<T>(pointers[i]); }
};

// A block of records and names from the hooks (store.cpp): what was current
// before it, so that giving back what a failed call took restores that.
struct arenaBlock {
    arenaBlock *prev;
    unsigned char *prevNext;
    unsigned char *prevEnd;
    size_t prevGrowth;
};

struct collector {
    utf8 buf;
    int used;
    int space;
};

// One entry of the namespace scope.  The scope holds, innermost last, a
// frame for every open element followed by the bindings of its start tag.
enum class ScopeKind : unsigned char {
    Element, // an open element
    Binding, // a prefix (or the default namespace) bound to a namespace on this tag
    Reuse,   // a binding in effect from further out asked for again on this tag:
             // nothing is written, the binding becomes the namespace's latest
    Undone,  // the default namespace undone on this tag (xmlns="")
};

struct ScopeEntry {
    ScopeKind kind;
    // Element: the frame of the enclosing element (-1: none).  The other
    // kinds: the entry of the same prefix that this one hides (-1: none).
    int outer;
    // Binding, Reuse: the neighbours in the namespace's list of bindings in
    // effect, newer (above) and older (below); -1 at either end.
    int above, below;
    union {
        cxwElement element; // Element
        cxwNamespace ns;    // Binding, Reuse; null for Undone
    };
    // Binding, Reuse, Undone: the declaration attribute of the prefix.
    // Element: the binding the element is written with, once settled (null:
    // none, the element is in no namespace).
    cxwAttribute decl;
};

// Records by name (namespaces, element types, attributes): a hash table with open
// addressing, at most half full, each slot's hash kept beside it.
struct nameIndex {
    void **records; // capacity slots, then capacity hashes, in one block (but
                    // for the first tables, in the writer's own block)
    unsigned *hashes;
    int capacity; // a power of two, or 0 before the first table
    int count;
};

// Indentation of element-only content.  `unit` null: none.  `line` holds a
// line feed and as many units as the deepest level written so far needs;
// `frames` one byte (FRAME_ flags) per open element whose start tag is
// written.
struct layout {
    utf8 unit;
    int unitLen;
    collector line;
    collector frames;
};
enum { FRAME_ELEMENT_ONLY = 1, FRAME_HAD_CHILD = 2 };

// What a document has written before its root element, in the order the
// prolog allows.
enum prologState { PROLOG_OPEN = 0, PROLOG_XML_DECL = 1, PROLOG_DOCTYPE = 2, PROLOG_CLOSED = 3 };

} // namespace cxw_internal

struct cxwNamespace_rec {
    cxwWriter writer;
    utf8 name;
    // The declaration of the prefix the writer binds it to where it is
    // needed: "xmlns:" + prefix, or the writer's "xmlns" for the default
    // namespace.
    cxwAttribute defaultDecl;
    // Scope entry of its binding asked for last among those in effect (the
    // head of its list of bindings in effect, see scope.h); -1: none.
    int top;
    // The binding it was last bound or asked for through, kept after it
    // went out of scope (cxwGetNamespacePrefix).
    cxwAttribute lastDecl;
    // Its place in the order of the names of the namespaces declared when
    // they were last ranked (rankNamespaces), from 1; 0: declared since.
    int rank;
};

struct cxwElement_rec {
    cxwWriter writer;
    utf8 type;
    cxwNamespace ns;
    int typeLen;
    // "<type", NUL, "</type>", NUL; type points into it (putElementType).
    utf8 tags;
    // The binding the element is usually written with: its namespace's
    // default declaration when it was declared (null: in no namespace, or
    // no qualified markup), and its markup with that binding, "<qname", NUL,
    // "</qname>", NUL (usualTags, in tags' block or tags itself), the
    // qualified name usualLen bytes long.
    cxwAttribute usualDecl;
    utf8 usualTags;
    int usualLen;
    // Marked as holding elements only (cxwSetElementOnly).
    int elementOnly;
};

struct cxwAttribute_rec {
    cxwWriter writer;
    utf8 name;
    cxwNamespace ns;
    cxw_internal::collector value;
    // Given a value on the start tag being built (and then on the list of
    // such attributes, w->given).
    bool provided;
    cxw_internal::attrType atype;
    int nameLen;
    // " name=\"", NUL, "name", NUL; name points into it (putAttributeName).
    utf8 lead;
    // The binding it is usually written with: its namespace's default prefix
    // when it was declared (null: in no namespace, or no qualified markup),
    // and its markup up to the value written so, usualLeadLen bytes (lead
    // itself in no namespace, else " prefix:name=\"" in lead's block).
    cxwAttribute usualDecl;
    utf8 usualLead;
    int usualLeadLen;
    // The canonical order in brief: the kind, then the first bytes of the
    // name that orders it (its namespace name for a prefixed attribute),
    // compared as one number; ties go to orderAttributes.
    uint64_t orderKey;
    cxwAttribute nextGiven;
    // In a namespace: the binding it is written with on the start tag being
    // built, settled when its value is given.
    cxwAttribute via;
    // A namespace declaration ("xmlns", "xmlns:" + prefix) is also the record
    // of its prefix: the scope entry of the prefix's innermost binding (-1:
    // unbound), and the start tag on which a name uses a binding of it made
    // further out (so that the tag does not bind the prefix anew).
    int bound;
    unsigned long long heldOn;
    // Of a namespace declaration: the namespace whose escaped name its value
    // holds (null: none known), so a declaration bound again to the same
    // namespace keeps the value it has.
    cxwNamespace valueOf;
    // The attribute declared before this one (cxwDispose releases their
    // value buffers).
    cxwAttribute olderRecord;
};

struct cxwWriter_rec {
    FILE *file;
    cxwSender *sender;
    cxwStatus status;
    cxw_internal::writerSequence sequence;
    void *userData;
    int nextPrefix;
    utf8 empty;
    // A namespace has taken the empty default prefix, which no other may.
    bool defaultNsDeclared;
    cxwAttribute xmlnsEquals;
    cxwElement nowStarting;
    // (Namespaces: sorted by name whenever they are ranked.)
    cxw_internal::recordList<cxwNamespace> namespaces;
    // The records and names the writer holds for its life are taken from
    // its arena: first the rest of the writer's own block, then blocks from
    // the hooks, released together by cxwDispose.  arenaNext and arenaEnd
    // bound the room left in the current block; arenaBlocks is the newest
    // block from the hooks (null: the writer's own block is current).
    unsigned char *arenaNext;
    unsigned char *arenaEnd;
    cxw_internal::arenaBlock *arenaBlocks;
    size_t arenaGrowth;
    // The newest declared attribute, the head of the chain of them all.
    cxwAttribute newestAttribute;
    // The namespace scope (scope.h): element frames and bindings, innermost
    // last.  Entry 0 binds the prefix "xml" for the writer's life, once the
    // xml namespace is made.
    cxw_internal::ScopeEntry *scope;
    int scopeCount;
    int scopeSpace;
    // The frame of the innermost open element (-1: none), and the number of
    // the start tag being built, which each cxwStartElement counts up.
    int frame;
    unsigned long long tagSerial;
    // Namespace names compared since the namespaces were last ranked.
    int nameCompares;
    // The start tag on which cxwUnsetDefaultNamespace was asked for an
    // element whose namespace has the empty default prefix: the default
    // namespace is undone there only if the element is written with a prefix.
    unsigned long long unsetAskedOn;
    // Attribute values are collected here first, so that a refused value
    // never touches the attribute's own buffer.
    cxw_internal::collector scratch;
    cxwAllocFn alloc;
    cxwDeallocFn dealloc;
    // The namespace of the prefix "xml", made when it is first asked for
    // (null: not yet).
    cxwNamespace xmlNs;
    // Attributes given a value since the last start of an element, in
    // canonical order but for the cases sortGiven puts right (markProvided).
    cxwAttribute given;
    cxwAttribute givenTail;
    // Attributes put in their place by a walk on this tag (see markProvided).
    int givenWalks;
    // The bytes the given attributes take on the tag (see tagBytes).
    size_t givenBytes;
    // The declared namespaces, element types and attributes, by name.
    cxw_internal::nameIndex namespaceIndex;
    cxw_internal::nameIndex elementIndex;
    cxw_internal::nameIndex attributeIndex;
    // Markup is composed here when it cannot be composed in place in the
    // stream's buffer, and goes out in one write.
    cxw_internal::collector markup;
    // The first argument of the sender's callbacks: the caller's userData, or
    // the writer itself for its own memory sender.
    void *senderData;
    cxw_internal::prologState prolog;
    // Output to memory: the writer's own sender, and the bytes of the memory
    // document in progress, or ended and not yet taken (buf null: none).
    cxwSender memorySender;
    cxw_internal::collector memory;
    cxw_internal::layout layout;
    // Writes the pending start tag, plainly or while indenting
    // (chooseTagWriters); see finishStartTag.
    cxwStatus (*startTag)(cxwWriter w);
};

namespace cxw_internal {

inline cxwStatus fail(cxwWriter w, cxwStatus s) {
    w->status = s;
    return s;
}

inline cxwStatus report(cxwWriter w, cxwStatus s) {
    if (s != CXW_SUCCESS) w->status = s;
    return s;
}

// The answer to a document call that the state does not allow: CXW_IO_ERROR
// in a document that has failed, otherwise CXW_SEQUENCE_ERROR.
inline cxwStatus refuseCall(cxwWriter w) {
    return fail(w, w->sequence == SEQUENCE_FAILED ? CXW_IO_ERROR : CXW_SEQUENCE_ERROR);
}

// Inside one of the caller's callbacks.
inline bool busy(cxwWriter w) {
    return w->sequence == SEQUENCE_BUSY;
}

// Within a document that can take content: started, not failed, not busy.
inline bool inDocument(cxwWriter w) {
    return unsigned(w->sequence) - 1u < 7u;
}

// Inside an element while the writer indents: ELEMENT_CONTENT or
// INDENTED_CONTENT.
inline bool inIndentedContent(cxwWriter w) {
    return unsigned(w->sequence) - 6u < 2u;
}

// strlen with an end: true when s is longer than kMaxLength, which no buffer
// of the writer takes; only that much of s is read.
inline bool tooLong(constUtf8 s) {
    return strnlen(reinterpret_cast<const char *>(s), kMaxLength + 1) > kMaxLength;
}

inline size_t ulen(constUtf8 s) {
    return strlen(reinterpret_cast<const char *>(s));
}

inline int ucmp(constUtf8 a, constUtf8 b) {
    return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
}

inline bool ueq(constUtf8 a, const char *b) {
    return strcmp(reinterpret_cast<const char *>(a), b) == 0;
}

inline constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// A path the common calls do not take (indentation, say), kept out of line
// so that it costs them nothing; and a body that each of its callers gets a
// copy of.
#if defined(__GNUC__)
#define CXW_RARE(cond) __builtin_expect(!!(cond), 0)
#define CXW_OUT_OF_LINE __attribute__((noinline, cold))
#define CXW_INLINE inline __attribute__((always_inline))
#else
#define CXW_RARE(cond) (cond)
#define CXW_OUT_OF_LINE
#define CXW_INLINE inline
#endif

#define CXW_TRY(expr)                                                                              \
    do {                                                                                           \
        cxwStatus s_ = (expr);                                                                     \
        if (s_ != CXW_SUCCESS) return s_;                                                          \
    } while (0)

// For the rare paths of a hot function: kept out of line, they leave it the
// registers and the short entry of its common case.
#if defined(__GNUC__)
#define CXW_NOINLINE __attribute__((noinline))
#else
#define CXW_NOINLINE
#endif

inline cxwAttribute setStatus(cxwWriter w, cxwStatus *statusP, cxwStatus s) {
    w->status = s;
    if (statusP) *statusP = s;
    return nullptr;
}

inline utf8 prefixOf(cxwAttribute decl) {
    return decl->name + 6;
}

// ---- Storage (store.cpp) ---------------------------------------------------

// Blocks from the hooks, for buffers that grow.  deallocate releases a
// block from the hooks and leaves a buffer placed in the writer's own block
// (allocateBuffer) where it is.
void *allocate(cxwWriter w, int n);
void releaseBlock(cxwWriter w, void *p);
// A buffer that may grow later: a small one from the room left in the
// writer's own block while that is the arena's current block, else from the
// hooks.
void *allocateBuffer(cxwWriter w, int n);
utf8 copy(cxwWriter w, constUtf8 s);

// The writer's own block: the writer record, the first buffers of its
// containers, and the arena's first room.
const int kWriterBlock = 4064;
const size_t kWriterRecordBytes = (sizeof(cxwWriter_rec) + 7) & ~size_t(7);

// n bytes from the arena, aligned as the hooks' blocks are; null for lack
// of memory.  They stay until the writer is disposed of, or until a failed
// call gives them back (giveBack).
void *takeBlock(cxwWriter w, size_t n);
inline void *take(cxwWriter w, size_t n) {
    n = (n + 7) & ~size_t(7);
    if (size_t(w->arenaEnd - w->arenaNext) >= n) {
        void *p = w->arenaNext;
        w->arenaNext += n;
        return p;
    }
    return takeBlock(w, n);
}
inline bool inWriterBlock(cxwWriter w, const void *p) {
    return uintptr_t(p) - uintptr_t(w) < uintptr_t(kWriterBlock);
}

inline void deallocate(cxwWriter w, void *p) {
    if (p && !inWriterBlock(w, p)) releaseBlock(w, p);
}

// n bytes of the room left in the writer's own block while that is the
// arena's current block, else null.
inline void *placeInWriterBlock(cxwWriter w, int n) {
    if (n > 0 && !w->arenaBlocks && w->arenaEnd - w->arenaNext >= ptrdiff_t((n + 7) & ~7))
        return take(w, size_t(n));
    return nullptr;
}

// The size of an attribute's first value buffer, and of the markup buffer's.
const int kFirstValue = 100;
const int kFirstMarkup = 256;

// Gives back p, taken from the arena by the current call, and everything
// taken after it: the arena is as it was before p was taken.
void giveBack(cxwWriter w, void *p);
// Releases the arena's blocks and then the writer's own block.
void releaseArena(cxwWriter w);

// The list's first array, in the writer's own block (cxwNew).
void initPlist(cxwWriter w, plist *pl);
bool growList(plist *pl, int room);
cxwStatus listAppend(plist *pl, void *p);

inline bool ensureRoom(plist *pl, int room) {
    return pl->count <= pl->space - room || growList(pl, room);
}

inline bool checkExpand(plist *pl) {
    return ensureRoom(pl, 1);
}

// Copies n bytes; runs of up to 32 bytes, the common case for markup, names
// and short values, without a call.
inline void copyBytes(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    if (n > 32) {
        memcpy(d, s, n);
    } else if (n > 16) {
        uint64_t a, b, y, z;
        memcpy(&a, s, 8);
        memcpy(&b, s + 8, 8);
        memcpy(&y, s + n - 16, 8);
        memcpy(&z, s + n - 8, 8);
        memcpy(d, &a, 8);
        memcpy(d + 8, &b, 8);
        memcpy(d + n - 16, &y, 8);
        memcpy(d + n - 8, &z, 8);
    } else if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, s, 8);
        memcpy(&b, s + n - 8, 8);
        memcpy(d, &a, 8);
        memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, s, 4);
        memcpy(&b, s + n - 4, 4);
        memcpy(d, &a, 4);
        memcpy(d + n - 4, &b, 4);
    } else if (n) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

// Element types and attribute names are stored with this many bytes to spare
// behind them, so that a tag copies them in whole chunks (copyChunks).
const int kSlack = 16;

// The markup of names, written into a block of the size given: an element
// type of n bytes, with the markup of its qualified name of q bytes after it
// (q 0: none), or an attribute name of n bytes.
inline size_t elementTypeBytes(size_t n, size_t q) {
    return 2 * n + 6 + (q ? 2 * q + 6 : 0) + kSlack;
}
inline size_t attributeNameBytes(size_t n, size_t q) {
    return 2 * n + 5 + (q ? q + 4 : 0) + kSlack;
}
// The qualified markup, from prefix (q = its length + 1 + n), is returned.
utf8 putElementType(utf8 b, constUtf8 type, size_t n, constUtf8 prefix, size_t q);
utf8 putAttributeName(utf8 b, constUtf8 name, size_t n, constUtf8 prefix, size_t q);

// Copies n bytes in whole 16-byte chunks, so reading and writing up to 15
// bytes past n: s has them to spare (a stored name, or a value with room
// behind it) and d has room for them.
inline void copyChunks(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    for (;;) {
        memcpy(d, s, 16);
        if (n <= 16) return;
        d += 16;
        s += 16;
        n -= 16;
    }
}

cxwStatus initCollector(cxwWriter w, collector *c);
cxwStatus growCollector(cxwWriter w, collector *c, long long size);

inline void startCollect(collector *c) {
    c->used = 0;
}

inline void endCollect(collector *c) {
    c->buf[c->used] = 0;
}

inline cxwStatus collectBytes(cxwWriter w, collector *c, const void *p, size_t n) {
    if (n >= size_t(c->space - c->used)) {
        // growCollector refuses a size beyond what an int can count twice.
        if (n > size_t(INT_MAX) ||
            growCollector(w, c, (long long)c->used + (long long)n) != CXW_SUCCESS)
            return CXW_ALLOC_FAILED;
    }
    copyBytes(c->buf + c->used, p, n);
    c->used += int(n);
    return CXW_SUCCESS;
}

inline void swapCollectors(collector *a, collector *b) {
    collector t = *a;
    *a = *b;
    *b = t;
}

// The order of two namespace names, by their ranks where both have one,
// else by their bytes (store.cpp), which ranks them all once that has been
// done more often than there are namespaces.
int compareNamespaceNames(cxwWriter w, cxwNamespace n1, cxwNamespace n2);
inline int orderNamespaces(cxwNamespace n1, cxwNamespace n2) {
    if (n1->rank && n2->rank) return n1->rank < n2->rank ? -1 : 1;
    return compareNamespaceNames(n1->writer, n1, n2);
}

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

// ---- Name index (store.cpp) ------------------------------------------------

// The hash of a name within a scope (a namespace, or none), reading at most
// kMaxLength + 1 bytes: *tooLongP tells whether the name is longer, and
// *lenP (when asked for) takes its length otherwise.
unsigned hashScopedName(const void *scope, constUtf8 name, bool *tooLongP, size_t *lenP = nullptr);
// Places the first tables of the writer's indexes in its own block (cxwNew).
void initIndexes(cxwWriter w);
// Room for one more record; false when the index cannot grow (it is then
// as it was).
bool growIndex(cxwWriter w, nameIndex *ix);
inline bool indexReserve(cxwWriter w, nameIndex *ix) {
    return 2LL * (ix->count + 1) <= ix->capacity || growIndex(w, ix);
}

inline void placeRecord(void **records, unsigned *hashes, int capacity, unsigned hash,
                        void *record) {
    unsigned mask = unsigned(capacity) - 1;
    unsigned i = hash & mask;
    while (records[i])
        i = (i + 1) & mask;
    records[i] = record;
    hashes[i] = hash;
}

// Adds a record, after indexReserve.
inline void indexInsert(nameIndex *ix, unsigned hash, void *record) {
    placeRecord(ix->records, ix->hashes, ix->capacity, hash, record);
    ix->count++;
}
// Takes a record out.
void indexRemove(nameIndex *ix, unsigned hash, const void *record);

// The record of this hash that `match` accepts, or null.
template <typename Match> inline void *indexFind(const nameIndex *ix, unsigned hash, Match match) {
    if (!ix->capacity) return nullptr;
    unsigned mask = unsigned(ix->capacity) - 1;
    for (unsigned i = hash & mask; ix->records[i]; i = (i + 1) & mask)
        if (ix->hashes[i] == hash && match(ix->records[i])) return ix->records[i];
    return nullptr;
}

// ---- Declarations (declare.cpp) --------------------------------------------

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
// The number of the next generated prefix "g<n>" whose prefix no namespace
// has used, formatted into buf (100 bytes); nothing is used up until the
// caller commits it with w->nextPrefix = n + 1.
int nextGeneratedPrefix(cxwWriter w, char *buf);

// ---- Indentation (indent.cpp) ----------------------------------------------
//
// Each is called only while the writer indents (layout.unit set).

// Makes room for the frame of the pending element and the line of its
// children; changes nothing else.
cxwStatus indentReserve(cxwWriter w);
// The depth of the pending start tag's line: 0 (no line feed) unless its
// parent holds elements only.
int indentTagDepth(cxwWriter w);
// The pending start tag of e is written: its frame goes on, and the writer
// enters its content.
void indentStarted(cxwWriter w, cxwElement e);
// Text in an element that holds elements only: refused unless white space.
// bounded: [start, end), not checked unless start <= end, both set (the
// call refuses such bounds next); else from start (when set) to its NUL.
cxwStatus checkElementContent(cxwWriter w, constUtf8 start, constUtf8 end, bool bounded);
// The line feed and units before a child (a comment or PI) or before the end
// tag of the innermost element, when it needs them; through *start and *n,
// nothing when *n is 0.  For a child, the frame to mark FRAME_HAD_CHILD once
// the child is written.
unsigned char *indentBeforeChild(cxwWriter w, constUtf8 *start, size_t *n);
void indentBeforeEndTag(cxwWriter w, constUtf8 *start, size_t *n);
// The innermost element has ended: its frame goes, and the state in its
// parent comes back.
writerSequence indentEnded(cxwWriter w);
// The line feed and units of depth d (line is long enough for every open
// element and its children).
inline constUtf8 indentLine(cxwWriter w, int d, size_t *n) {
    *n = size_t(1 + d * w->layout.unitLen);
    return w->layout.line.buf;
}
void releaseLayout(cxwWriter w);

// ---- Tags (tags.cpp) -------------------------------------------------------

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
