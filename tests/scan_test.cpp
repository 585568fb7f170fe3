// The accelerated scans of character data and attribute values against the
// plain decoder: the UTF-8 automaton of each context on every character
// prefix it can meet, and the eight-byte word tests on every pair of bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "cxw/escape.h"

namespace {

using namespace cxw_internal;

struct Context {
    const char *name;
    unsigned char stop;
    const Utf8Rows *rows;
    uint64_t (*look)(uint64_t);
};

const Context kContexts[] = {
    {"text", kTextStop, &kTextRows, textWordNeedsLook},
    {"attribute", kAttrStop, &kAttrRows, attrWordNeedsLook},
};

// What the automaton must do, one character at a time with the plain
// decoder: pass plain ASCII and every well-formed XML character, except those
// led by EF (U+E000..U+FFFF, among them U+FFFE and U+FFFF), which it leaves
// to the decoder; stop at the start of anything else, a character cut by end
// included.
constUtf8 referenceSkip(const Context &c, constUtf8 p, constUtf8 end) {
    while (p < end) {
        if (*p < 0x80) {
            if (kBytes.cls[*p] & c.stop) return p;
            ++p;
            continue;
        }
        if (*p == 0xEF) return p;
        constUtf8 next;
        int ch = decodeAt(p, end, &next);
        if (ch < 0 || !isXMLChar(ch)) return p;
        p = next;
    }
    return end;
}

std::string hex(const unsigned char *s, size_t n) {
    std::ostringstream o;
    for (size_t i = 0; i < n; ++i)
        o << (i ? " " : "") << std::hex << int(s[i]);
    return o.str();
}

// Whether s[0..m) is a proper prefix of some well-formed sequence: completed
// with continuation bytes, it decodes.  (0x80 and 0xA0 between them meet the
// narrowed second-byte ranges after E0, ED, F0 and F4.)
bool properPrefix(const unsigned char *s, size_t m) {
    size_t len = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 1;
    if (s[0] > 0xF4 || m >= len) return false;
    for (unsigned char fill : {0x80, 0xA0}) {
        unsigned char t[4];
        std::memcpy(t, s, m);
        std::memset(t + m, fill, len - m);
        constUtf8 next;
        if (decodeAt(t, t + len, &next) >= 0 && next == t + len) return true;
    }
    return false;
}

struct Walk {
    explicit Walk(const Context &ctx) : c(ctx) {}
    const Context &c;
    long checked = 0, failures = 0;
    std::string first;

    void check(const unsigned char *s, size_t n) {
        ++checked;
        constUtf8 got = skipChars(*c.rows, s, s + n), want = referenceSkip(c, s, s + n);
        if (got != want && failures++ == 0)
            first = std::string(c.name) + ": bytes " + hex(s, n) + " passed to " +
                    std::to_string(got - s) + ", decoder says " + std::to_string(want - s);
    }

    // Whether the automaton, after s[0..n), waits for more bytes of a
    // character: a prefix it takes for one is explored as well, whatever the
    // decoder says of it.
    bool waiting(const unsigned char *s, size_t n) const {
        uint64_t state = U_ACCEPT;
        for (size_t i = 0; i < n && state != U_STOP; ++i)
            state = (c.rows->row[s[i]] >> state) & 63;
        return state != U_ACCEPT && state != U_STOP;
    }

