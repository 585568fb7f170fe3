// Fuzz target for the character layer: cxwNextUnicodeChar, cxwCheckText,
// cxwScrubText and cxwCharClass against a reference built independently of
// the library:
//  - well-formed UTF-8 is, by definition, what a plain encoder makes of the
//    Unicode scalar values; a byte sequence is decoded by asking, byte by
//    byte, whether it is still the beginning of some such encoding;
//  - the XML character classes come from libxml2's tables of the XML 1.0
//    productions (Char, BaseChar, Ideographic, Digit, CombiningChar,
//    Extender).
// The input is taken as NUL-separated pieces of text; every four bytes of it
// are also tried as a code point.
#include "cxw/cxw.h"

#include <libxml/chvalid.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fault(const char *what, const unsigned char *text, size_t n) {
    std::fprintf(stderr, "FAULT: %s\ninput bytes:", what);
    for (size_t i = 0; i < n; ++i)
        std::fprintf(stderr, " %02X", text[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

// ---- Reference UTF-8 --------------------------------------------------------

int encode(uint32_t c, unsigned char *out) {
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | (c >> 6));
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (unsigned char)(0xE0 | (c >> 12));
        out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | (c >> 18));
    out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

// Every proper prefix (1 to 3 bytes) of the encoding of some scalar value,
// and every complete encoding with the value it stands for.
struct Utf8Reference {
    std::vector<bool> prefix[4]; // prefix[k]: k-byte beginnings, indexed by their bytes
    Utf8Reference() {
        prefix[1].assign(1u << 8, false);
        prefix[2].assign(1u << 16, false);
        prefix[3].assign(1u << 24, false);
        for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            unsigned char b[4];
            int n = encode(c, b);
            uint32_t key = 0;
            for (int k = 1; k < n; ++k) {
                key = (key << 8) | b[k - 1];
                prefix[k][key] = true;
            }
        }
    }
    // Decodes like cxwNextUnicodeChar must: returns the code point or -1
    // and the number of bytes consumed.
    int next(const unsigned char *s, int *consumed) const {
        if (s[0] == 0) {
            *consumed = 0;
            return -1;
        }
        uint32_t key = 0;
        for (int k = 1; k <= 4; ++k) {
            if (k > 1 && s[k - 1] == 0) { // cut short by the end of the text
                *consumed = k - 1;
                return -1;
            }
            key = (key << 8) | s[k - 1];
            // Complete?  A k-byte sequence is complete when it is exactly the
            // encoding of the value its bits spell.
            uint32_t c;
            bool bitsOk = true;
            if (k == 1) {
                c = s[0];
            } else {
                static const unsigned char mask[5] = {0, 0, 0x1F, 0x0F, 0x07};
                c = s[0] & mask[k];
                for (int i = 1; i < k; ++i) {
                    if ((s[i] & 0xC0) != 0x80) bitsOk = false;
                    c = (c << 6) | (s[i] & 0x3F);
                }
            }
            if (bitsOk && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                unsigned char b[4];
                if (encode(c, b) == k && std::memcmp(b, s, size_t(k)) == 0) {
                    *consumed = k;
                    return int(c);
                }
            }
            if (k == 4 || !prefix[k][key]) {
                *consumed = k;
                return -1;
            }
        }
        *consumed = 4; // not reached
        return -1;
    }
};

const Utf8Reference &utf8() {
    static const Utf8Reference r;
    return r;
}

// ---- Reference character classes -------------------------------------------

int refClass(long long c) {
    if (c < 0 || c > 0x10FFFF) return 0;
    unsigned int u = (unsigned int)c;
    int r = 0;
    if (xmlIsCharQ(u)) r |= CXW_PROP_XMLCHAR;
    if (u <= 0xFFFF) {
        bool letter = xmlIsBaseCharQ(u) || xmlIsIdeographicQ(u);
        bool nameChar = letter || xmlIsDigitQ(u) || xmlIsCombiningQ(u) || xmlIsExtenderQ(u) ||
                        u == '.' || u == '-' || u == '_';
        if (letter) r |= CXW_PROP_LETTER;
        if (nameChar) r |= CXW_PROP_NAMECHAR;
    }
    return r;
}

bool refIsXmlChar(int c) {
    return c >= 0 && (refClass(c) & CXW_PROP_XMLCHAR);
}

