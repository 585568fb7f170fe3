// The canonical XML writer: writer object, containers, declarations, output
// channel, document sequence, tags, character data, comments and PIs.
#include "cxw/cxw.h"

#include "cxw/charProps.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GLIBC__)
#define CXW_FWRITE fwrite_unlocked
#define CXW_LOCK(f) flockfile(f)
#define CXW_UNLOCK(f) funlockfile(f)
#else
#define CXW_FWRITE fwrite
#define CXW_LOCK(f) ((void)(f))
#define CXW_UNLOCK(f) ((void)(f))
#endif

namespace {

const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

enum writerSequence {
    SEQUENCE_NO_DOC = 0,
    SEQUENCE_PRE_DOC = 1,
    SEQUENCE_POST_DOC = 2,
    SEQUENCE_START_TAG = 3,
    SEQUENCE_ATTRIBUTES = 4,
    SEQUENCE_CONTENT = 5
};

enum attrType { ATTR_NSDECL = 0, ATTR_NAKED = 1, ATTR_PREFIXED = 2 };

struct plist {
    cxwWriter writer;
    int count;
    int space;
    void **pointers;
};

struct collector {
    utf8 buf;
    int used;
    int space;
};

const char *const kMessages[19] = {
    "Success",
    "Bad UTF8",
    "Non XML Character",
    "Bad NAME",
    "Memory allocation failed",
    "Bad namespace name",
    "Internal error",
    "Duplicate prefix",
    "Call out of sequence",
    "No Start-tag for EndElement call",
    "I/O error",
    "Missing attribute value",
    "Malformed comment body",
    "Target of PI matches [xX][mM][lL]",
    "?> in PI",
    "Same attribute specified more than once",
    "Attribute cannot be in default namespace",
    "Declared namespace twice with different prefixes on one element.",
    "Declared a default namespace on an element which is in no namespace",
};

const char kUnknownStatus[] = "Unknown status";

} // namespace

struct cxwNamespace_rec {
    cxwWriter writer;
    utf8 name;
    int declCount;
    int baroque;
    cxwAttribute declaration;
    cxwAttribute defaultDecl;
};

struct cxwElement_rec {
    cxwWriter writer;
    utf8 type;
    cxwNamespace ns;
    int typeLen;
    // "<type", NUL, "</type>", NUL; type points into it (copyElementType).
    utf8 tags;
};

struct cxwAttribute_rec {
    cxwWriter writer;
    utf8 name;
    cxwNamespace ns;
    collector value;
    int provided;
    attrType atype;
    int nameLen;
    // " name=\"", NUL, "name", NUL; name points into it (copyAttributeName).
    utf8 lead;
    // Index in the writer's sorted attribute list.
    int rank;
    // On the list of attributes given a value since the last start of an
    // element, which is kept in canonical order.
    int listed;
    cxwAttribute nextGiven;
};

struct cxwWriter_rec {
    FILE *file;
    cxwSender *sender;
    cxwStatus status;
    writerSequence sequence;
    unsigned char xmlChars[65536];
    void *userData;
    int nextPrefix;
    utf8 empty;
    int defaultNsDeclared;
    cxwAttribute xmlnsEquals;
    cxwElement nowStarting;
    plist namespaces;
    plist elements;
    plist attributes;
    plist prefixes;
    plist stack;
    // Search key for the attribute list; its value collector doubles as the
    // scratch buffer into which attribute values are collected, so a refused
    // value never touches the attribute's own buffer.
    cxwAttribute_rec arec;
    const char *etext[100];
    cxwAllocFn alloc;
    cxwDeallocFn dealloc;
    // Stack index of the element pair of the element being started.
    int tagBase;
    // The predeclared namespace of the prefix "xml".
    cxwNamespace xmlNs;
    // Attributes given a value since the last start of an element, in
    // canonical order (see markProvided).
    cxwAttribute given;
};

namespace {

inline cxwStatus fail(cxwWriter w, cxwStatus s) {
    w->status = s;
    return s;
}

inline cxwStatus report(cxwWriter w, cxwStatus s) {
    if (s != CXW_SUCCESS) w->status = s;
    return s;
}

inline size_t ulen(constUtf8 s) { return strlen(reinterpret_cast<const char *>(s)); }
inline int ucmp(constUtf8 a, constUtf8 b) {
    return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b));
}
inline bool ueq(constUtf8 a, const char *b) {
    return strcmp(reinterpret_cast<const char *>(a), b) == 0;
}
inline constUtf8 U(const char *s) { return reinterpret_cast<constUtf8>(s); }

// ---- Memory ----------------------------------------------------------------

void *allocate(cxwWriter w, int n) {
    if (n <= 0) n = 1;
    return w->alloc ? w->alloc(w->userData, n) : malloc(size_t(n));
}

void deallocate(cxwWriter w, void *p) {
    if (!p) return;
    if (w->dealloc)
        w->dealloc(w->userData, p);
    else if (!w->alloc)
        free(p);
}

utf8 copy(cxwWriter w, constUtf8 s) {
    size_t n = ulen(s);
    if (n >= size_t(INT_MAX)) return nullptr;
    utf8 c = static_cast<utf8>(allocate(w, int(n + 1)));
    if (c) memcpy(c, s, n + 1);
    return c;
}

// An element type is kept as "<type", NUL, "</type>", NUL in one block: the
// type itself is the string from the second byte, and a tag written without
// prefix takes its name markup from the block in one write.
utf8 copyElementType(cxwWriter w, constUtf8 type, int *lenP) {
    size_t n = ulen(type);
    if (n >= size_t(INT_MAX / 2 - 8)) return nullptr;
    utf8 b = static_cast<utf8>(allocate(w, int(2 * n + 6)));
    if (!b) return nullptr;
    b[0] = '<';
    memcpy(b + 1, type, n + 1);
    b[n + 2] = '<';
    b[n + 3] = '/';
    memcpy(b + n + 4, type, n);
    b[2 * n + 4] = '>';
    b[2 * n + 5] = 0;
    *lenP = int(n);
    return b;
}

// An attribute name is kept as " name=\"", NUL, "name", NUL in one block, so
// that an attribute without prefix is written with its name markup in one
// write; the name itself is the second string.
utf8 copyAttributeName(cxwWriter w, constUtf8 name, int *lenP) {
    size_t n = ulen(name);
    if (n >= size_t(INT_MAX / 2 - 8)) return nullptr;
    utf8 b = static_cast<utf8>(allocate(w, int(2 * n + 5)));
    if (!b) return nullptr;
    b[0] = ' ';
    memcpy(b + 1, name, n);
    b[n + 1] = '=';
    b[n + 2] = '"';
    b[n + 3] = 0;
    memcpy(b + n + 4, name, n + 1);
    *lenP = int(n);
    return b;
}

// ---- Pointer lists ---------------------------------------------------------

