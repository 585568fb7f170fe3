// Start and end tags through every channel: names whose markup ends at and
// around the 16- and 32-byte chunks the tags are copied in, values around
// the chunks they are scanned in, elements written with their usual prefix,
// with another one and with none, written to a sender, to memory, and to
// streams whose buffer runs out at every place of a tag (a small buffer),
// never shows room (line-buffered, unbuffered) or has room to spare.  Every
// channel gives the same bytes, and they mean the calls (libxml2).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

constUtf8 u(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

enum class Channel { Sender, Memory, Stream, SmallBuffer, LineBuffered, Unbuffered };

struct Names {
    cxwNamespace ns;
    std::vector<cxwElement> plain, usual, other;
    std::vector<cxwAttribute> attrs, nsAttrs;
};

// With the prefix "p:" 14 and 30 make qualified names of 16 and 32 bytes.
const int kLengths[] = {1, 7, 14, 15, 16, 17, 30, 31, 32, 33, 48};

std::string nameOf(char c, int n) {
    std::string s(size_t(n), c);
    for (int i = 1; i < n; i += 5)
        s[size_t(i)] = char('0' + i % 10);
    return s;
}

// The calls of the document, made on w, and their meaning in *m.
void writeDocument(cxwWriter w, const Names &x, cxwtest::ModelBuilder *m) {
    const std::string uri = "urn:x";
    ASSERT_EQ(cxwStartElement(x.plain[0]), CXW_SUCCESS);
    m->startElement(std::nullopt, "r");
    for (size_t i = 0; i < x.usual.size(); ++i) {
        int len = kLengths[i];
        std::string value = nameOf('v', len);
        // In no namespace, with attributes in no namespace and in one.
        ASSERT_EQ(cxwStartElement(x.plain[i + 1]), CXW_SUCCESS);
        m->startElement(std::nullopt, nameOf('e', len));
        ASSERT_EQ(cxwAddAttribute(x.attrs[i], u(value)), CXW_SUCCESS);
        m->attribute(std::nullopt, nameOf('a', len), value);
        // In a namespace, with its usual prefix, then with another one.
        ASSERT_EQ(cxwStartElement(x.usual[i]), CXW_SUCCESS);
        m->startElement(uri, nameOf('u', len));
        ASSERT_EQ(cxwAddAttribute(x.attrs[i], u(value + "w")), CXW_SUCCESS);
        m->attribute(std::nullopt, nameOf('a', len), value + "w");
        ASSERT_EQ(cxwAddAttribute(x.nsAttrs[i], u(value.substr(1))), CXW_SUCCESS);
        m->attribute(uri, nameOf('n', len), value.substr(1));
        ASSERT_EQ(cxwStartElement(x.other[i]), CXW_SUCCESS);
        m->startElement(uri, nameOf('o', len));
        ASSERT_EQ(cxwAddNamespace(x.ns, u("qq")), CXW_SUCCESS);
        ASSERT_EQ(cxwAddAttribute(x.nsAttrs[i], u(value)), CXW_SUCCESS);
        m->attribute(uri, nameOf('n', len), value);
        ASSERT_EQ(cxwAddText(w, u(value)), CXW_SUCCESS);
        m->text(value);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            m->endElement();
        }
    }
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    m->endElement();
}

std::string run(cxwWriter w, const Names &x, Channel c, cxwtest::ModelBuilder *m) {
    cxwtest::CaptureSink sink;
    FILE *f = nullptr;
    static char small[37];
    if (c == Channel::Sender) {
        EXPECT_EQ(sink.start(w), CXW_SUCCESS);
    } else if (c == Channel::Memory) {
        EXPECT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    } else {
        f = tmpfile();
        if (!f) return "(no temporary file)";
        if (c == Channel::SmallBuffer) setvbuf(f, small, _IOFBF, sizeof small);
        if (c == Channel::LineBuffered) setvbuf(f, nullptr, _IOLBF, 256);
        if (c == Channel::Unbuffered) setvbuf(f, nullptr, _IONBF, 0);
        EXPECT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    }
    writeDocument(w, x, m);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    std::string bytes = sink.out;
    if (c == Channel::Memory) {
        utf8 b = nullptr;
        size_t n = 0;
        EXPECT_EQ(cxwTakeDocument(w, &b, &n), CXW_SUCCESS);
        if (b) bytes.assign(reinterpret_cast<char *>(b), n);
        cxwReleaseDocument(w, b);
    }
    if (f) {
        long n = ftell(f);
        rewind(f);
        bytes.assign(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
        fclose(f);
    }
    return bytes;
}

TEST(TagChannels, EveryChannelWritesTheSameTags) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    Names x;
    x.ns = cxwDeclareNamespace(w, u("urn:x"), u("p"), &st);
    ASSERT_NE(x.ns, nullptr);
    x.plain.push_back(cxwDeclareElement(w, nullptr, u("r"), &st));
    for (int len : kLengths) {
        x.plain.push_back(cxwDeclareElement(w, nullptr, u(nameOf('e', len)), &st));
        x.usual.push_back(cxwDeclareElement(w, x.ns, u(nameOf('u', len)), &st));
        x.other.push_back(cxwDeclareElement(w, x.ns, u(nameOf('o', len)), &st));
        x.attrs.push_back(cxwDeclareAttribute(w, nullptr, u(nameOf('a', len)), &st));
        x.nsAttrs.push_back(cxwDeclareAttribute(w, x.ns, u(nameOf('n', len)), &st));
        ASSERT_EQ(st, CXW_SUCCESS);
    }
    std::string first;
    for (Channel c : {Channel::Sender, Channel::Memory, Channel::Stream, Channel::SmallBuffer,
                      Channel::LineBuffered, Channel::Unbuffered}) {
        SCOPED_TRACE(int(c));
        cxwtest::ModelBuilder m;
        std::string bytes = run(w, x, c, &m);
        if (first.empty()) {
            first = bytes;
            EXPECT_TRUE(cxwtest::checkDocument(bytes, m.doc()));
        }
        EXPECT_EQ(bytes, first);
    }
    cxwDispose(w);
}

} // namespace
