// The quick ways of content on a stream (short text composed in place,
// comments and PIs of plain ASCII text, the end tag of an empty element)
// against the whole way a sender takes: on thousands of random texts, targets
// and values, near and across the lengths where the quick ways stop, each
// call gives the same status, the same detail and the same bytes on both.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/sink.h"

namespace {

constUtf8 u(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

enum class Kind { Text, Comment, PI, EmptyElement };

struct Outcome {
    cxwStatus st;
    std::string detail, bytes;
    cxwStatus end; // of the document
};

// Inside an element's content (or behind its pending start tag), one call
// of `kind` with a and b, then the document ended.
Outcome run(bool stream, Kind kind, bool pending, const std::string &a, const std::string &b) {
    Outcome o{CXW_SUCCESS, "", "", CXW_SUCCESS};
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    cxwStatus st;
    cxwElement r = cxwDeclareElement(w, nullptr, u("r"), &st);
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    cxwAttribute at = cxwDeclareAttribute(w, nullptr, u("at"), &st);
    cxwtest::CaptureSink sink;
    FILE *f = nullptr;
    static char buf[1 << 16];
    if (stream) {
        f = tmpfile();
        EXPECT_NE(f, nullptr);
        if (!f) return o;
        setvbuf(f, buf, _IOFBF, sizeof buf);
        EXPECT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    } else {
        EXPECT_EQ(sink.start(w), CXW_SUCCESS);
    }
    EXPECT_EQ(cxwStartElement(r), CXW_SUCCESS);
    if (!pending) {
        EXPECT_EQ(cxwAddText(w, u("x")), CXW_SUCCESS);
    }
    switch (kind) {
    case Kind::Text:
        o.st = cxwAddCountedText(w, u(a), int(a.size()));
        break;
    case Kind::Comment:
        o.st = cxwComment(w, u(a));
        break;
    case Kind::PI:
        o.st = cxwPI(w, u(a), u(b));
        break;
    case Kind::EmptyElement:
        EXPECT_EQ(cxwStartElement(e), CXW_SUCCESS);
        if (!b.empty()) cxwAddAttribute(at, u(b));
        o.st = cxwEndElement(w);
        break;
    }
    o.detail = o.st == CXW_SUCCESS ? "" : cxwLastErrorDetail(w);
    o.end = cxwEndElement(w);
    if (o.end == CXW_SUCCESS) o.end = cxwEndDocument(w);
    if (f) {
        long n = ftell(f);
        rewind(f);
        o.bytes.assign(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) o.bytes.resize(fread(&o.bytes[0], 1, o.bytes.size(), f));
        fclose(f);
    } else {
        o.bytes = sink.out;
    }
    cxwDispose(w);
    return o;
}

// Pieces that meet every test of the quick ways: the escapes, white space
// and the carriage return, dashes and "?>", bytes beyond ASCII (an XML
// character, a non-character, a stray byte, four bytes), a control
// character, cases of "xml" and what an NCName may not hold.
const std::vector<std::string> kPieces = {"a",
                                          "Z",
                                          "0",
                                          ".",
                                          "_",
                                          "-",
                                          "--",
                                          "?",
                                          ">",
                                          "?>",
                                          "<",
                                          "&",
                                          " ",
                                          "\t",
                                          "\n",
                                          "\r",
                                          "\x01",
                                          "\xC3\xA9",
                                          "\xEF\xBF\xBE",
                                          "\x80",
                                          "xml",
                                          "XmL",
                                          ":",
                                          "\xF0\x9F\x98\x80",
                                          "]]>"};

std::string randomText(std::mt19937 &rng, bool nul) {
    std::string s;
    // Mostly short, sometimes a plain run that crosses 64 and 128 bytes.
    if (rng() % 4 == 0) s.assign(40 + rng() % 100, 'p');
    int pieces = int(rng() % 12);
    for (int i = 0; i < pieces; ++i) {
        if (nul && rng() % 40 == 0)
            s.push_back('\0');
        else
            s += kPieces[rng() % kPieces.size()];
        // Some texts are cut into plain letters only.
        if (rng() % 3 == 0) s += "bc";
    }
    // A third of them plain ASCII letters only, as most markup is.
    if (rng() % 3 == 0)
        for (char &c : s)
            if (static_cast<unsigned char>(c) >= 0x80 || c < ' ') c = 'q';
    return s;
}

TEST(QuickContent, StreamAndSenderAgreeOnRandomCalls) {
    std::mt19937 rng(20270103);
    for (int i = 0; i < 6000; ++i) {
        Kind kind = Kind(i % 4);
        bool pending = rng() % 5 == 0;
        std::string a = randomText(rng, kind == Kind::Text);
        std::string b = randomText(rng, false);
        if (kind == Kind::PI && rng() % 2) {
            // A target that is mostly an NCName.
            a = std::string(1, "xX_a:"[rng() % 5]) + a.substr(0, rng() % 4);
            if (rng() % 3 == 0) a = "xml-stylesheet";
        }
        if (kind == Kind::EmptyElement && rng() % 2) b.clear();
        Outcome s = run(true, kind, pending, a, b);
        Outcome t = run(false, kind, pending, a, b);
        SCOPED_TRACE(::testing::Message()
                     << "kind " << int(kind) << " a \"" << a << "\" b \"" << b << "\"");
        ASSERT_EQ(s.st, t.st);
        ASSERT_EQ(s.detail, t.detail);
        ASSERT_EQ(s.bytes, t.bytes);
        ASSERT_EQ(s.end, t.end);
    }
}

} // namespace