cxwStatus initPlist(cxwWriter w, plist *pl) {
    pl->writer = w;
    pl->count = 0;
    pl->space = 0;
    pl->pointers = static_cast<void **>(allocate(w, int(10 * sizeof(void *))));
    if (!pl->pointers) return CXW_ALLOC_FAILED;
    pl->space = 10;
    return CXW_SUCCESS;
}

// Makes room for `room` more entries, doubling the array as often as needed;
// on failure the list is left exactly as it was.
bool growList(plist *pl, int room) {
    long long want = pl->space;
    while (want - pl->count < room) want *= 2;
    if (want > INT_MAX / (long long)sizeof(void *)) return false;
    void **bigger = static_cast<void **>(allocate(pl->writer, int(want * (long long)sizeof(void *))));
    if (!bigger) return false;
    if (pl->count) memcpy(bigger, pl->pointers, size_t(pl->count) * sizeof(void *));
    deallocate(pl->writer, pl->pointers);
    pl->pointers = bigger;
    pl->space = int(want);
    return true;
}

inline bool ensureRoom(plist *pl, int room) {
    return pl->count <= pl->space - room || growList(pl, room);
}

inline bool checkExpand(plist *pl) { return ensureRoom(pl, 1); }

cxwStatus listAppend(plist *pl, void *p) {
    if (!checkExpand(pl)) return CXW_ALLOC_FAILED;
    pl->pointers[pl->count++] = p;
    return CXW_SUCCESS;
}

cxwStatus listInsert(plist *pl, void *p, int at) {
    if (!checkExpand(pl)) return CXW_ALLOC_FAILED;
    for (int i = pl->count; i > at; --i) pl->pointers[i] = pl->pointers[i - 1];
    pl->pointers[at] = p;
    pl->count++;
    return CXW_SUCCESS;
}

void listRemove(plist *pl, int at) {
    for (int i = at; i + 1 < pl->count; ++i) pl->pointers[i] = pl->pointers[i + 1];
    pl->count--;
}

// Copies n bytes; runs of up to 16 bytes, the common case for markup, names
// and short values, without a call.
inline void copyBytes(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    if (n > 16) {
        memcpy(d, s, n);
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

// ---- Collectors ------------------------------------------------------------

cxwStatus initCollector(cxwWriter w, collector *c) {
    c->buf = static_cast<utf8>(allocate(w, 100));
    c->used = 0;
    c->space = 0;
    if (!c->buf) return CXW_ALLOC_FAILED;
    c->space = 100;
    c->buf[0] = 0;
    return CXW_SUCCESS;
}

// Grows the buffer to 2 * size bytes, keeping the bytes collected; on
// failure (no memory, or a size that does not fit an int) nothing changes.
cxwStatus growCollector(cxwWriter w, collector *c, long long size) {
    if (size > INT_MAX / 2) return CXW_ALLOC_FAILED;
    int space = int(size * 2);
    utf8 bigger = static_cast<utf8>(allocate(w, space));
    if (!bigger) return CXW_ALLOC_FAILED;
    if (c->used) memcpy(bigger, c->buf, size_t(c->used));
    bigger[c->used] = 0;
    deallocate(w, c->buf);
    c->buf = bigger;
    c->space = space;
    return CXW_SUCCESS;
}

inline void startCollect(collector *c) { c->used = 0; }
inline void endCollect(collector *c) { c->buf[c->used] = 0; }

cxwStatus collectString(cxwWriter w, collector *c, constUtf8 s) {
    size_t n = ulen(s);
    if (n >= size_t(c->space)) {
        if (growCollector(w, c, (long long)n) != CXW_SUCCESS) return fail(w, CXW_ALLOC_FAILED);
    }
    memcpy(c->buf, s, n + 1);
    c->used = int(n);
    return CXW_SUCCESS;
}

inline cxwStatus collectBytes(cxwWriter w, collector *c, const void *p, int n) {
    if ((long long)c->used + n >= c->space) {
        if (growCollector(w, c, (long long)c->used + n) != CXW_SUCCESS) return CXW_ALLOC_FAILED;
    }
    copyBytes(c->buf + c->used, p, size_t(n));
    c->used += n;
    return CXW_SUCCESS;
}

// ---- Characters ------------------------------------------------------------

// Decodes one character at p, reading no byte at or past end (when end is
// not null).  Returns the code point, or -1 for malformed input; *next is set
// past the consumed bytes as cxwNextUnicodeChar describes.
inline int decodeAt(constUtf8 p, constUtf8 end, constUtf8 *next) {
    unsigned b0 = p[0];
    if (b0 < 0x80) {
        *next = p + (b0 != 0);
        return b0 ? int(b0) : -1;
    }
    int len;
    unsigned lo = 0x80, hi = 0xBF, cp;
    if (b0 < 0xC2) {
        *next = p + 1;
        return -1;
    } else if (b0 < 0xE0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 < 0xF0) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 < 0xF5) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        *next = p + 1;
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        if (end && p + i >= end) {
            // The character runs past the end of the text.
            *next = p + i;
            return -1;
        }
        unsigned b = p[i];
        if (b < lo || b > hi) {
            *next = b ? p + i + 1 : p + i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    *next = p + len;
    return int(cp);
}

inline bool isXMLChar(cxwWriter w, int c) {
    if (c < 0) return false;
    if (c <= 0xFFFF) return w->xmlChars[c] != 0;
    return c <= 0x10FFFF;
}

inline bool isLetter(cxwWriter w, int c) {
    return c >= 0 && c <= 0xFFFF && (w->xmlChars[c] & CXW_PROP_LETTER);
}

inline bool isNameChar(cxwWriter w, int c) {
    return c >= 0 && c <= 0xFFFF && (w->xmlChars[c] & CXW_PROP_NAMECHAR);
}

// The length of the well-formed sequence of two to four bytes at p (p[0] at
// least 0x80, no byte at or past end) when it encodes an XML character, else
// 0, for decodeAt to sort out.  Above U+007F only the surrogates (malformed
// in UTF-8), U+FFFE and U+FFFF are not XML characters, so no table is needed.
inline int xmlSequenceLength(constUtf8 p, constUtf8 end) {
    unsigned b0 = p[0];
    ptrdiff_t room = end - p;
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) return room >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    if (b0 < 0xF0) {
        if (room < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
        if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F)) return 0;
        if (b0 == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
        return 3;
    }
    if (b0 > 0xF4 || room < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 ||
        (p[3] & 0xC0) != 0x80)
        return 0;
    if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)) return 0;
    return 4;
}

// Eight bytes at a time: a word is tested for bytes that may need a closer
// look (below 0x20, at or above 0x80, or equal to one of a few characters)
// with the usual carry tricks; a nonzero result means "look byte by byte".
const uint64_t kOnes = 0x0101010101010101ull;
const uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t load8(constUtf8 p) {
    uint64_t x;
    memcpy(&x, p, 8);
    return x;
}

inline uint64_t zeroBytes(uint64_t v) { return (v - kOnes) & ~v; }

