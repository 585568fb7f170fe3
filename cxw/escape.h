// Internal: escaping of attribute values and character data, and the word
// scans that pass plain bytes eight at a time.
#ifndef CXW_ESCAPE_H
#define CXW_ESCAPE_H

#include "cxw/internal.h"
#include "cxw/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cxw_internal {

// The classes of a byte, as bits; each context stops its plain runs on the
// bytes of its mask and looks at them one by one.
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
// Sixteen bytes at a time: the bytes of a chunk that stop an attribute value
// (controls and bytes from 0x80 on, as signed bytes below 0x20, and " & <),
// exactly, as a mask of one bit per byte.
inline int attrChunkStops(constUtf8 p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i m = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('&')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('<')));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
    return _mm_movemask_epi8(m);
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

cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end);

} // namespace cxw_internal

#endif
