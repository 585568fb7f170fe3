// The accelerated scans of character data and attribute values against the
// plain decoder: the UTF-8 automaton of each context and the chunked pass of
// text on every character prefix they can meet, the eight-byte word tests on
// every pair of bytes, the chunk tests on every byte, and long texts written
// with a defect or an edge character at every place in their first chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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
#if defined(CXW_TEXT_CHUNKS)
        if (c.rows == &kTextRows && representative(s, n)) checkChunks(s, n);
#endif
    }

#if defined(CXW_TEXT_CHUNKS)
    // The chunk tests look at the value of a continuation byte only as the
    // second byte of a character and at BE and BF after EF BF, so past the
    // second byte a few continuation bytes stand for all (the ends of the
    // ranges they meet).
    static bool representative(const unsigned char *s, size_t n) {
        for (size_t i = 2; i < n; ++i)
            if ((s[i] & 0xC0) == 0x80 && !std::strchr("\x80\x8F\x90\x9F\xA0\xBE\xBF", s[i]))
                return false;
        return true;
    }

    // The chunked pass of text on the bytes s[0..n) inside plain text, 16
    // bytes at a time and, where the processor has AVX2, 32: at the start of
    // a chunk after three ASCII bytes or a three-byte character (16), and cut
    // by the end of the first chunk after one, two or three of its bytes.  It gives the ASCII bytes
    // that stop text in order (ending when one is refused, as a control character is) and returns
    // the start of a character no later than the first one the decoder
    // refuses; on well-formed text, no earlier than the last chunk.
    void checkChunks(const unsigned char *s, size_t n) {
        struct Place {
            bool wide;
            const char *before;
            size_t at;
        };
        static const Place places[] = {
            {false, "abc", 0},  {false, "\xE2\x82\xAC", 0}, {false, "abc", 13}, {false, "abc", 14},
            {false, "abc", 15}, {true, "abc", 29},          {true, "abc", 30},  {true, "abc", 31}};
        for (const Place &pl : places) {
            if (pl.wide && !kTextAvx2) continue;
            unsigned char buf[112];
            std::memset(buf, 'a', sizeof buf);
            std::memcpy(buf, pl.before, 3);
            std::memcpy(buf + 3 + pl.at, s, n);
            constUtf8 p = buf + 3, end = buf + 3 + pl.at + n + (pl.wide ? 64 : 32);
            // Offsets into buf, in strings short enough to be kept inline.
            std::string given;
            auto refuses = [](unsigned char b) {
                return kBytes.cls[b] & (BYTE_NUL | BYTE_NOT_XML);
            };
            constUtf8 got = passText(
                p, end,
                [&](constUtf8 q) {
                    given += char(q - buf);
                    return !refuses(*q);
                },
                pl.wide);
            // The decoder's walk, noting where each character starts and
            // the stops before the first character it refuses; past the
            // bytes under test and a character after them, the filler is
            // plain ASCII.
            bool start[112] = {};
            std::string stops;
            constUtf8 want = p, filler = buf + 3 + pl.at + n + 4;
            while (want < end) {
                start[want - buf] = true;
                if (want >= filler) {
                    std::fill(start + (want - buf), start + (end - buf), true);
                    want = end;
                    break;
                }
                constUtf8 next;
                int ch = decodeAt(want, end, &next);
                if (*want < 0x80 && stopsText(*want)) stops += char(want - buf);
                if (ch < 0 || !isXMLChar(ch) || refuses(*want)) break;
                want = next;
            }
            start[want - buf] = true;
            bool ok;
            if (!got) {
                // Ended on the refused byte the decoder stops at.
                ok = !given.empty() && given.back() == char(want - buf) && given == stops;
            } else {
                stops.erase(std::lower_bound(stops.begin(), stops.end(), char(got - buf)),
                            stops.end());
                ok = got <= want && start[got - buf] && given == stops &&
                     (want < end || end - got < 20);
            }
            if (!ok && chunkFailures++ == 0)
                chunkFirst = std::string(pl.wide ? "chunks of 32" : "chunks of 16") + ": bytes " +
                             hex(s, n) + " at " + std::to_string(pl.at) +
                             (got ? " passed to " + std::to_string(got - p) : " refused") +
                             ", decoder says " + std::to_string(want - p);
        }
    }
    long chunkFailures = 0;
    std::string chunkFirst;