// Character data: controls, & < > and multi-byte characters.
inline uint64_t textWordNeedsLook(uint64_t x) {
    return (x | ((x - kOnes * 0x20) & ~x) | zeroBytes(x ^ (kOnes * '&')) |
            zeroBytes((x | (kOnes * 0x02)) ^ (kOnes * '>'))) &
           kHighs;
}

// Attribute values: controls, " & < and multi-byte characters.
inline uint64_t attrWordNeedsLook(uint64_t x) {
    return (x | ((x - kOnes * 0x20) & ~x) | zeroBytes((x | (kOnes * 0x04)) ^ (kOnes * '&')) |
            zeroBytes(x ^ (kOnes * '<'))) &
           kHighs;
}

// A shift-based automaton that passes well-formed UTF-8 of XML characters
// that character data writes unchanged, one table load, shift and mask per
// byte and no branch per character.  Each state is a bit offset into the
// 64-bit row of the byte read; the six bits there are the next state.  STOP
// is entered on anything else: a byte that needs a replacement or is not
// allowed, a malformed sequence, and the lead byte EF (whose sequences hold
// U+FFFE and U+FFFF), all of which the caller looks at one by one.
enum : unsigned {
    U_ACCEPT = 0,
    U_STOP = 6,
    U_CONT1 = 12, // one continuation byte to come
    U_CONT2 = 18, // two
    U_E0 = 24,    // two, the first A0..BF
    U_ED = 30,    // two, the first 80..9F
    U_CONT3 = 36, // three
    U_F0 = 42,    // three, the first 90..BF
    U_F4 = 48     // three, the first 80..8F
};

struct Utf8Rows {
    uint64_t row[256];
};

constexpr Utf8Rows makeTextRows() {
    Utf8Rows t{};
    const unsigned states[] = {U_ACCEPT, U_STOP, U_CONT1, U_CONT2, U_E0, U_ED, U_CONT3, U_F0, U_F4};
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t r = 0;
        for (unsigned st : states) r |= uint64_t(U_STOP) << st;
        auto set = [&r](unsigned from, unsigned to) {
            r = (r & ~(uint64_t(63) << from)) | (uint64_t(to) << from);
        };
        if (b < 0x80) {
            if ((b >= 0x20 || b == '\t' || b == '\n') && b != '&' && b != '<' && b != '>')
                set(U_ACCEPT, U_ACCEPT);
        } else if (b < 0xC0) {
            set(U_CONT1, U_ACCEPT);
            set(U_CONT2, U_CONT1);
            set(U_CONT3, U_CONT2);
            if (b >= 0xA0) set(U_E0, U_CONT1);
            if (b < 0xA0) set(U_ED, U_CONT1);
            if (b >= 0x90) set(U_F0, U_CONT2);
            if (b < 0x90) set(U_F4, U_CONT2);
        } else if (b >= 0xC2 && b < 0xE0) {
            set(U_ACCEPT, U_CONT1);
        } else if (b == 0xE0) {
            set(U_ACCEPT, U_E0);
        } else if (b == 0xED) {
            set(U_ACCEPT, U_ED);
        } else if (b > 0xE0 && b < 0xEF) {
            set(U_ACCEPT, U_CONT2);
        } else if (b == 0xF0) {
            set(U_ACCEPT, U_F0);
        } else if (b > 0xF0 && b < 0xF4) {
            set(U_ACCEPT, U_CONT3);
        } else if (b == 0xF4) {
            set(U_ACCEPT, U_F4);
        }
        t.row[b] = r;
    }
    return t;
}

constexpr Utf8Rows kTextRows = makeTextRows();

// Passes the characters from p that character data writes unchanged; returns
// the start of the first character it cannot pass (end when there is none).
inline constUtf8 skipTextChars(constUtf8 p, constUtf8 end) {
    uint64_t state = U_ACCEPT, before = U_ACCEPT;
    while (p < end) {
        before = state;
        state = (kTextRows.row[*p++] >> state) & 63;
        if (state == U_STOP) break;
    }
    if (state == U_ACCEPT) return p;
    // Back to the first byte of the character that did not pass: the byte
    // that stopped the automaton, or the lead byte of the sequence it cut.
    if (state == U_STOP) {
        --p;
        if (before == U_ACCEPT) return p;
    }
    do --p;
    while ((*p & 0xC0) == 0x80);
    return p;
}

// Skips the bytes from p that `table` classes as plain (0), stopping at end
// or at the first byte that is not.  The text begins at `from`, so a tail
// shorter than a word is tested with the word that ends at end.
template <typename Look>
inline constUtf8 skipPlain(constUtf8 p, constUtf8 end, constUtf8 from, const unsigned char *table,
                           Look look) {
    for (;;) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The lowest flagged byte of a word is exact (a false flag can only
        // stand above a true one), so the scan jumps straight to it.
        while (end - p >= 8) {
            uint64_t m = look(load8(p));
            if (!m) {
                p += 8;
                continue;
            }
            p += __builtin_ctzll(m) >> 3;
            if (table[*p]) return p;
            ++p;
        }
#else
        while (end - p >= 8 && !look(load8(p))) p += 8;
#endif
        if (end - p < 8 && end - from >= 8 && !look(load8(end - 8))) return end;
        constUtf8 stop = end - p >= 8 ? p + 8 : end;
        while (p < stop && table[*p] == 0) ++p;
        if (p < stop || p == end) return p;
    }
}

cxwStatus checkNCName(cxwWriter w, constUtf8 name) {
    if (!name || !*name) return CXW_BAD_NAME;
    constUtf8 p = name;
    int c = cxwNextUnicodeChar(&p);
    if (c < 0 || !(isLetter(w, c) || c == '_')) return CXW_BAD_NAME;
    while (*p) {
        c = cxwNextUnicodeChar(&p);
        if (c < 0) return CXW_BAD_UTF8;
        if (!isNameChar(w, c)) return CXW_BAD_NAME;
    }
    return CXW_SUCCESS;
}

// ---- Output ----------------------------------------------------------------

inline cxwStatus sendBytes(cxwWriter w, const void *s, size_t n) {
#if defined(__GLIBC__)
    // Bytes that fit go straight into the stream's own buffer, as
    // putc_unlocked puts them there one at a time; line-buffered and
    // unbuffered streams never show room there, so they take the fwrite path.
    FILE *f = w->file;
    // Only a byte-oriented stream (_mode < 0) takes bytes this way, as fwrite
    // would; a wide-oriented one is refused by fwrite below.
    if (f->_mode < 0 && f->_IO_write_ptr < f->_IO_write_end &&
        size_t(f->_IO_write_end - f->_IO_write_ptr) >= n) {
        copyBytes(f->_IO_write_ptr, s, n);
        f->_IO_write_ptr += n;
        return CXW_SUCCESS;
    }
#endif
    if (n && CXW_FWRITE(s, 1, n, w->file) != n) return CXW_IO_ERROR;
    return CXW_SUCCESS;
}

