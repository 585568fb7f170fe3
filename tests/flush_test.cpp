// Flushing in the middle of a document: a reader on the other end of a pipe
// sees every call so far, a pending start tag included; the sender's flush
// is called; the states; failures of the flush and of the pending tag.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/channels.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// What the read end of a non-blocking pipe holds now.
std::string drain(int fd) {
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    return got;
}

TEST(Flush, ReaderOfAPipeSeesEveryCallSoFar) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    FILE *f = fdopen(fds[1], "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(setvbuf(f, nullptr, _IOFBF, 4096), 0); // as on a pipe or socket
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwXmlDeclaration(w, 0), CXW_SUCCESS);
    cxwStartElementLiteral(w, nullptr, u("log"));
    cxwAddAttributeLiteral(w, nullptr, u("id"), u("7"));
    EXPECT_EQ(drain(fds[0]), ""); // all in the stream's buffer
    ASSERT_EQ(cxwFlush(w), CXW_SUCCESS);
    EXPECT_EQ(drain(fds[0]), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log id=\"7\">");
    // The tag is written: it takes no more attributes.
    EXPECT_EQ(cxwAddAttributeLiteral(w, nullptr, u("late"), u("x")), CXW_SEQUENCE_ERROR);
    cxwAddText(w, u("entry 1"));
    EXPECT_EQ(drain(fds[0]), "");
    ASSERT_EQ(cxwFlush(w), CXW_SUCCESS);
    EXPECT_EQ(drain(fds[0]), "entry 1");
    cxwEndElement(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(drain(fds[0]), "</log>");
    cxwDispose(w);
    std::fclose(f);
    close(fds[0]);
}

// In every state but NO_DOC, on every channel: the flush adds no byte, the
// document goes on, and the sender's flush is called each time.
TEST(Flush, EveryStateEveryChannel) {
    auto document = [](bool flush) {
        return [flush](cxwWriter w) {
            auto f = [&] {
                if (flush) {
                    EXPECT_EQ(cxwFlush(w), CXW_SUCCESS);
                }
            };
            f(); // PRE_DOC
            cxwComment(w, u("c"));
            cxwStartElementLiteral(w, nullptr, u("r"));
            f(); // START_TAG
            cxwStartElementLiteral(w, nullptr, u("e"));
            cxwAddAttributeLiteral(w, nullptr, u("a"), u("1"));
            f(); // ATTRIBUTES
            cxwAddText(w, u("t"));
            f(); // CONTENT
            cxwEndElement(w);
            cxwEndElement(w);
            f(); // POST_DOC
        };
    };
    for (cxwtest::Channel c : cxwtest::kAllChannels) {
        SCOPED_TRACE(cxwtest::channelName(c));
        auto with = cxwtest::writeThrough(c, document(true));
        auto without = cxwtest::writeThrough(c, document(false));
        ASSERT_EQ(with.end, CXW_SUCCESS);
        EXPECT_EQ(with.out, "<!--c-->\n<r><e a=\"1\">t</e></r>");
        EXPECT_EQ(with.out, without.out);
    }
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    CaptureSink sink;
    EXPECT_EQ(cxwFlush(w), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwFlush(nullptr), CXW_SEQUENCE_ERROR);
    ASSERT_EQ(sink.start(w), CXW_SUCCESS);
    cxwStartElementLiteral(w, nullptr, u("r"));
    ASSERT_EQ(cxwFlush(w), CXW_SUCCESS);
    EXPECT_EQ(sink.flushes, 1);
    EXPECT_EQ(sink.out, "<r>"); // written before the sender's flush was called
    ASSERT_EQ(cxwFlush(w), CXW_SUCCESS);
    EXPECT_EQ(sink.flushes, 2);
    cxwEndElement(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.flushes, 3);
    EXPECT_EQ(cxwFlush(w), CXW_SEQUENCE_ERROR);
    cxwDispose(w);
}

// A failing sender flush: its status, and the document goes on.  A pending
// tag that cannot be written: its failure, and the sender's flush is not
// called.  A stream whose flush fails: CXW_IO_ERROR, and the document has
// failed, as after a failed final flush.
TEST(Flush, Failures) {
    for (cxwStatus failure : {CXW_IO_ERROR, CXW_MALFORMED_PI}) {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        CaptureSink sink;
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        cxwStartElementLiteral(w, nullptr, u("r"));
        sink.failFlush(1, failure);
        EXPECT_EQ(cxwFlush(w), failure);
        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, failure));
        EXPECT_EQ(sink.out, "<r>");
        EXPECT_EQ(cxwFlush(w), CXW_SUCCESS);
        sink.failWrite(sink.writes);
        cxwStartElementLiteral(w, nullptr, u("e"));
        EXPECT_EQ(cxwFlush(w), CXW_IO_ERROR); // the tag of e
        EXPECT_EQ(sink.flushes, 2);
        EXPECT_EQ(cxwFlush(w), CXW_SUCCESS);
        cxwEndElement(w);
        cxwEndElement(w);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(sink.out, "<r><e></e></r>");
        cxwDispose(w);
    }
    FILE *f = std::fopen("/dev/full", "w");
    if (f == nullptr) GTEST_SKIP() << "no /dev/full";
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    cxwStartElementLiteral(w, nullptr, u("r"));
    EXPECT_EQ(cxwAddText(w, u("held in the buffer")), CXW_SUCCESS);
    EXPECT_EQ(cxwFlush(w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(w), "I/O error");
    EXPECT_EQ(cxwEndElement(w), CXW_IO_ERROR);
    EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS);
    cxwDispose(w);
    std::fclose(f);
}

} // namespace
