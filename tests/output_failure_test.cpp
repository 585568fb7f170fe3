// Output that fails: a stream that refuses every write, a buffered stream
// whose flush fails, and senders that fail at a chosen write or flush.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "cxw/cxw.h"
#include "support/cookie.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

struct Writer {
    Writer() : w(cxwNew(nullptr, nullptr, nullptr)) {}
    ~Writer() { cxwDispose(w); }
    cxwWriter w;
};

// /dev/full refuses every write with ENOSPC.  A stream may hold part of a
// write that failed, so the document fails with it: every later call of the
// document reports CXW_IO_ERROR, until the document is abandoned.
TEST(OutputFailure, UnbufferedStreamReportsTheFailingWrite) {
    FILE *f = std::fopen("/dev/full", "w");
    if (f == nullptr) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(f, nullptr, _IONBF, 0);
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS); // nothing written yet
    EXPECT_EQ(cxwAddText(x.w, u("t")), CXW_IO_ERROR);                     // the start tag
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    EXPECT_EQ(cxwComment(x.w, u("c")), CXW_IO_ERROR);
    EXPECT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_IO_ERROR);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_EQ(cxwStartDocFile(x.w, f), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwAbandonDocument(x.w), CXW_SUCCESS);
    EXPECT_EQ(cxwAbandonDocument(x.w), CXW_SEQUENCE_ERROR); // no document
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
    if (f == nullptr) GTEST_SKIP() << "no /dev/full";
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddText(x.w, u("held in the stream's buffer")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(x.w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(x.w), "I/O error");
    // The C library has dropped the bytes it could not write: a second
    // attempt, with nothing left to flush, must not claim success.
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_EQ(cxwAbandonDocument(x.w), CXW_SUCCESS);
    std::fclose(f);
}

// A line-buffered stream whose writes fail: the C library reports the
// bytes of each call as written (the failure comes with the flush at a line
// feed and only sets the stream's error indicator), so the writer looks at
// the indicator: the failure is reported, the document fails.
TEST(OutputFailure, LineBufferedStreamWhoseWritesFail) {
    cxwtest::CookieStream stream(_IOLBF, 64);
    ASSERT_NE(stream.file, nullptr);
    stream.failWrite(0, true);
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, stream.file), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("r")), CXW_SUCCESS);
    cxwStatus first = CXW_SUCCESS;
    int reported = -1;
    for (int i = 0; i < 20 && first == CXW_SUCCESS; ++i) {
        first = cxwAddText(x.w, u("a line\n"));
        if (first != CXW_SUCCESS) reported = i;
    }
    EXPECT_EQ(first, CXW_IO_ERROR);
    EXPECT_EQ(reported, 0) << "the first line feed flushes and fails";
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    EXPECT_EQ(stream.out, "");
    EXPECT_EQ(cxwAbandonDocument(x.w), CXW_SUCCESS);
}

// A non-blocking pipe whose reader is slow (here: absent): once the pipe is
// full a write gets EAGAIN, and the C library drops bytes while fwrite
// reports them written.  The writer reports the failure, and what reached
// the pipe is the beginning of the document.
TEST(OutputFailure, NonBlockingPipeWithASlowReader) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
    FILE *f = fdopen(fds[1], "w");
    ASSERT_NE(f, nullptr);
    setvbuf(f, nullptr, _IOLBF, 0);
    long capacity = fcntl(fds[1], F_GETPIPE_SZ);
    Writer x;
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(x.w, nullptr, u("lines")), CXW_SUCCESS);
    std::string expected = "<lines>";
    const std::string line = "line of a condition document, with a line feed\n";
    int failures = 0, i = 0;
    for (; i < 20000 && failures == 0; ++i) {
        if (cxwAddText(x.w, u(line.c_str())) != CXW_SUCCESS) ++failures;
        expected += line;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_LT(long(i) * long(line.size()), 4 * capacity + 65536) << "reported late";
    EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR);
    EXPECT_EQ(cxwEndDocument(x.w), CXW_IO_ERROR);
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(expected.compare(0, got.size(), got), 0);
    EXPECT_EQ(cxwAbandonDocument(x.w), CXW_SUCCESS);
    std::fclose(f);
    close(fds[0]);
}

// A stream whose error indicator is already set cannot tell the writer of
// its own failures, so the writer does not start a document on it.
TEST(OutputFailure, StreamInErrorIsRefused) {
    FILE *f = std::fopen("/dev/null", "r");
    ASSERT_NE(f, nullptr);
    std::fputc('x', f); // not open for writing: sets the error indicator
    ASSERT_TRUE(std::ferror(f));
    Writer x;
    EXPECT_EQ(cxwStartDocFile(x.w, f), CXW_IO_ERROR);
    std::clearerr(f);
    std::fclose(f);
    f = std::tmpfile();
    ASSERT_EQ(cxwStartDocFile(x.w, f), CXW_SUCCESS);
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

// A start tag goes out in one write: a sender that refuses it has received
// nothing of it, and the tag stays pending, so the call made again gives the
// exact document; the same for the text after it and for an end tag.
TEST(OutputFailure, RefusedMarkupIsWrittenAgainExactly) {
    const std::string tag = "<p:e xmlns:p=\"urn:n\" a=\"1&amp;\" p:b=\"2\">";
    for (int k = 0; k < 3; ++k) {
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
        if (k < 2) {
            EXPECT_EQ(st, CXW_IO_ERROR);
            EXPECT_EQ(sink.out, k == 0 ? "" : tag);
            ASSERT_EQ(cxwAddText(x.w, u("t")), CXW_SUCCESS);
        } else {
            ASSERT_EQ(st, CXW_SUCCESS);
            EXPECT_EQ(cxwEndElement(x.w), CXW_IO_ERROR); // the end tag
            EXPECT_EQ(sink.out, tag + "t");
        }
        ASSERT_EQ(cxwEndElement(x.w), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(x.w), CXW_SUCCESS);
        EXPECT_EQ(sink.out, tag + "t</p:e>");
        EXPECT_EQ(sink.chunks.front(), tag);
    }
}

} // namespace