inline cxwStatus sendx(cxwWriter w, constUtf8 s) {
    if (w->sender) return w->sender->send(w->userData, s);
    return sendBytes(w, s, ulen(s));
}

// Markup of known length: one write, without measuring it again.
inline cxwStatus sendxn(cxwWriter w, const char *s, size_t n) {
    if (w->sender) return w->sender->send(w->userData, U(s));
    return sendBytes(w, s, n);
}

inline cxwStatus sendxBounded(cxwWriter w, constUtf8 start, constUtf8 end) {
    if (w->sender) return w->sender->sendBounded(w->userData, start, end);
    return sendBytes(w, start, size_t(end - start));
}

#define CXW_TRY(expr)                                                                              \
    do {                                                                                           \
        cxwStatus s_ = (expr);                                                                     \
        if (s_ != CXW_SUCCESS) return s_;                                                          \
    } while (0)

// Holds the stream's lock for the duration of one public call, so that the
// fragments of the call are written with unlocked writes.
struct StreamLock {
    FILE *f;
    explicit StreamLock(cxwWriter w, bool writes = true)
        : f(writes && w->sequence != SEQUENCE_NO_DOC && !w->sender ? w->file : nullptr) {
        if (f) CXW_LOCK(f);
    }
    ~StreamLock() {
        if (f) CXW_UNLOCK(f);
    }
    StreamLock(const StreamLock &) = delete;
    StreamLock &operator=(const StreamLock &) = delete;
};

// ---- Declarations ----------------------------------------------------------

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

inline cxwAttribute setStatus(cxwWriter w, cxwStatus *statusP, cxwStatus s) {
    w->status = s;
    if (statusP) *statusP = s;
    return nullptr;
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
                               utf8 *newlyStored = nullptr) {
    bool isNew;
    utf8 stored = storePrefix(w, prefix, force, &isNew);
    if (!stored) return nullptr;
    cxwStatus st;
    cxwAttribute decl = declareAttribute(w, nullptr, stored, ns->name, &st);
    if (!decl && isNew) unstorePrefix(w, stored);
    if (decl && isNew && newlyStored) *newlyStored = stored;
    return decl;
}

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

// ---- Namespace scope -------------------------------------------------------

inline void *stackAt(cxwWriter w, int i) { return w->stack.pointers[i]; }

