// Output that fails: a stream that refuses every write, a buffered stream
// whose flush fails, and senders that fail at a chosen write or flush.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) { return reinterpret_cast<constUtf8>(s); }

struct Writer {
    Writer() : w(cxwNew(nullptr, nullptr, nullptr)) {}
    ~Writer() { cxwDispose(w); }
    cxwWriter w;
};

// /dev/full refuses every write with ENOSPC.
TEST(OutputFailure, UnbufferedStreamReportsTheFailingWrite) {
    FILE *f = std::fopen("/dev/full", "w");
    if (f == nullptr)
        GTEST_SKIP() << "no /dev/full";
    std::setvbuf(f, nullptr, _IONBF, 0);
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    EXPECT_EQ(cxwComment(x.w, u("c")), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS); // nothing written yet
    EXPECT_EQ(cxwAddText(x.w, u("t")), CXW_IO_ERROR); // the start tag
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    std::fclose(f);
}

// A stream already used for wide characters takes no bytes: every write of
// the document is refused, as fwrite refuses it, and nothing is claimed written.
TEST(OutputFailure, WideOrientedStreamIsRefused) {
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_GT(std::fwide(f, 1), 0);
    ASSERT_GE(std::fwprintf(f, L"W"), 0);
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("doc")), CXW_SUCCESS); // nothing written yet
    EXPECT_EQ(cxwAddText(x.w, u("hello")), CXW_IO_ERROR);
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    std::fclose(f);
}

TEST(OutputFailure, BufferedStreamReportsTheFailingFlush) {
    FILE *f = std::fopen("/dev/full", "w");
    if (f == nullptr)
        GTEST_SKIP() << "no /dev/full";
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddText(x.w, u("held in the stream's buffer")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(x.w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    std::fclose(f);
}

// Whatever status a sender returns is passed on by the call that wrote.
TEST(OutputFailure, SenderStatusIsPassedOn) {
    for (cxwStatus failure : {CXW_IO_ERROR, CXW_ALLOC_FAILED, CXW_INTERNAL_ERROR}) {
        SCOPED_TRACE(failure);
        Writer x;
        CaptureSink sink;
        ASSERT_EQ(sink.start(x.w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS);
        sink.failWrite(0, failure, /*once=*/false);
        EXPECT_EQ(cxwAddText(x.w, u("a&b")), failure);
        EXPECT_STREQ(cxwLastErrorMessage(x.w), cxwGetErrorMessage(x.w, failure));
        EXPECT_EQ(cxwComment(x.w, u("c")), failure);
        EXPECT_EQ(sink.out, "");
    }
}

TEST(OutputFailure, FailedFlushLeavesTheDocumentOpen) {
    Writer x;
    CaptureSink sink;
    ASSERT_EQ(sink.start(x.w), CXW_SUCCESS);
    cxwStartElementLiteral(x.w, nullptr, u("r"));
    cxwEndElement(x.w);
    sink.failFlush(1, CXW_IO_ERROR);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    // Still after the root: a comment is accepted, a new document is not.
    EXPECT_EQ(cxwStartDocSender(x.w, sink.sender()), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwComment(x.w, u("c")), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_SUCCESS);
    EXPECT_EQ(sink.flushes, 2);
    EXPECT_EQ(sink.out, "<r></r>\n<!--c-->");
    EXPECT_EQ(sink.start(x.w), CXW_SUCCESS);
}

// A start tag whose writing failed stays pending and is written again, from
// its beginning, by the next call: for every write of the tag that can fail.
TEST(OutputFailure, PendingStartTagIsWrittenAgainWhole) {
    const std::string tag = "<p:e xmlns:p=\"urn:n\" a=\"1&amp;\" p:b=\"2\">";
    for (int k = 0;; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        Writer x;
        CaptureSink sink;
        cxwStatus st;
        cxwNamespace n = cxwDeclareNamespace(x.w, u("urn:n"), u("p"), &st);
        cxwElement e = cxwDeclareElement(x.w, n, u("e"), &st);
        cxwAttribute a = cxwDeclareAttribute(x.w, nullptr, u("a"), &st);
        cxwAttribute b = cxwDeclareAttribute(x.w, n, u("b"), &st);
        ASSERT_EQ(sink.start(x.w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
        ASSERT_EQ(cxwAddAttribute(a, u("1&")), CXW_SUCCESS);
        ASSERT_EQ(cxwAddAttribute(b, u("2")), CXW_SUCCESS);
        sink.failWrite(k);
        st = cxwAddText(x.w, u("t"));
        if (sink.failedWrites == 0) { // past the last write: the failure was never hit
            EXPECT_EQ(st, CXW_SUCCESS);
            EXPECT_GT(k, 1);
            break;
        }
        EXPECT_EQ(st, CXW_IO_ERROR);
        std::string partial = sink.out;
        if (partial.size() >= tag.size()) {
            // The tag went out; the text failed (state CONTENT: text again).
            EXPECT_EQ(partial, tag);
            ASSERT_EQ(cxwAddText(x.w, u("t")), CXW_SUCCESS);
            EXPECT_EQ(sink.out, tag + "t");
        } else {
            EXPECT_EQ(tag.compare(0, partial.size(), partial), 0) << partial;
            ASSERT_EQ(cxwAddText(x.w, u("t")), CXW_SUCCESS);
            EXPECT_EQ(sink.out, partial + tag + "t");
        }
        ASSERT_EQ(cxwEndElement(x.w), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(x.w), CXW_SUCCESS);
        // What follows the partial bytes is a whole, correct document.
        cxwtest::ModelBuilder m;
        m.startElement(std::string("urn:n"), "e");
        m.attribute({}, "a", "1&");
        m.attribute(std::string("urn:n"), "b", "2");
        m.text("t");
        std::string rest = sink.out.substr(partial.size() >= tag.size() ? 0 : partial.size());
        EXPECT_TRUE(cxwtest::checkDocument(rest, m.doc()));
        ASSERT_LT(k, 100);
    }
}

// A failing end tag leaves the element open: ending it again works.
TEST(OutputFailure, FailedEndTagCanBeRetried) {
    Writer x;
    CaptureSink sink;
    ASSERT_EQ(sink.start(x.w), CXW_SUCCESS);
    cxwStartElementLiteral(x.w, nullptr, u("r"));
    cxwAddText(x.w, u("t"));
    sink.failWrite(sink.writes);
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    std::string partial = sink.out;
    EXPECT_EQ(cxwEndElement(x.w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_SUCCESS);
    EXPECT_EQ(sink.out.substr(partial.size()).substr(0, 2), "</") << cxwtest::quoted(sink.out);
}

} // namespace