cxwWriter writer() {
    static cxwWriter w = [] {
        cxwWriter n = cxwNew(nullptr, nullptr, nullptr);
        if (!n) std::abort();
        // Once: the whole code space and the table against the reference.
        for (long long c = -70000; c <= 0x110100; ++c) {
            if (c == -60000) c = -1;
            if (cxwCharClass(n, int(c)) != refClass(c)) {
                std::fprintf(stderr, "FAULT: cxwCharClass(%lld) = %d, reference %d\n", c,
                             cxwCharClass(n, int(c)), refClass(c));
                std::abort();
            }
        }
        static unsigned char table[65536];
        cxwSetCharProps(table);
        for (int c = 0; c < 65536; ++c)
            if (table[c] != refClass(c)) {
                std::fprintf(stderr, "FAULT: cxwSetCharProps entry %04X = %d, reference %d\n", c,
                             table[c], refClass(c));
                std::abort();
            }
        return n;
    }();
    return w;
}

// One NUL-terminated piece, in a block of exactly its size so that a read
// past the NUL or a write past the scrub buffer is caught.
void checkText(cxwWriter w, const unsigned char *piece, size_t n) {
    unsigned char *s = static_cast<unsigned char *>(std::malloc(n + 1));
    if (n) std::memcpy(s, piece, n);
    s[n] = 0;

    // Decoding, character by character, and the reference verdicts.
    const Utf8Reference &ref = utf8();
    const unsigned char *p = s;
    cxwStatus expectCheck = CXW_SUCCESS;
    std::vector<unsigned char> expectScrub;
    int expectRemoved = 0;
    while (*p) {
        int consumed;
        int want = ref.next(p, &consumed);
        constUtf8 q = p;
        int got = cxwNextUnicodeChar(&q);
        if (got != want || q != p + consumed) {
            char msg[160];
            std::snprintf(
                msg, sizeof msg,
                "cxwNextUnicodeChar at offset %d: %d advancing %d, reference %d advancing %d",
                int(p - s), got, int(q - p), want, consumed);
            fault(msg, s, n);
        }
        bool keep = want >= 0 && refIsXmlChar(want);
        if (!keep) {
            ++expectRemoved;
            if (expectCheck == CXW_SUCCESS)
                expectCheck = want < 0 ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER;
        } else {
            expectScrub.insert(expectScrub.end(), p, p + consumed);
        }
        p += consumed;
    }
    {
        constUtf8 q = s + n;
        if (cxwNextUnicodeChar(&q) != -1 || q != s + n)
            fault("cxwNextUnicodeChar at the NUL", s, n);
    }

    cxwStatus st = cxwCheckText(w, s);
    if (st != expectCheck) {
        char msg[100];
        std::snprintf(msg, sizeof msg, "cxwCheckText = %d, reference %d", int(st),
                      int(expectCheck));
        fault(msg, s, n);
    }

    unsigned char *out = static_cast<unsigned char *>(std::malloc(n + 1));
    int removed = cxwScrubText(w, s, out);
    size_t outLen = std::strlen(reinterpret_cast<char *>(out));
    if (removed != expectRemoved) {
        char msg[100];
        std::snprintf(msg, sizeof msg, "cxwScrubText removed %d, reference %d", removed,
                      expectRemoved);
        fault(msg, s, n);
    }
    if (outLen != expectScrub.size() ||
        (outLen && std::memcmp(out, expectScrub.data(), outLen) != 0))
        fault("cxwScrubText output differs from the reference", s, n);
    if (cxwCheckText(w, out) != CXW_SUCCESS) fault("scrubbed text fails cxwCheckText", s, n);
    if ((removed == 0) != (st == CXW_SUCCESS))
        fault("cxwScrubText and cxwCheckText disagree", s, n);
    std::free(out);
    std::free(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cxwWriter w = writer();
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            checkText(w, data + start, i - start);
            start = i + 1;
        }
    }
    // Code points spelled by the input, both byte orders, and near misses.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t le = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                      uint32_t(data[i + 3]) << 24;
        uint32_t be = uint32_t(data[i + 3]) | uint32_t(data[i + 2]) << 8 |
                      uint32_t(data[i + 1]) << 16 | uint32_t(data[i]) << 24;
        int cands[4] = {int(le), int(be), int(le & 0x1FFFFF), int(be >> 11)};
        for (int c : cands)
            if (cxwCharClass(w, c) != refClass(c)) {
                char msg[100];
                std::snprintf(msg, sizeof msg, "cxwCharClass(%d) = %d, reference %d", c,
                              cxwCharClass(w, c), refClass(c));
                fault(msg, data + i, 4);
            }
    }
    return 0;
}