// The declaration through which names in ns are written at this point of
// the document: the innermost declaration of ns whose prefix no inner
// declaration has re-bound; for attributes (prefixed) the innermost such
// declaration with a prefix.  Null when there is none.
cxwAttribute effectiveDecl(cxwWriter w, cxwNamespace ns, bool prefixed = false) {
    if (ns->declCount <= 0) return nullptr;
    if (!ns->baroque && !(prefixed && ns->declaration == w->xmlnsEquals)) return ns->declaration;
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

inline utf8 prefixOf(cxwAttribute decl) { return decl->name + 6; }

// Collects value into c with the escapes of attribute values.
const unsigned char kAttrClass[256] = {
    // 0: plain, 1: escaped, 2: not an XML character, 3: multi-byte lead, 4: NUL
    4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

const char *attrReplacement(unsigned char c, int *n) {
    switch (c) {
    case '\t': *n = 5; return "&#x9;";
    case '\n': *n = 5; return "&#xA;";
    case '\r': *n = 5; return "&#xD;";
    case '"': *n = 6; return "&quot;";
    case '&': *n = 5; return "&amp;";
    default: *n = 4; return "&lt;";
    }
}

cxwStatus collectValue(cxwWriter w, collector *c, constUtf8 value) {
    startCollect(c);
    constUtf8 p = value;
    // Short plain values, the common case, are measured and checked in one
    // pass; longer ones are measured first and then scanned a word at a time.
    for (int i = 0; i < 16 && kAttrClass[*p] == 0; ++i) ++p;
    if (!*p && p - value < c->space) {
        copyBytes(c->buf, value, size_t(p - value) + 1);
        c->used = int(p - value);
        return CXW_SUCCESS;
    }
    constUtf8 end = *p ? p + ulen(p) : p;
    constUtf8 run = value;
    for (;;) {
        p = skipPlain(p, end, value, kAttrClass, attrWordNeedsLook);
        if (p >= end) break;
        unsigned char cls = kAttrClass[*p];
        if (cls == 3) {
            int len = xmlSequenceLength(p, end);
            if (len) {
                p += len;
                continue;
            }
            constUtf8 next;
            int ch = decodeAt(p, end, &next);
            if (ch < 0) return CXW_BAD_UTF8;
            if (!isXMLChar(w, ch)) return CXW_NON_XML_CHARACTER;
            p = next;
            continue;
        }
        if (cls == 2) return CXW_NON_XML_CHARACTER;
        if (p > run) CXW_TRY(collectBytes(w, c, run, int(p - run)));
        int n;
        const char *rep = attrReplacement(*p, &n);
        CXW_TRY(collectBytes(w, c, rep, n));
        run = ++p;
    }
    if (p > run) CXW_TRY(collectBytes(w, c, run, int(p - run)));
    endCollect(c);
    return CXW_SUCCESS;
}

inline void swapCollectors(collector *a, collector *b) {
    collector t = *a;
    *a = *b;
    *b = t;
}

// Gives a a value on the start tag being built.  The attributes given values
// are also kept on a list in canonical order, so that writing and clearing a
// start tag walks only them, not every declared attribute.
void markProvided(cxwWriter w, cxwAttribute a) {
    a->provided = 1;
    if (a->listed) return;
    a->listed = 1;
    cxwAttribute *link = &w->given;
    while (*link && (*link)->rank < a->rank) link = &(*link)->nextGiven;
    a->nextGiven = *link;
    *link = a;
}

// Puts the declaration of ns through decl on the start tag being built: the
// pair on the stack, the namespace name as the value of decl.  Nothing changes
// when it fails.
cxwStatus pushDeclaration(cxwNamespace ns, cxwAttribute decl) {
    cxwWriter w = ns->writer;
    if (!ensureRoom(&w->stack, 2)) return CXW_ALLOC_FAILED;
    // The declaration attribute carries no value on this tag yet, so its own
    // buffer may take the new one.
    cxwStatus st = collectValue(w, &decl->value, ns->name);
    if (st != CXW_SUCCESS) return st;
    // Namespaces whose declaration this one re-binds can no longer trust
    // their count alone.
    for (int i = 0; i < w->namespaces.count; ++i) {
        cxwNamespace m = static_cast<cxwNamespace>(w->namespaces.pointers[i]);
        if (m != ns && m->declCount > 0 && m->declaration == decl) m->baroque = 1;
    }
    w->stack.pointers[w->stack.count++] = ns;
    w->stack.pointers[w->stack.count++] = decl;
    ns->declCount++;
    ns->declaration = decl;
    markProvided(w, decl);
    return CXW_SUCCESS;
}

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
    markProvided(w, w->xmlnsEquals);
    return CXW_SUCCESS;
}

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

cxwStatus addAttribute(cxwAttribute a, constUtf8 valuestr) {
    cxwWriter w = a->writer;
    collector *scratch = &w->arec.value;
    cxwStatus st = collectValue(w, scratch, valuestr);
    if (st != CXW_SUCCESS) return fail(w, st);
    if (a->ns && !attributeDecl(w, a->ns)) return w->status;
    swapCollectors(scratch, &a->value);
    if (a->provided) return fail(w, CXW_DUPLICATE_ATTRIBUTE);
    markProvided(w, a);
    return CXW_SUCCESS;
}

cxwStatus writeQName(cxwWriter w, cxwAttribute decl, constUtf8 local, int localLen) {
    if (decl && decl != w->xmlnsEquals) {
        CXW_TRY(sendxn(w, reinterpret_cast<const char *>(prefixOf(decl)),
                       size_t(decl->nameLen - 6)));
        CXW_TRY(sendxn(w, ":", 1));
    }
    return sendxn(w, reinterpret_cast<const char *>(local), size_t(localLen));
}

// Writes the pending start tag.  Everything that can fail for another reason
// than output is settled before the first byte is written.
cxwStatus writeStartTag(cxwWriter w) {
    cxwElement e = w->nowStarting;
    cxwAttribute edecl = nullptr;
    if (e->ns) {
        cxwStatus st = addNamespace(e->ns, nullptr, true);
        // The prefix it needs is bound to another namespace on this tag.
        if (!effectiveDecl(w, e->ns) && st != CXW_ALLOC_FAILED) st = bindFresh(e->ns);
        edecl = effectiveDecl(w, e->ns);
        if (!edecl) return fail(w, st != CXW_SUCCESS ? st : CXW_INTERNAL_ERROR);
    } else {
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
    w->status = CXW_SUCCESS;
    cxwStatus st;
    if (!edecl || edecl == w->xmlnsEquals)
        st = sendxn(w, reinterpret_cast<const char *>(e->tags), size_t(e->typeLen) + 1);
    else if ((st = sendxn(w, "<", 1)) == CXW_SUCCESS)
        st = writeQName(w, edecl, e->type, e->typeLen);
    if (st != CXW_SUCCESS) return fail(w, st);
    bool quoted = false;
    for (cxwAttribute a = w->given; a; a = a->nextGiven) {
        if (!a->provided) continue;
        cxwAttribute adecl = a->ns ? effectiveDecl(w, a->ns, true) : nullptr;
        if (!adecl || adecl == w->xmlnsEquals)
            st = sendxn(w, reinterpret_cast<const char *>(a->lead), size_t(a->nameLen) + 3);
        else if ((st = sendxn(w, " ", 1)) == CXW_SUCCESS &&
                 (st = writeQName(w, adecl, a->name, a->nameLen)) == CXW_SUCCESS)
            st = sendxn(w, "=\"", 2);
        if (st != CXW_SUCCESS ||
            (st = sendxn(w, reinterpret_cast<const char *>(a->value.buf), size_t(a->value.used))) !=
                CXW_SUCCESS)
            return fail(w, st);
        // The last value's quotation mark goes out with the tag's end.
        if (a->nextGiven && (st = sendxn(w, "\"", 1)) != CXW_SUCCESS) return fail(w, st);
        quoted = !a->nextGiven;
    }
    if ((st = quoted ? sendxn(w, "\">", 2) : sendxn(w, ">", 1)) != CXW_SUCCESS) return fail(w, st);
    return CXW_SUCCESS;
}

// Writes a pending start tag, if any, and moves to CONTENT.
inline cxwStatus finishStartTag(cxwWriter w) {
    if (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) {
        CXW_TRY(writeStartTag(w));
        w->sequence = SEQUENCE_CONTENT;
    }
    return CXW_SUCCESS;
}

// ---- Character data --------------------------------------------------------

// 0: plain, 1: replaced, 2: not an XML character, 3: multi-byte lead, 4: NUL
const unsigned char kTextClass[256] = {
    4, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

const char *textReplacement(unsigned char c, size_t *n) {
    switch (c) {
    case '&': *n = 5; return "&amp;";
    case '<': *n = 4; return "&lt;";
    case '>': *n = 4; return "&gt;";
    default: *n = 5; return "&#xD;";
    }
}

// Writes character data from start up to end (text that ends with a NUL is
// measured first).  Runs of plain characters go out unchanged, straight from
// the caller's memory; a refused character ends the call with the runs before
// the last replacement written and nothing after it.
cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end) {
    constUtf8 p = start;
    constUtf8 breaker = start;
    for (;;) {
        p = skipPlain(p, end, start, kTextClass, textWordNeedsLook);
        if (p >= end) break;
        unsigned char cls = kTextClass[*p];
        if (cls == 4) return fail(w, CXW_BAD_UTF8);
        if (cls == 3) {
            constUtf8 q = skipTextChars(p, end);
            if (q > p) {
                p = q;
                continue;
            }
            constUtf8 next;
            int ch = decodeAt(p, end, &next);
            if (ch < 0) return fail(w, CXW_BAD_UTF8);
            if (!isXMLChar(w, ch)) return fail(w, CXW_NON_XML_CHARACTER);
            p = next;
            continue;
        }
        if (cls == 2) return fail(w, CXW_NON_XML_CHARACTER);
        size_t n;
        const char *rep = textReplacement(*p, &n);
        cxwStatus st = sendxBounded(w, breaker, p);
        if (st == CXW_SUCCESS) st = sendxn(w, rep, n);
        if (st != CXW_SUCCESS) return fail(w, st);
        breaker = ++p;
    }
    return report(w, sendxBounded(w, breaker, p));
}

// Sequence rule of the text calls: a pending start tag is written first.
inline cxwStatus enterContent(cxwWriter w) {
    if (w->sequence == SEQUENCE_CONTENT) return CXW_SUCCESS;
    if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES)
        return fail(w, CXW_SEQUENCE_ERROR);
    return finishStartTag(w);
}

bool hasCR(constUtf8 s) { return strchr(reinterpret_cast<const char *>(s), '\r') != nullptr; }

// Writes a comment or PI, its markup made by `body`, after a pending start
// tag, with the line feed that puts it on a line of its own outside the root
// element: before it after the root, after it before the root.
template <typename Body> cxwStatus writeMarkup(cxwWriter w, Body body) {
    StreamLock lock(w);
    CXW_TRY(finishStartTag(w));
    writerSequence seq = w->sequence;
    cxwStatus st;
    if ((seq == SEQUENCE_POST_DOC && (st = sendxn(w, "\n", 1)) != CXW_SUCCESS) ||
        (st = body()) != CXW_SUCCESS ||
        (seq == SEQUENCE_PRE_DOC && (st = sendxn(w, "\n", 1)) != CXW_SUCCESS))
        return fail(w, st);
    return CXW_SUCCESS;
}

} // namespace

// ============================================================================
// Public calls
// ============================================================================

