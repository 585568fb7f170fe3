// Internal: escaping of attribute values and character data, and the word
// scans that pass plain bytes eight at a time.
#ifndef CXW_ESCAPE_H
#define CXW_ESCAPE_H

#include "cxw/internal.h"
#include "cxw/store.h"
#include "cxw/textChunks.h"
#include "cxw/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cxw_internal {

// The classes of a byte, as bits; each context stops its plain runs on the
// bytes of its mask and looks at them one by one.  The table of these
// classes (makeByteClasses) is the rule of which bytes each context holds
// plain; the word and chunk tests below, and the quick paths that use them,
// are faster forms of it.
enum : unsigned char {
    BYTE_NUL = 1,          // the end of a NUL-terminated text
    BYTE_NOT_XML = 2,      // a control character that is not an XML character
    BYTE_NON_ASCII = 4,    // part of a multi-byte sequence, or a stray byte
    BYTE_TEXT_ESCAPE = 8,  // replaced in character data: & < > CR
    BYTE_ATTR_ESCAPE = 16, // replaced in attribute values: TAB LF CR " & <
};

constexpr unsigned char kTextStop = BYTE_NUL | BYTE_NOT_XML | BYTE_NON_ASCII | BYTE_TEXT_ESCAPE;
constexpr unsigned char kAttrStop = BYTE_NUL | BYTE_NOT_XML | BYTE_NON_ASCII | BYTE_ATTR_ESCAPE;

struct ByteClasses {
    unsigned char cls[256];
};

constexpr ByteClasses makeByteClasses() {
    ByteClasses t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned char c = 0;
        if (b == 0)
            c = BYTE_NUL;
        else if (b >= 0x80)
            c = BYTE_NON_ASCII;
        else if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            c = BYTE_NOT_XML;
        if (b == '&' || b == '<' || b == '>' || b == '\r') c |= BYTE_TEXT_ESCAPE;
        if (b == '\t' || b == '\n' || b == '\r' || b == '"' || b == '&' || b == '<')
            c |= BYTE_ATTR_ESCAPE;
        t.cls[b] = c;
    }
    return t;
}

// The table, defined in escape.cpp.
extern const ByteClasses kBytes;

// The automaton of each context (see skipChars).
inline constexpr Utf8Rows kTextRows = makeUtf8Rows(makeByteClasses().cls, kTextStop);
inline constexpr Utf8Rows kAttrRows = makeUtf8Rows(makeByteClasses().cls, kAttrStop);

inline bool stopsText(unsigned char b) {
    return kBytes.cls[b] & kTextStop;
}

inline bool stopsAttr(unsigned char b) {
    return kBytes.cls[b] & kAttrStop;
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

inline uint64_t zeroBytes(uint64_t v) {
    return (v - kOnes) & ~v;
}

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

// Skips the bytes from p that are plain in the context of `stop`, stopping
// at end or at the first byte that is not.  The text begins at `from`, so a tail
// shorter than a word is tested with the word that ends at end.
template <typename Look>
inline constUtf8 skipPlain(constUtf8 p, constUtf8 end, constUtf8 from, unsigned char stop,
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
            if (kBytes.cls[*p] & stop) return p;
            ++p;
        }
#else
        while (end - p >= 8 && !look(load8(p)))
            p += 8;
#endif
        if (end - p < 8 && end - from >= 8 && !look(load8(end - 8))) return end;
        constUtf8 limit = end - p >= 8 ? p + 8 : end;
        while (p < limit && !(kBytes.cls[*p] & stop))
            ++p;
        if (p < limit || p == end) return p;
    }
}

#if defined(__SSE2__)
// Sixteen bytes at a time: the bytes of x that stop an attribute value
// (kAttrStop), exactly, as a mask of one bit per byte.  This is the one
// chunk form of the value rule: the scans of values (plainValue) and the
// quick path of cxwAddAttribute (tags.cpp, on aligned chunks) both test
// with it.  Controls and the bytes from 0x80 on are the signed bytes below
// 0x20; " and & differ in one bit only.
inline unsigned attrStopsOf(__m128i x) {
    __m128i m = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x04)), _mm_set1_epi8('&')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
    return unsigned(_mm_movemask_epi8(m));
}