#endif

    // Whether the automaton, after s[0..n), waits for more bytes of a
    // character: a prefix it takes for one is explored as well, whatever the
    // decoder says of it.
    bool waiting(const unsigned char *s, size_t n) const {
        uint64_t state = U_ACCEPT;
        for (size_t i = 0; i < n && state != U_STOP; ++i)
            state = (c.rows->row[s[i]] >> state) & 63;
        return state != U_ACCEPT && state != U_STOP;
    }

    // Whether s[0..m) is led by one of the bytes whose second byte has a
    // narrowed range, or by F5 (the first byte past U+10FFFF), and continued
    // by continuation bytes only, short of its length: explored whatever the
    // second byte, so the overlong forms, surrogates and code points past
    // U+10FFFF meet every byte after them.
    static bool narrowed(const unsigned char *s, size_t m) {
        size_t len = s[0] >= 0xF0 ? 4 : 3;
        if (s[0] != 0xE0 && s[0] != 0xED && s[0] != 0xF0 && s[0] != 0xF4 && s[0] != 0xF5)
            return false;
        for (size_t i = 1; i < m; ++i)
            if ((s[i] & 0xC0) != 0x80) return false;
        return m < len;
    }

    // Every byte after the prefix s[0..n): the prefix extended is checked
    // alone, and, when it is a whole character the automaton must pass, with
    // a plain and a stopping byte after it (the automaton starts afresh after
    // each character).  A proper prefix of a well-formed sequence is extended
    // again (as is one the automaton takes for one, and a narrowed one), so
    // every state the automaton can reach meets every byte.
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
            if (n + 1 < 4 && (properPrefix(s, n + 1) || waiting(s, n + 1) || narrowed(s, n + 1)))
                extend(s, n + 1);
        }
    }
};