extern "C" {

CXW_API const char *cxwGetVersion(void) { return "beta5"; }

static void releaseAll(cxwWriter w) {
    for (int i = 0; i < w->namespaces.count; ++i) {
        cxwNamespace ns = static_cast<cxwNamespace>(w->namespaces.pointers[i]);
        deallocate(w, ns->name);
        deallocate(w, ns);
    }
    for (int i = 0; i < w->elements.count; ++i) {
        cxwElement e = static_cast<cxwElement>(w->elements.pointers[i]);
        deallocate(w, e->tags);
        deallocate(w, e);
    }
    for (int i = 0; i < w->attributes.count; ++i) {
        cxwAttribute a = static_cast<cxwAttribute>(w->attributes.pointers[i]);
        deallocate(w, a->lead);
        deallocate(w, a->value.buf);
        deallocate(w, a);
    }
    for (int i = 0; i < w->prefixes.count; ++i) deallocate(w, w->prefixes.pointers[i]);
    deallocate(w, w->namespaces.pointers);
    deallocate(w, w->elements.pointers);
    deallocate(w, w->attributes.pointers);
    deallocate(w, w->prefixes.pointers);
    deallocate(w, w->stack.pointers);
    deallocate(w, w->arec.value.buf);
    deallocate(w, w->empty);
    deallocate(w, w);
}

CXW_API cxwWriter cxwNew(cxwAllocFn alloc, cxwDeallocFn dealloc, void *userData) {
    cxwWriter w = static_cast<cxwWriter>(alloc ? alloc(userData, int(sizeof(cxwWriter_rec)))
                                               : malloc(sizeof(cxwWriter_rec)));
    if (!w) return nullptr;
    // Everything but the character table starts out zero, so that a failure
    // below releases exactly the blocks obtained so far.
    memset(w, 0, offsetof(cxwWriter_rec, xmlChars));
    memset(&w->userData, 0, sizeof(cxwWriter_rec) - offsetof(cxwWriter_rec, userData));
    w->dealloc = dealloc;
    w->status = CXW_SUCCESS;
    w->alloc = alloc;
    w->userData = userData;
    w->sequence = SEQUENCE_NO_DOC;
    plist *lists[] = {&w->namespaces, &w->elements, &w->attributes, &w->prefixes, &w->stack};
    for (plist *pl : lists) pl->writer = w;
    cxwStatus st = CXW_SUCCESS;
    for (plist *pl : lists) {
        if ((st = initPlist(w, pl)) != CXW_SUCCESS) break;
    }
    if (st == CXW_SUCCESS) st = w->status = initCollector(w, &w->arec.value);
    if (st == CXW_SUCCESS) {
        w->empty = copy(w, U(""));
        if (!w->empty) st = w->status = CXW_ALLOC_FAILED;
    }
    if (st == CXW_SUCCESS) {
        w->xmlnsEquals = declareAttribute(w, nullptr, U("xmlns"), nullptr, &w->status);
        if (!w->xmlnsEquals || w->status != CXW_SUCCESS) st = CXW_ALLOC_FAILED;
    }
    if (st == CXW_SUCCESS) {
        w->defaultNsDeclared = 0;
        w->nextPrefix = 1;
        cxw_internal::fillCharProps(w->xmlChars);
        for (int i = 0; i < 19; ++i) w->etext[i] = kMessages[i];
        w->xmlNs = cxwDeclareNamespace(w, U(kXmlNamespace), U("xml"), &w->status);
        if (!w->xmlNs) st = CXW_ALLOC_FAILED;
    }
    if (st != CXW_SUCCESS) {
        releaseAll(w);
        return nullptr;
    }
    w->xmlNs->declCount = 1;
    w->xmlNs->declaration = w->xmlNs->defaultDecl;
    w->status = CXW_SUCCESS;
    return w;
}

CXW_API void cxwDispose(cxwWriter w) {
    if (w) releaseAll(w);
}

CXW_API void cxwSetUserData(cxwWriter w, void *userData) {
    if (w) w->userData = userData;
}
CXW_API void *cxwGetUserData(cxwWriter w) { return w ? w->userData : nullptr; }
CXW_API void cxwSetAlloc(cxwWriter w, cxwAllocFn alloc) {
    if (w) w->alloc = alloc;
}
CXW_API cxwAllocFn cxwGetAlloc(cxwWriter w) { return w ? w->alloc : nullptr; }
CXW_API void cxwSetDealloc(cxwWriter w, cxwDeallocFn dealloc) {
    if (w) w->dealloc = dealloc;
}
CXW_API cxwDeallocFn cxwGetDealloc(cxwWriter w) { return w ? w->dealloc : nullptr; }

CXW_API const char *cxwGetErrorMessage(cxwWriter w, cxwStatus status) {
    unsigned code = unsigned(status);
    if (!w || code > 18u || !w->etext[code]) return code <= 18u ? kMessages[code] : kUnknownStatus;
    return w->etext[code];
}

CXW_API const char *cxwLastErrorMessage(cxwWriter w) {
    return w ? cxwGetErrorMessage(w, w->status) : kUnknownStatus;
}

// ---- Characters ------------------------------------------------------------

CXW_API int cxwNextUnicodeChar(constUtf8 *sp) {
    if (!sp || !*sp) return -1;
    constUtf8 next;
    int c = decodeAt(*sp, nullptr, &next);
    *sp = next;
    return c;
}

CXW_API cxwStatus cxwCheckText(cxwWriter w, constUtf8 s) {
    if (!w || !s) return CXW_BAD_UTF8;
    while (*s) {
        if (*s < 0x80) {
            if (!w->xmlChars[*s]) return CXW_NON_XML_CHARACTER;
            ++s;
            continue;
        }
        int c = cxwNextUnicodeChar(&s);
        if (c < 0) return CXW_BAD_UTF8;
        if (!isXMLChar(w, c)) return CXW_NON_XML_CHARACTER;
    }
    return CXW_SUCCESS;
}

CXW_API int cxwScrubText(cxwWriter w, constUtf8 in, utf8 out) {
    if (!w || !in || !out) return 0;
    int defects = 0;
    while (*in) {
        constUtf8 start = in;
        int c = cxwNextUnicodeChar(&in);
        if (c >= 0 && isXMLChar(w, c)) {
            while (start < in) *out++ = *start++;
        } else {
            ++defects;
        }
    }
    *out = 0;
    return defects;
}

CXW_API int cxwCharClass(cxwWriter w, int c) {
    if (!w) return 0;
    int r = 0;
    if (isXMLChar(w, c)) r |= CXW_PROP_XMLCHAR;
    if (isNameChar(w, c)) r |= CXW_PROP_NAMECHAR;
    if (isLetter(w, c)) r |= CXW_PROP_LETTER;
    return r;
}

// ---- Declarations ----------------------------------------------------------

CXW_API cxwNamespace cxwDeclareNamespace(cxwWriter w, constUtf8 uri, constUtf8 defaultPref,
                                         cxwStatus *statusP) {
    if (!w) {
        if (statusP) *statusP = CXW_BAD_NAMESPACE_NAME;
        return nullptr;
    }
    if (!uri || !*uri) return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
    // A namespace declared before without a new preference is a lookup only.
    if (!defaultPref) {
        cxwNamespace known = findNamespace(&w->namespaces, uri);
        if (known) return setStatus(w, statusP, CXW_SUCCESS), known;
    }
    cxwStatus st = cxwCheckText(w, uri);
    if (st != CXW_SUCCESS) return (cxwNamespace)setStatus(w, statusP, st);
    if (defaultPref && *defaultPref) {
        st = checkNCName(w, defaultPref);
        if (st != CXW_SUCCESS) return (cxwNamespace)setStatus(w, statusP, st);
        // "xmlns" is never a prefix.
        if (ueq(defaultPref, "xmlns")) return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAME);
    }
    // The namespace of "xmlns" is never declared, and that of "xml" only
    // ever has the prefix "xml".
    if (ueq(uri, kXmlnsNamespace)) return (cxwNamespace)setStatus(w, statusP, CXW_BAD_NAMESPACE_NAME);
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
    // A name declared before was checked then: a repeated declaration (the
    // common case in code that declares its names where it uses them) is a
    // lookup only.
    cxwElement e = type ? findElement(&w->elements, ns, type) : nullptr;
    if (e) return setStatus(w, statusP, CXW_SUCCESS), e;
    cxwStatus st = checkNCName(w, type);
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
    // As for elements, a repeated declaration is a lookup only.
    if (name && !(ns && ns->defaultDecl == w->xmlnsEquals)) {
        int at;
        if (cxwAttribute known = findAttribute(w, ns, name, &at)) {
            setStatus(w, statusP, CXW_SUCCESS);
            return known;
        }
    }
    cxwStatus st = checkNCName(w, name);
    if (st != CXW_SUCCESS) return setStatus(w, statusP, st);
    return declareAttribute(w, ns, name, nullptr, statusP);
}