// The stops of an attribute value in the 16 bytes at p.
inline int attrChunkStops(constUtf8 p) {
    return int(attrStopsOf(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
}
#endif

// Loads that may take bytes past the end of a NUL-terminated text, never
// across a page (an aligned chunk, or one that ends before the page does),
// as the C library's own string functions do; the bits of those bytes are
// never used.  The sanitizers, which check every byte a load takes, get the
// byte loops instead.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CXW_CHUNK_SCAN 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#undef CXW_CHUNK_SCAN
#endif
#endif
#endif

#if defined(__SSE2__) && defined(__GNUC__)
#define CXW_TEXT_CHUNKS 1
// The byte operations of textChunks.h on SSE2 vectors: comparisons below a
// byte are signed, max, min and the saturating subtraction unsigned.
struct Sse2Bytes {
    using vec = __m128i;
    static vec load(constUtf8 p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static vec set(int b) { return _mm_set1_epi8(char(b)); }
    static vec eq(vec a, vec b) { return _mm_cmpeq_epi8(a, b); }
    static vec is(vec a, int b) { return _mm_cmpeq_epi8(a, set(b)); }
    static vec below(vec a, int b) { return _mm_cmplt_epi8(a, set(b)); }
    static vec subs(vec a, int b) { return _mm_subs_epu8(a, set(b)); }
    static vec maxv(vec a, int b) { return _mm_max_epu8(a, set(b)); }
    static vec minv(vec a, int b) { return _mm_min_epu8(a, set(b)); }
    static vec orv(vec a, vec b) { return _mm_or_si128(a, b); }
    static vec andv(vec a, vec b) { return _mm_and_si128(a, b); }
    static vec andnot(vec a, vec b) { return _mm_andnot_si128(a, b); }
    static uint32_t mask(vec a) { return uint32_t(_mm_movemask_epi8(a)); }
};

// Sixteen bytes at a time in character data: the bytes of a chunk that stop
// a run of plain ASCII, exactly, one bit per byte (TextChunks::asciiStops).
inline int textChunkStops(constUtf8 p) {
    return int(TextChunks<Sse2Bytes>::asciiStops(p));
}

// Where the run of characters breaks in the sixteen bytes at q, their ASCII
// stops and their high bytes (TextChunks::breaks).
inline int textCharsBreak(constUtf8 q, int *stops, int *high) {
    uint32_t s, h, b = TextChunks<Sse2Bytes>::breaks(q, &s, &h);
    *stops = int(s);
    *high = int(h);
    return int(b);
}

#if defined(__x86_64__)
#define CXW_TEXT_AVX2 1
// Where the processor has AVX2 (decided once, at start-up): the pass of
// text 32 bytes at a time (textAvx2.cpp, compiled for AVX2 and including
// nothing else of the writer).  From q, the three bytes before it passed
// already (*whole: and no character cut at q; kept up to date), whole
// chunks of 32 while none breaks the run and fewer than 33 stops are
// noted: the ASCII bytes that stop text go to stops[*n] on, in order.
// Returns where it ended: *broke set when the chunk there breaks the run
// (its stops not noted), else at the last whole chunk or with the stops
// noted.  The chunks before hold well-formed characters, but for one cut at
// the end.
extern const bool kTextAvx2;
constUtf8 passTextChunks32(constUtf8 q, constUtf8 end, constUtf8 *stops, int *n, bool *whole,
                           bool *broke);
// The ASCII stops of the 32 bytes at p (as textChunkStops).
uint32_t textChunkStops32(constUtf8 p);
#else
constexpr bool kTextAvx2 = false;
#endif

// Skips the plain ASCII bytes of character data from p, stopping at end or
// at the first byte that is not.  The text begins at `from`, so a tail
// shorter than a chunk is tested with the chunk that ends at end.
inline constUtf8 skipPlainText(constUtf8 p, constUtf8 end, constUtf8 from) {
    for (; end - p >= 16; p += 16)
        if (int m = textChunkStops(p)) return p + __builtin_ctz(unsigned(m));
    if (p == end) return p;
    if (end - from >= 16) {
        // The bits of the bytes before p are dropped.
        unsigned m = unsigned(textChunkStops(end - 16)) >> (16 - (end - p));
        return m ? p + __builtin_ctz(m) : end;
    }
    while (p < end && !stopsText(*p))
        ++p;
    return p;
}

// Passes character data from p, the start of a character with three bytes
// of the text before it, sixteen bytes at a time while whole chunks remain
// and none breaks the run, giving escape(s) each ASCII byte s that stops
// text, in order (the bytes of a chunk before the first place where it
// breaks the run).  Returns the start of the first character not passed,
// from which the rest goes byte by byte, or null as soon as escape returns
// false.  A chunk of ASCII only after a whole character is tested for its
// stops alone; `whole` tells whether p is a character's start or may cut
// one (the bytes before passed already).
template <typename Escape>
constUtf8 passTextChunks(constUtf8 p, constUtf8 end, Escape escape, bool whole = true) {
    constUtf8 q = p;
    for (; end - q >= 16; q += 16) {
        int stops, broken,
            high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
        if (!high && whole) {
            stops = textChunkStops(q);
            broken = 0;
        } else {
            broken = textCharsBreak(q, &stops, &high);
        }
        if (stops | broken) {
            // The stops before the first break, each exact.
            unsigned pass = unsigned(stops) & ((unsigned(broken) & -unsigned(broken)) - 1);
            for (; pass; pass &= pass - 1) {
                constUtf8 s = q + __builtin_ctz(pass);
                if (!escape(s)) return nullptr;
                p = s + 1;
            }
            if (broken) break;
        }
        whole = !(high & 0x8000); // a character cut at the end ends in a byte from 0x80
    }
    if (p > q) return p;
    // Back to the lead byte of a character cut at q (the chunks before q
    // hold whole, well-formed characters but for that one).
    if (q[-1] >= 0xC0) return q - 1;
    if (q[-2] >= 0xE0) return q - 2;
    if (q[-3] >= 0xF0) return q - 3;
    return q;
}

// The pass of text from p, the start of a character with three bytes of the
// text before it: 32 bytes at a time where `wide` (the processor has AVX2),
// the stops escaped in order a batch at a time, then 16 at a time, as
// passTextChunks says.
template <typename Escape>
constUtf8 passText(constUtf8 p, constUtf8 end, Escape escape, bool wide) {
    bool whole = true;
#if defined(CXW_TEXT_AVX2)
    if (wide && end - p >= 32) {
        constUtf8 stops[64];
        bool broke;
        do {
            int n = 0;
            p = passTextChunks32(p, end, stops, &n, &whole, &broke);
            for (int i = 0; i < n; ++i)
                if (!escape(stops[i])) return nullptr;
        } while (!broke && end - p >= 32);
    }
#else
    (void)wide;
#endif
    return passTextChunks(p, end, escape, whole);
}
#endif

// True when none of the n bytes at p needs a replacement or a closer look in
// an attribute value (the common case): whole chunks or words, the last one
// ending at p + n, or for fewer than eight bytes two overlapping halves or
// the bytes.
inline bool plainValue(constUtf8 p, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        constUtf8 last = p + n - 16;
        int m = attrChunkStops(last);
        for (; p < last; p += 16)
            m |= attrChunkStops(p);
        return !m;
    }
#endif
    if (n >= 8) {
        constUtf8 last = p + n - 8;
        uint64_t m = attrWordNeedsLook(load8(last));
        for (; p < last; p += 8)
            m |= attrWordNeedsLook(load8(p));
        return !m;
    }
    if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        return !attrWordNeedsLook(a | uint64_t(b) << 32);
    }
    for (; n; --n, ++p)
        if (stopsAttr(*p)) return false;
    return true;
}

// Collects [value, end) from p on, the bytes before p being plain, with the
// escapes of attribute values.  A NUL byte before end is CXW_BAD_UTF8.
cxwStatus collectRest(cxwWriter w, collector *c, constUtf8 value, constUtf8 p, constUtf8 end);

// Collects the bytes [value, end) into c with the escapes of attribute
// values; a plain value that fits is copied with its NUL in one step.
inline cxwStatus collectValue(cxwWriter w, collector *c, constUtf8 value, constUtf8 end) {
    size_t n = size_t(end - value);
    if (n < size_t(c->space) && plainValue(value, n)) {
        copyBytes(c->buf, value, n);
        c->buf[n] = 0;
        c->used = int(n);
        return CXW_SUCCESS;
    }
    // An attribute's buffer is made when it first gets a value, with room
    // for twice that value and no less than 100 bytes.
    if (!c->buf &&
        (n > kMaxLength || growCollector(w, c, n < 50 ? 50 : (long long)n) != CXW_SUCCESS))
        return CXW_ALLOC_FAILED;
    startCollect(c);
    return collectRest(w, c, value, value, end);
}

// The same for a value up to its NUL.
inline cxwStatus collectValue(cxwWriter w, collector *c, constUtf8 value) {
    // A value too long for a buffer is refused before it is scanned.
    size_t n = strnlen(reinterpret_cast<const char *>(value), kMaxLength + 1);
    if (n > kMaxLength) return CXW_ALLOC_FAILED;
    return collectValue(w, c, value, value + n);
}

cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end, Call c);

// writeText for a text of a few bytes (up to kShortText), as between tags:
// the same output and the same refusals, composed in place on a stream.
const size_t kShortText = 64;
#if defined(__GLIBC__)
cxwStatus writeShortText(cxwWriter w, constUtf8 start, constUtf8 end, Call c);
#else
inline cxwStatus writeShortText(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    return writeText(w, start, end, c);
}
#endif

// Checks character data from start up to end as writeText does, writing
// nothing: CXW_SUCCESS, or the status writeText would refuse it with.
cxwStatus checkText(constUtf8 start, constUtf8 end);

} // namespace cxw_internal

#endif