TEST(Scan, AutomatonAndChunksAgreeWithTheDecoderOnEveryCharacterPrefix) {
    for (const Context &c : kContexts) {
        Walk walk(c);
        unsigned char s[8] = {};
        walk.extend(s, 0);
        EXPECT_EQ(walk.failures, 0) << walk.first;
#if defined(CXW_TEXT_CHUNKS)
        EXPECT_EQ(walk.chunkFailures, 0) << walk.chunkFirst;
#endif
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
// The chunk tests flag exactly the bytes that stop a value, or a run of plain
// ASCII in text: every byte at every position of a chunk of plain filler.
uint32_t attrChunkMask(constUtf8 p) {
    return uint32_t(attrChunkStops(p));
}

uint32_t textChunkMask(constUtf8 p) {
    return uint32_t(textChunkStops(p));
}

TEST(Scan, ChunkTestsFlagExactlyTheStoppingBytes) {
    struct Chunks {
        const char *name;
        unsigned char stop;
        uint32_t (*stops)(constUtf8);
        int width;
    } tests[] = {
        {"attribute", kAttrStop, attrChunkMask, 16},
#if defined(CXW_TEXT_CHUNKS)
        {"text", kTextStop, textChunkMask, 16},
#endif
#if defined(CXW_TEXT_AVX2)
        {"text, 32 bytes", kTextStop, kTextAvx2 ? textChunkStops32 : nullptr, 32},
#endif
    };
    for (const Chunks &t : tests) {
        if (!t.stops) continue; // no AVX2 here
        for (int i = 0; i < t.width; ++i) {
            for (int b = 0; b < 256; ++b) {
                unsigned char chunk[32];
                std::memset(chunk, 'a', sizeof chunk);
                chunk[i] = (unsigned char)b;
                uint32_t want = kBytes.cls[b] & t.stop ? 1u << i : 0;
                ASSERT_EQ(t.stops(chunk), want) << t.name << ": byte " << b << " at " << i;
            }
        }
    }
}
#endif

// What the writer must make of a text, one character at a time with the
// decoder: the text escaped, or the status of its first defect, the text
// before it written up to its last replacement (each run of plain
// characters goes out when the replacement after it does).
cxwStatus referenceText(const std::string &t, std::string *out) {
    constUtf8 p = reinterpret_cast<constUtf8>(t.data()), end = p + t.size();
    std::string all;
    while (p < end) {
        constUtf8 next;
        int ch = decodeAt(p, end, &next);
        if (ch <= 0 || !isXMLChar(ch)) return ch <= 0 ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER;
        const char *rep = ch == '&'    ? "&amp;"
                          : ch == '<'  ? "&lt;"
                          : ch == '>'  ? "&gt;"
                          : ch == '\r' ? "&#xD;"
                                       : nullptr;
        if (rep) {
            all += rep;
            *out = all;
        } else {
            all.append(reinterpret_cast<const char *>(p), size_t(next - p));
        }
        p = next;
    }
    *out = all;
    return CXW_SUCCESS;
}

// Long texts of mixed scripts, of three-byte characters only and of escapes
// mostly (more in a few chunks than a batch of them holds), with a
// defect or a character at the edge of a range put in before each of their
// first 40 characters (so at every place of the first chunks, and across
// their ends), written to memory and to a stream: the bytes and the status
// are the decoder's.  (Texts this long take the chunked pass.)
TEST(Scan, LongTextsAreWrittenOrRefusedAsTheDecoderSays) {
    const char *const bases[] = {"a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80 b\xCE\xA9<c&\xE5\xAD\x97",
                                 "\xE6\xBC\xA2\xE5\xAD\x97\xE6\x96\x87\xE6\x9B\xB8", "<&>\xC3\xA9"};
    const std::string inserts[] = {
        // Defects.
        "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xE6\xBC", "\xF0\x9F\x98", "\xE0\x9F\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xFF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\x01", "\x1F", "\x0B", std::string(1, '\0'),
        "\xC2\xE6\xBC\xA2",
        // Characters at the edges of the ranges, and escapes.
        "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBD",
        "\xEF\xBC\x8C", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\x7F", "\t\n", "\r", ">"};
    for (const char *base : bases) {
        // The base cut into characters.
        std::vector<std::string> chars;
        for (const char *q = base; *q;) {
            constUtf8 u = reinterpret_cast<constUtf8>(q), next;
            decodeAt(u, nullptr, &next);
            chars.emplace_back(q, size_t(next - u));
            q += next - u;
        }
        for (const std::string &ins : inserts) {
            for (size_t at = 0; at < 40; ++at) {
                std::string text;
                for (size_t i = 0; i < 40 + 60; ++i) {
                    if (i == at) text += ins;
                    text += chars[i % chars.size()];
                }
                std::string want;
                cxwStatus wantSt = referenceText(text, &want);
                for (bool toStream : {false, true}) {
                    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                    cxwStatus st;
                    cxwElement doc = cxwDeclareElement(w, nullptr, U("doc"), &st);
                    char *streamBytes = nullptr;
                    size_t n = 0;
                    FILE *f = toStream ? open_memstream(&streamBytes, &n) : nullptr;
                    ASSERT_EQ(f ? cxwStartDocFile(w, f) : cxwStartDocMemory(w), CXW_SUCCESS);
                    cxwStartElement(doc);
                    st = cxwAddCountedText(w, U(text.c_str()), int(text.size()));
                    cxwEndElement(w);
                    cxwEndDocument(w);
                    std::string got;
                    if (f) {
                        std::fclose(f);
                        got.assign(streamBytes, n);
                        std::free(streamBytes);
                    } else {
                        utf8 bytes = nullptr;
                        cxwTakeDocument(w, &bytes, &n);
                        got.assign(reinterpret_cast<const char *>(bytes), n);
                        cxwReleaseDocument(w, bytes);
                    }
                    cxwDispose(w);
                    std::string where = hex(U(ins.data()), ins.size()) + " at " +
                                        std::to_string(at) + (f ? " on a stream" : " in memory");
                    EXPECT_EQ(st, wantSt) << where;
                    EXPECT_EQ(got, "<doc>" + want + "</doc>") << where;
                }
            }
        }
    }
}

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