CXW_API utf8 cxwGetNamespacePrefix(cxwNamespace ns) {
    if (!ns || !ns->declaration) return nullptr;
    if (ns->declaration == ns->writer->xmlnsEquals) return ns->writer->empty;
    return prefixOf(ns->declaration);
}

// ---- Documents -------------------------------------------------------------

CXW_API cxwStatus cxwStartDocFile(cxwWriter w, FILE *file) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!file) return fail(w, CXW_IO_ERROR);
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = file;
    w->sender = nullptr;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwStartDocSender(cxwWriter w, cxwSender *sender) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!sender || !sender->send || !sender->sendBounded || !sender->flush)
        return fail(w, CXW_IO_ERROR);
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = nullptr;
    w->sender = sender;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwEndDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_POST_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (w->sender) {
        cxwStatus st = w->sender->flush(w->userData);
        w->status = st;
        if (st != CXW_SUCCESS) return st;
    } else if (fflush(w->file) == EOF) {
        return fail(w, CXW_IO_ERROR);
    }
    w->sequence = SEQUENCE_NO_DOC;
    w->file = nullptr;
    w->sender = nullptr;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwStartElement(cxwElement e) {
    if (!e) return CXW_BAD_NAME;
    cxwWriter w = e->writer;
    if (w->sequence == SEQUENCE_NO_DOC || w->sequence == SEQUENCE_POST_DOC)
        return fail(w, CXW_SEQUENCE_ERROR);
    // Only a pending start tag of the parent is written here.
    bool pending = w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES;
    StreamLock lock(w, pending);
    // Room for the new element, and for every declaration that writing the
    // parent's start tag may add, is made first: a call that fails for lack
    // of memory then changes nothing at all.
    int room = 2;
    if (pending) {
        room += 2;
        for (cxwAttribute a = w->given; a; a = a->nextGiven)
            if (a->provided && a->ns) room += 2;
    }
    if (!ensureRoom(&w->stack, room)) return fail(w, CXW_ALLOC_FAILED);
    CXW_TRY(finishStartTag(w));
    if (!ensureRoom(&w->stack, 2)) return fail(w, CXW_ALLOC_FAILED);
    for (cxwAttribute a = w->given; a; a = a->nextGiven) a->provided = a->listed = 0;
    w->given = nullptr;
    w->tagBase = w->stack.count;
    w->stack.pointers[w->stack.count++] = e;
    w->stack.pointers[w->stack.count++] = nullptr;
    w->nowStarting = e;
    w->sequence = SEQUENCE_START_TAG;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwAddNamespace(cxwNamespace ns, constUtf8 prefix) {
    if (!ns) return CXW_BAD_NAMESPACE_NAME;
    cxwWriter w = ns->writer;
    if (w->sequence != SEQUENCE_START_TAG) return fail(w, CXW_SEQUENCE_ERROR);
    if (prefix && *prefix) {
        cxwStatus st = checkNCName(w, prefix);
        if (st != CXW_SUCCESS) return fail(w, st);
        if (ueq(prefix, "xmlns")) return fail(w, CXW_BAD_NAME);
        if (ns != w->xmlNs && ueq(prefix, "xml")) return fail(w, CXW_DUPLICATE_PREFIX);
    }
    if (ns == w->xmlNs && prefix && !ueq(prefix, "xml")) return fail(w, CXW_BAD_NAMESPACE_NAME);
    return addNamespace(ns, prefix, false);
}

CXW_API cxwStatus cxwUnsetDefaultNamespace(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_START_TAG) return fail(w, CXW_SEQUENCE_ERROR);
    // An element that is itself written in the default namespace keeps it;
    // its children in no namespace undo it on their own start tags.
    cxwNamespace ns = w->nowStarting->ns;
    if (ns && ns->defaultDecl == w->xmlnsEquals) return CXW_SUCCESS;
    return unsetDefaultNamespace(w);
}

CXW_API cxwStatus cxwAddAttribute(cxwAttribute a, constUtf8 valuestr) {
    if (!a) return CXW_BAD_NAME;
    cxwWriter w = a->writer;
    if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES)
        return fail(w, CXW_SEQUENCE_ERROR);
    // Any value, even a refused one, ends the namespace declarations of the
    // tag; only a call that fails for lack of memory leaves the state alone.
    writerSequence before = w->sequence;
    w->sequence = SEQUENCE_ATTRIBUTES;
    if (!valuestr) return fail(w, CXW_MISSING_VALUE);
    // Namespace declarations are made by the writer, never as attributes.
    if (a->atype == ATTR_NSDECL) return fail(w, CXW_BAD_NAME);
    cxwStatus st = addAttribute(a, valuestr);
    if (st == CXW_ALLOC_FAILED) w->sequence = before;
    return st;
}