    // Every byte after the prefix s[0..n): the prefix extended is checked
    // alone, and, when it is a whole character the automaton must pass, with
    // a plain and a stopping byte after it (the automaton starts afresh after
    // each character).  A proper prefix of a well-formed sequence is extended
    // again (as is one the automaton takes for one), so every state the
    // automaton can reach meets every byte.
    void extend(unsigned char *s, size_t n) {
        for (int b = 0; b < 256; ++b) {
            s[n] = (unsigned char)b;
            check(s, n + 1);
            constUtf8 next;
            int ch = decodeAt(s, s + n + 1, &next);
            bool whole = ch >= 0 && next == s + n + 1;
            if (whole && referenceSkip(c, s, s + n + 1) == s + n + 1) {
                s[n + 1] = 'a';
                check(s, n + 2);
                s[n + 1] = '<';
                check(s, n + 2);
            }
            if (n + 1 < 4 && (properPrefix(s, n + 1) || waiting(s, n + 1))) extend(s, n + 1);
        }
    }
};

TEST(Scan, AutomatonAgreesWithTheDecoderOnEveryCharacterPrefix) {
    for (const Context &c : kContexts) {
        Walk walk(c);
        unsigned char s[8] = {};
        walk.extend(s, 0);
        EXPECT_EQ(walk.failures, 0) << walk.first;
        // 256 one-byte strings, the two-byte ones after each lead, and so on:
        // the count shows that the walk reached the four-byte sequences.
        EXPECT_GT(walk.checked, 4000000) << c.name;
    }
}

TEST(Scan, AutomatonPassesRunsOfMixedScripts) {
    const std::string mixed = "plain \xC3\xA9t\xC3\xA9, \xE2\x82\xAC 5, \xF0\x9F\x98\x80 and "
                              "\xE4\xB8\xAD\xE6\x96\x87";
    for (const Context &c : kContexts) {
        constUtf8 s = reinterpret_cast<constUtf8>(mixed.data());
        EXPECT_EQ(skipChars(*c.rows, s, s + mixed.size()), s + mixed.size()) << c.name;
        // Cut inside the last character: the scan stops at its lead byte.
        EXPECT_EQ(skipChars(*c.rows, s, s + mixed.size() - 1), s + mixed.size() - 3) << c.name;
    }
}

// The word test may flag plain bytes, but never misses a byte that stops
// the context: checked for every pair of bytes at every pair of positions in
// a word of plain filler.
TEST(Scan, WordTestFlagsEveryStoppingByte) {
    for (const Context &c : kContexts) {
        long misses = 0;
        std::string first;
        for (int i = 0; i < 8; ++i) {
            for (int j = i + 1; j < 8; ++j) {
                for (int b1 = 0; b1 < 256; ++b1) {
                    for (int b2 = 0; b2 < 256; ++b2) {
                        unsigned char word[8];
                        std::memset(word, 'a', 8);
                        word[i] = (unsigned char)b1;
                        word[j] = (unsigned char)b2;
                        bool stops = (kBytes.cls[b1] | kBytes.cls[b2]) & c.stop;
                        if (stops && !c.look(load8(word)) && misses++ == 0)
                            first = std::string(c.name) + ": word " + hex(word, 8);
                    }
                }
            }
        }
        EXPECT_EQ(misses, 0) << first;
    }
}

#if defined(__SSE2__)
// The chunk test of attribute values flags exactly the bytes that stop a
// value: every byte at every position of a chunk of plain filler.
TEST(Scan, ChunkTestFlagsExactlyTheStoppingBytes) {
    for (int i = 0; i < 16; ++i) {
        for (int b = 0; b < 256; ++b) {
            unsigned char chunk[16];
            std::memset(chunk, 'a', 16);
            chunk[i] = (unsigned char)b;
            int want = kBytes.cls[b] & kAttrStop ? 1 << i : 0;
            ASSERT_EQ(attrChunkStops(chunk), want) << "byte " << b << " at " << i;
        }
    }
}
#endif

// The classes of the two contexts differ where XML escapes differ: tab and
// line feed are replaced in values only, the quotation mark in values only,
// the greater-than sign in text only.
TEST(Scan, ContextsStopOnTheirOwnEscapes) {
    struct Case {
        unsigned char b;
        bool text, attr;
    } cases[] = {
        {'\t', false, true}, {'\n', false, true},  {'\r', true, true}, {'"', false, true},
        {'&', true, true},   {'<', true, true},    {'>', true, false}, {'a', false, false},
        {0x01, true, true},  {0x7F, false, false}, {0x80, true, true}, {0, true, true},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(stopsText(k.b), k.text) << int(k.b);
        EXPECT_EQ(stopsAttr(k.b), k.attr) << int(k.b);
    }
}

} // namespace
