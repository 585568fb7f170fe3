// Internal: the writer's records and containers, the sequence states, and the
// small helpers every part of the writer shares (status, strings, the
// compiler's hints).  What one part offers the others is in its own header
// (store.h, tags.h, declare.h, indent.h, ...).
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

// The buffer of the detail of a failure (detail.h), in the writer record:
// a fixed size, so that recording one allocates nothing.
const int kDetailBytes = 256;

// The public calls, named in the details of their failures (detail.h).
enum class Call : unsigned char;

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
    // The detail of the last failure (detail.cpp): the text from
    // detail + detailAt, the name of the call just before what went wrong.
    // Last, so that a new writer clears the record up to it.
    int detailAt;
    char detail[cxw_internal::kDetailBytes];
};

namespace cxw_internal {

// A failing call stores its status and the detail of its failure through
// detail.h (failDetail, refuseIn and their kin), never the status alone.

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

} // namespace cxw_internal

#endif