CXW_API cxwStatus cxwEndElement(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES &&
        w->sequence != SEQUENCE_CONTENT)
        return fail(w, CXW_SEQUENCE_ERROR);
    StreamLock lock(w);
    CXW_TRY(finishStartTag(w));
    int i = w->stack.count - 2;
    while (i >= 0 && stackAt(w, i + 1)) i -= 2;
    if (i < 0) return fail(w, CXW_NO_START_TAG);
    cxwElement e = static_cast<cxwElement>(stackAt(w, i));
    cxwAttribute decl = e->ns ? effectiveDecl(w, e->ns) : nullptr;
    cxwStatus st;
    if (!decl || decl == w->xmlnsEquals) {
        st = sendxn(w, reinterpret_cast<const char *>(e->tags) + e->typeLen + 2,
                    size_t(e->typeLen) + 3);
        if (st != CXW_SUCCESS) return fail(w, st);
    } else if ((st = sendxn(w, "</", 2)) != CXW_SUCCESS ||
               (st = writeQName(w, decl, e->type, e->typeLen)) != CXW_SUCCESS ||
               (st = sendxn(w, ">", 1)) != CXW_SUCCESS) {
        return fail(w, st);
    }
    for (int j = w->stack.count - 2; j > i; j -= 2) {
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
    w->stack.count = i;
    w->sequence = i == 0 ? SEQUENCE_POST_DOC : SEQUENCE_CONTENT;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwAddText(cxwWriter w, constUtf8 start) {
    if (!w) return CXW_SEQUENCE_ERROR;
    StreamLock lock(w);
    CXW_TRY(enterContent(w));
    if (!start) return fail(w, CXW_BAD_UTF8);
    // Short plain texts, the common case between elements, are measured and
    // checked in one pass and written as one run.
    constUtf8 p = start;
    for (int i = 0; i < 16 && kTextClass[*p] == 0; ++i) ++p;
    if (!*p) return report(w, sendxBounded(w, start, p));
    return writeText(w, start, p + ulen(p));
}

CXW_API cxwStatus cxwAddBoundedText(cxwWriter w, constUtf8 start, constUtf8 end) {
    if (!w) return CXW_SEQUENCE_ERROR;
    StreamLock lock(w);
    CXW_TRY(enterContent(w));
    if (!start || !end || end < start) return fail(w, CXW_BAD_UTF8);
    return writeText(w, start, end);
}

CXW_API cxwStatus cxwAddCountedText(cxwWriter w, constUtf8 start, int byteCount) {
    if (!w) return CXW_SEQUENCE_ERROR;
    StreamLock lock(w);
    CXW_TRY(enterContent(w));
    if (!start || byteCount < 0) return fail(w, CXW_BAD_UTF8);
    return writeText(w, start, start + byteCount);
}

CXW_API cxwStatus cxwAddCharacter(cxwWriter w, int c) {
    if (!w) return CXW_SEQUENCE_ERROR;
    StreamLock lock(w);
    CXW_TRY(enterContent(w));
    if (!isXMLChar(w, c)) return fail(w, CXW_NON_XML_CHARACTER);
    unsigned char cUTF8[10];
    int n;
    if (c < 0x80) {
        cUTF8[0] = (unsigned char)c;
        n = 1;
    } else if (c < 0x800) {
        cUTF8[0] = (unsigned char)(0xC0 | (c >> 6));
        cUTF8[1] = (unsigned char)(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        cUTF8[0] = (unsigned char)(0xE0 | (c >> 12));
        cUTF8[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        cUTF8[2] = (unsigned char)(0x80 | (c & 0x3F));
        n = 3;
    } else {
        cUTF8[0] = (unsigned char)(0xF0 | (c >> 18));
        cUTF8[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        cUTF8[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        cUTF8[3] = (unsigned char)(0x80 | (c & 0x3F));
        n = 4;
    }
    cUTF8[n] = 0;
    return writeText(w, cUTF8, cUTF8 + n);
}

CXW_API cxwStatus cxwComment(cxwWriter w, constUtf8 text) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence == SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!text) return fail(w, CXW_BAD_UTF8);
    cxwStatus st = cxwCheckText(w, text);
    if (st != CXW_SUCCESS) return fail(w, st);
    size_t n = ulen(text);
    if (n && text[0] == '-') return fail(w, CXW_MALFORMED_COMMENT);
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '-' && (i + 1 == n || text[i + 1] == '-')) return fail(w, CXW_MALFORMED_COMMENT);
    // A carriage return would come back from a parser as a line feed.
    if (hasCR(text)) return fail(w, CXW_MALFORMED_COMMENT);
    return writeMarkup(w, [w, text] {
        cxwStatus s;
        if ((s = sendxn(w, "<!--", 4)) != CXW_SUCCESS || (s = sendx(w, text)) != CXW_SUCCESS)
            return s;
        return sendxn(w, "-->", 3);
    });
}

CXW_API cxwStatus cxwPI(cxwWriter w, constUtf8 target, constUtf8 text) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence == SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!target) return fail(w, CXW_BAD_NAME);
    cxwStatus st = cxwCheckText(w, target);
    if (st != CXW_SUCCESS) return fail(w, st);
    st = checkNCName(w, target);
    if (st != CXW_SUCCESS) return fail(w, st);
    if (ulen(target) == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
        return fail(w, CXW_XML_PI_TARGET);
    if (!text) return fail(w, CXW_BAD_UTF8);
    st = cxwCheckText(w, text);
    if (st != CXW_SUCCESS) return fail(w, st);
    if (strstr(reinterpret_cast<const char *>(text), "?>")) return fail(w, CXW_MALFORMED_PI);
    // Leading white space and carriage returns would not survive a parser.
    if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || hasCR(text))
        return fail(w, CXW_MALFORMED_PI);
    return writeMarkup(w, [w, target, text] {
        cxwStatus s;
        if ((s = sendxn(w, "<?", 2)) != CXW_SUCCESS || (s = sendx(w, target)) != CXW_SUCCESS ||
            (*text && ((s = sendxn(w, " ", 1)) != CXW_SUCCESS || (s = sendx(w, text)) != CXW_SUCCESS)))
            return s;
        return sendxn(w, "?>", 2);
    });
}

CXW_API cxwStatus cxwStartElementLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 type) {
    if (!w) return CXW_SEQUENCE_ERROR;
    cxwStatus st;
    cxwNamespace ns = nullptr;
    if (xmlns) {
        ns = cxwDeclareNamespace(w, xmlns, nullptr, &st);
        if (!ns) return st;
    }
    cxwElement e = cxwDeclareElement(w, ns, type, &st);
    if (!e) return st;
    return cxwStartElement(e);
}

CXW_API cxwStatus cxwAddAttributeLiteral(cxwWriter w, constUtf8 xmlns, constUtf8 name,
                                         constUtf8 value) {
    if (!w) return CXW_SEQUENCE_ERROR;
    cxwStatus st;
    cxwNamespace ns = nullptr;
    if (xmlns) {
        ns = cxwDeclareNamespace(w, xmlns, nullptr, &st);
        if (!ns) return st;
    }
    cxwAttribute a = cxwDeclareAttribute(w, ns, name, &st);
    if (!a) return st;
    return cxwAddAttribute(a, value);
}

} // extern "C"
