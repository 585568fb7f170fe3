// UTF-8 decoding, the text check and scrub, and the name check (seen through
// the declaration calls), against an oracle derived from the UTF-8 encoder.
#include <gtest/gtest.h>
#include <libxml/chvalid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "cxw/cxw.h"

namespace {

// ---- Oracle ---------------------------------------------------------------
//
// A byte string is well-formed UTF-8 exactly when it is the encoding of a
// sequence of Unicode scalar values.  The oracle enumerates the encodings of
// all scalar values and records, for lengths 1 to 3, which byte strings are
// complete encodings and which are proper prefixes of one; 4-byte strings are
// checked by re-encoding.  Decoding stops at the first byte that makes the
// bytes read so far no prefix of any encoding: that byte is consumed unless
// it is the terminating NUL.

int encode(uint32_t cp, unsigned char out[4]) {
    if (cp < 0x80) {
        out[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (unsigned char)(0xC0 | (cp >> 6));
        out[1] = (unsigned char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (unsigned char)(0xE0 | (cp >> 12));
        out[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | (cp >> 18));
    out[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 | (cp & 0x3F));
    return 4;
}

bool isScalar(uint32_t cp) {
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

struct Decoded {
    int cp;
    int advance;
    bool operator==(const Decoded &o) const { return cp == o.cp && advance == o.advance; }
};

class Oracle {
  public:
    Oracle() : one_(256, kInvalid), two_(65536, kInvalid) {
        unsigned char b[4];
        for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (!isScalar(cp)) continue;
            int n = encode(cp, b);
            for (int k = 1; k <= n && k <= 3; ++k) {
                int v = (k == n) ? (int)cp : kPrefix;
                if (k == 1) one_[b[0]] = v;
                if (k == 2) two_[b[0] << 8 | b[1]] = v;
                if (k == 3) three_[b[0] << 16 | b[1] << 8 | b[2]] = v;
            }
        }
        one_[0] = kInvalid; // NUL ends the text
    }

    Decoded decode(const unsigned char *s) const {
        if (s[0] == 0) return {-1, 0};
        for (int n = 1; n <= 4; ++n) {
            int v = lookup(s, n);
            if (v == kInvalid) return {-1, s[n - 1] == 0 ? n - 1 : n};
            if (v != kPrefix) return {v, n};
        }
        return {-2, -2}; // unreachable: no encoding is longer than 4 bytes
    }

  private:
    static constexpr int kInvalid = -1, kPrefix = -2;

    int lookup(const unsigned char *s, int n) const {
        if (n == 1) return one_[s[0]];
        if (n == 2) return two_[s[0] << 8 | s[1]];
        if (n == 3) {
            auto it = three_.find(s[0] << 16 | s[1] << 8 | s[2]);
            return it == three_.end() ? kInvalid : it->second;
        }
        uint32_t cp = (uint32_t)(s[0] & 0x07) << 18 | (uint32_t)(s[1] & 0x3F) << 12 |
                      (uint32_t)(s[2] & 0x3F) << 6 | (uint32_t)(s[3] & 0x3F);
        unsigned char b[4];
        if (!isScalar(cp) || encode(cp, b) != 4 || std::memcmp(b, s, 4) != 0) return kInvalid;
        return (int)cp;
    }

    std::vector<int> one_, two_;
    std::unordered_map<uint32_t, int> three_;
};

const Oracle &oracle() {
    static const Oracle o;
    return o;
}

bool isXmlChar(int cp) {
    return cp >= 0 && xmlIsCharQ((unsigned)cp);
}

Decoded decodeWithWriter(const unsigned char *s) {
    constUtf8 p = s;
    int cp = cxwNextUnicodeChar(&p);
    return {cp, (int)(p - s)};
}

std::string hex(const unsigned char *s, int n) {
    std::ostringstream o;
    for (int i = 0; i < n; ++i)
        o << (i ? " " : "") << std::hex << (int)s[i];
    return o.str();
}

struct Mismatches {
    long count = 0;
    std::ostringstream first;
    void add(const unsigned char *s, int n, Decoded got, Decoded want) {
        if (count++ < 10)
            first << "\n  [" << hex(s, n) << "] got " << got.cp << "/" << got.advance << " want "
                  << want.cp << "/" << want.advance;
    }
};

// ---- Decoder ----------------------------------------------------------------

TEST(NextUnicodeChar, KnownSequences) {
    struct Case {
        std::vector<unsigned char> bytes;
        int cp;
        int advance;
    } cases[] = {
        {{0x41}, 0x41, 1},
        {{0xC3, 0xA9}, 0xE9, 2},
        {{0xE2, 0x82, 0xAC}, 0x20AC, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
        {{0xEF, 0xBF, 0xBE}, 0xFFFE, 3},
        {{0xC0, 0x80}, -1, 1},             // overlong
        {{0xE0, 0x80, 0x80}, -1, 2},       // overlong
        {{0xED, 0xA0, 0x80}, -1, 2},       // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, -1, 2}, // above U+10FFFF
        {{0x80}, -1, 1},
        {{0xC3, 0x41}, -1, 2}, // the ASCII byte that breaks the sequence goes too
        {{0xE2, 0x82}, -1, 2}, // cut short by the NUL: stops on it
        {{0xC3}, -1, 1},
        {{}, -1, 0},
    };
    for (const Case &k : cases) {
        // Exactly the bytes and their NUL, so that a read past the NUL shows under ASan.
        std::unique_ptr<unsigned char[]> buf(new unsigned char[k.bytes.size() + 1]);
        if (!k.bytes.empty()) std::memcpy(buf.get(), k.bytes.data(), k.bytes.size());
        buf[k.bytes.size()] = 0;
        Decoded got = decodeWithWriter(buf.get());
        EXPECT_EQ(got.cp, k.cp) << hex(buf.get(), (int)k.bytes.size());
        EXPECT_EQ(got.advance, k.advance) << hex(buf.get(), (int)k.bytes.size());
        EXPECT_TRUE(oracle().decode(buf.get()) == (Decoded{k.cp, k.advance})) << "oracle disagrees";
    }
    for (int b = 0xF5; b <= 0xFF; ++b) {
        unsigned char s[] = {(unsigned char)b, 0x80, 0x80, 0x80, 0};
        EXPECT_TRUE(decodeWithWriter(s) == (Decoded{-1, 1})) << std::hex << b;
    }
}

TEST(NextUnicodeChar, EveryOneTwoAndThreeByteString) {
    const Oracle &o = oracle();
    Mismatches bad;
    unsigned char s[4] = {0, 0, 0, 0};
    for (int b0 = 0; b0 < 256; ++b0) {
        s[0] = (unsigned char)b0;
        s[1] = 0;
        Decoded got = decodeWithWriter(s), want = o.decode(s);
        if (!(got == want)) bad.add(s, 1, got, want);
        for (int b1 = 0; b1 < 256; ++b1) {
            s[1] = (unsigned char)b1;
            s[2] = 0;
            got = decodeWithWriter(s);
            want = o.decode(s);
            if (!(got == want)) bad.add(s, 2, got, want);
            for (int b2 = 0; b2 < 256; ++b2) {
                s[2] = (unsigned char)b2;
                got = decodeWithWriter(s);
                want = o.decode(s);
                if (!(got == want)) bad.add(s, 3, got, want);
            }
        }
    }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
}

TEST(NextUnicodeChar, RandomFourByteStrings) {
    const Oracle &o = oracle();
    std::mt19937 rng(20240601);
    auto any = [&] { return (unsigned char)(rng() & 0xFF); };
    auto cont = [&] { return (unsigned char)(0x80 | (rng() & 0x3F)); };
    Mismatches bad;
    long wellFormed = 0;
    for (int i = 0; i < 2000000; ++i) {
        unsigned char s[5];
        int r = (int)(rng() % 8);
        s[0] = r < 5   ? (unsigned char)(0xF0 + r)
               : r < 7 ? (unsigned char)(0xE0 | (rng() & 0x1F))
                       : any();
        for (int k = 1; k < 4; ++k)
            s[k] = (rng() % 8) ? cont() : any();
        s[4] = 0;
        Decoded got = decodeWithWriter(s), want = o.decode(s);
        wellFormed += want.cp >= 0x10000;
        if (!(got == want)) bad.add(s, 4, got, want);
    }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
    EXPECT_GT(wellFormed, 100000) << "the sample should hold many well-formed 4-byte sequences";
}

// ---- Text check and scrub ---------------------------------------------------

class Text : public ::testing::Test {
  protected:
    void SetUp() override {
        w = cxwNew(nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { cxwDispose(w); }
    static constUtf8 u(const char *s) { return reinterpret_cast<constUtf8>(s); }
    cxwWriter w = nullptr;
};

TEST_F(Text, CheckText) {
    struct Case {
        const char *text;
        cxwStatus want;
    } cases[] = {
        {"", CXW_SUCCESS},
        {"plain \t\n\r text \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD", CXW_SUCCESS},
        {"a\x01", CXW_NON_XML_CHARACTER},
        {"a\x1F"
         "b",
         CXW_NON_XML_CHARACTER},
        {"\xEF\xBF\xBE", CXW_NON_XML_CHARACTER}, // U+FFFE
        {"\xEF\xBF\xBF", CXW_NON_XML_CHARACTER}, // U+FFFF
        {"ab\xE2\x82", CXW_BAD_UTF8},            // truncated at the end
        {"\xED\xA0\x80", CXW_BAD_UTF8},          // surrogate
        {"\xC0\xAF", CXW_BAD_UTF8},              // overlong
        {"\x01\xC3", CXW_NON_XML_CHARACTER},     // the first defect decides
        {"\xC3\x01", CXW_BAD_UTF8},
    };
    for (const Case &k : cases)
        EXPECT_EQ(cxwCheckText(w, u(k.text)), k.want) << hex(u(k.text), (int)std::strlen(k.text));
    EXPECT_STREQ(cxwLastErrorMessage(w), "Success")
        << "the check does not touch the writer's status";
}

TEST_F(Text, ScrubKnownInputs) {
    struct Case {
        const char *in;
        const char *out;
        int removed;
    } cases[] = {
        {"a\xC3"
         "Ab",
         "ab", 1}, // the A after the broken lead byte goes with it
        {"clean \xC3\xA9 text", "clean \xC3\xA9 text", 0},
        {"", "", 0},
        {"\x01x\xEF\xBF\xBEy\xF5", "xy", 3},
        {"\xE2\x82", "", 1},
    };
    for (const Case &k : cases) {
        std::vector<unsigned char> out(std::strlen(k.in) + 1, 0xAA);
        EXPECT_EQ(cxwScrubText(w, u(k.in), out.data()), k.removed) << k.out;
        EXPECT_STREQ(reinterpret_cast<const char *>(out.data()), k.out);
    }
}

// Random byte strings built from well-formed characters (XML or not) and stray
// bytes: scrub and check agree with the oracle, the output fits the input's
// size and always passes the check.
TEST_F(Text, ScrubAndCheckAgreeWithOracleOnRandomText) {
    const Oracle &o = oracle();
    std::mt19937 rng(7);
    for (int iter = 0; iter < 20000; ++iter) {
        std::string in;
        int pieces = (int)(rng() % 12);
        for (int i = 0; i < pieces; ++i) {
            unsigned char b[4];
            switch (rng() % 4) {
            case 0:
                in += (char)(1 + rng() % 0x7F);
                break;
            case 1:
                in += (char)(0x80 + rng() % 0x80);
                break;
            default: {
                uint32_t cp = rng() % 0x110000;
                if (rng() % 4 == 0) cp = 0xFFFE + rng() % 2;
                if (!isScalar(cp) || cp == 0) cp = 0xFFFD;
                in.append(reinterpret_cast<char *>(b), encode(cp, b));
            }
            }
        }
        const unsigned char *s = u(in.c_str());

        std::string wantOut;
        int wantRemoved = 0;
        cxwStatus wantCheck = CXW_SUCCESS;
        for (const unsigned char *p = s; *p;) {
            Decoded d = o.decode(p);
            bool keep = isXmlChar(d.cp);
            if (keep)
                wantOut.append(reinterpret_cast<const char *>(p), d.advance);
            else
                ++wantRemoved;
            if (!keep && wantCheck == CXW_SUCCESS)
                wantCheck = d.cp < 0 ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER;
            p += d.advance;
        }

        // One byte of slack past the promised size shows an overrun without ASan.
        std::vector<unsigned char> out(in.size() + 2, 0xAA);
        int removed = cxwScrubText(w, s, out.data());
        ASSERT_EQ(out[in.size() + 1], 0xAA)
            << "output longer than input: " << hex(s, (int)in.size());
        std::string got(reinterpret_cast<const char *>(out.data()));
        ASSERT_EQ(got, wantOut) << hex(s, (int)in.size());
        ASSERT_EQ(removed, wantRemoved) << hex(s, (int)in.size());
        ASSERT_EQ(cxwCheckText(w, out.data()), CXW_SUCCESS) << hex(s, (int)in.size());
        ASSERT_EQ(cxwCheckText(w, s), wantCheck) << hex(s, (int)in.size());
    }
}

// ---- Names, through the declaration calls -------------------------------------

TEST_F(Text, NamesOfElementsAndAttributes) {
    struct Case {
        const char *name;
        cxwStatus want;
    } cases[] = {
        {"_ab.c-1", CXW_SUCCESS},
        {"\xC3\xA9", CXW_SUCCESS},          // U+00E9
        {"a\xC2\xB7\xCC\x80", CXW_SUCCESS}, // extender and combining char after the first
        {"\xE4\xB8\x80x", CXW_SUCCESS},     // ideographic first
        {":a", CXW_BAD_NAME},
        {"a:b", CXW_BAD_NAME},
        {"a:", CXW_BAD_NAME},
        {"1a", CXW_BAD_NAME},
        {"-a", CXW_BAD_NAME},
        {".a", CXW_BAD_NAME},
        {"\xC2\xB7"
         "a",
         CXW_BAD_NAME}, // U+00B7 first
        {"\xCC\x80"
         "a",
         CXW_BAD_NAME}, // combining char first
        {"", CXW_BAD_NAME},
        {nullptr, CXW_BAD_NAME},
        {"a b", CXW_BAD_NAME},
        {"a\x01", CXW_BAD_NAME},
        {"a\xEF\xBF\xBE", CXW_BAD_NAME}, // U+FFFE
        {"a\xC3", CXW_BAD_UTF8},         // malformed second character
        {"a\x80"
         "b",
         CXW_BAD_UTF8},
        {"ab\xED\xA0\x80", CXW_BAD_UTF8}, // surrogate later in the name
        {"\xC3", CXW_BAD_NAME},           // malformed first character
        {"\xFF"
         "a",
         CXW_BAD_NAME},
        {"a\xF0\x90\x80\x80", CXW_BAD_NAME}, // U+10000: no name character
        {"\xF0\x90\x80\x80", CXW_BAD_NAME},
    };
    for (const Case &k : cases) {
        const char *shown = k.name ? k.name : "(null)";
        cxwStatus st = CXW_INTERNAL_ERROR;
        cxwElement e = cxwDeclareElement(w, nullptr, u(k.name), &st);
        EXPECT_EQ(st, k.want) << "element " << shown;
        EXPECT_EQ(e != nullptr, k.want == CXW_SUCCESS) << "element " << shown;
        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, st)) << shown;

        st = CXW_INTERNAL_ERROR;
        cxwAttribute a = cxwDeclareAttribute(w, nullptr, u(k.name), &st);
        EXPECT_EQ(st, k.want) << "attribute " << shown;
        EXPECT_EQ(a != nullptr, k.want == CXW_SUCCESS) << "attribute " << shown;
        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, st)) << shown;
    }
}

} // namespace
