// Internal: UTF-8 decoding and validation, the XML character classes of the
// shared table, and the automaton that passes well-formed character data.
#ifndef CXW_UTF8_H
#define CXW_UTF8_H

#include "cxw/charProps.h"
#include "cxw/internal.h"

namespace cxw_internal {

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

inline bool isXMLChar(int c) {
    if (c < 0) return false;
    if (c <= 0xFFFF) return kCharTable.props[c] != 0;
    return c <= 0x10FFFF;
}

inline bool isLetter(int c) {
    return c >= 0 && c <= 0xFFFF && (kCharTable.props[c] & CXW_PROP_LETTER);
}

inline bool isNameChar(int c) {
    return c >= 0 && c <= 0xFFFF && (kCharTable.props[c] & CXW_PROP_NAMECHAR);
}

// A shift-based automaton that passes well-formed UTF-8 of XML characters
// that a context writes unchanged, one table load, shift and mask per byte
// and no branch per character: the accelerated form of decodeAt and
// isXMLChar, built for each context from its plain ASCII bytes.  Each state is a bit offset into
// the 64-bit row of the byte read; the six bits there are the next state.  STOP is entered on
// anything else: a byte that needs a replacement or is not allowed, a malformed sequence, and the
// lead byte EF (whose sequences hold U+FFFE and U+FFFF), all of which the caller looks at one by
// one.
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

// The rows of the context whose plain ASCII bytes b are those with
// !(cls[b] & stop).
constexpr Utf8Rows makeUtf8Rows(const unsigned char *cls, unsigned char stop) {
    Utf8Rows t{};
    const unsigned states[] = {U_ACCEPT, U_STOP, U_CONT1, U_CONT2, U_E0, U_ED, U_CONT3, U_F0, U_F4};
    for (unsigned b = 0; b < 256; ++b) {
        uint64_t r = 0;
        for (unsigned st : states)
            r |= uint64_t(U_STOP) << st;
        auto set = [&r](unsigned from, unsigned to) {
            r = (r & ~(uint64_t(63) << from)) | (uint64_t(to) << from);
        };
        if (b < 0x80) {
            if (!(cls[b] & stop)) set(U_ACCEPT, U_ACCEPT);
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

// Passes the characters from p that the context of `rows` writes unchanged;
// returns the start of the first character it cannot pass (end when there is
// none).
inline constUtf8 skipChars(const Utf8Rows &rows, constUtf8 p, constUtf8 end) {
    uint64_t state = U_ACCEPT, before = U_ACCEPT;
    while (p < end) {
        before = state;
        state = (rows.row[*p++] >> state) & 63;
        if (state == U_STOP) break;
    }
    if (state == U_ACCEPT) return p;
    // Back to the first byte of the character that did not pass: the byte
    // that stopped the automaton, or the lead byte of the sequence it cut.
    if (state == U_STOP) {
        --p;
        if (before == U_ACCEPT) return p;
    }
    do
        --p;
    while ((*p & 0xC0) == 0x80);
    return p;
}

// The name checks: an NCName (no colon), and a qualified name, an NCName or
// two joined by one colon.  A null or empty name is CXW_BAD_NAME.
cxwStatus checkNCName(constUtf8 name);
cxwStatus checkQName(constUtf8 name);

} // namespace cxw_internal

#endif
