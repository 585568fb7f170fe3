// Output to memory: the bytes handed over, who owns them and when they are
// released, documents on other channels between memory documents, and
// allocation failures while the buffer grows (every call that fails takes
// back what it wrote, so nothing written before is lost and a retry is
// exact).  The allocation sweep over a whole memory document is in
// alloc_failure_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/channels.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxw_test::CountingAlloc;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

void smallDocument(cxwWriter w) {
    cxwStartElementLiteral(w, nullptr, u("r"));
    cxwAddAttributeLiteral(w, nullptr, u("a"), u("1"));
    cxwAddText(w, u("t&"));
    cxwEndElement(w);
}

TEST(MemoryOutput, TakingAndReleasing) {
    CountingAlloc mem;
    cxwWriter w = mem.newWriter();
    unsigned char sentinel = 0;
    utf8 bytes = &sentinel;
    size_t n = 7;
    // Nothing to take before a memory document has ended.
    EXPECT_EQ(cxwTakeDocument(w, &bytes, &n), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(n, 0u);
    // The document's names declared once, on a stream, so that the blocks
    // counted from here on are the memory documents'.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    smallDocument(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    std::fclose(f);
    long before = mem.live;
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    EXPECT_EQ(mem.live, before); // nothing allocated yet
    EXPECT_EQ(cxwStartDocMemory(w), CXW_SEQUENCE_ERROR);
    smallDocument(w);
    EXPECT_EQ(cxwTakeDocument(w, &bytes, &n), CXW_SEQUENCE_ERROR); // not ended
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(mem.live, before + 1); // the buffer, from the hooks
    // The length alone, then the bytes.
    EXPECT_EQ(cxwTakeDocument(w, nullptr, &n), CXW_SUCCESS);
    EXPECT_EQ(n, 19u);
    EXPECT_EQ(cxwTakeDocument(w, &bytes, nullptr), CXW_SUCCESS);
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(bytes), "<r a=\"1\">t&amp;</r>");
    utf8 again = &sentinel;
    EXPECT_EQ(cxwTakeDocument(w, &again, &n), CXW_SEQUENCE_ERROR); // taken
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(mem.live, before + 1);
    cxwReleaseDocument(w, bytes);
    EXPECT_EQ(mem.live, before);
    cxwReleaseDocument(w, nullptr);

    // Bytes never taken go with the next memory document, with the writer, or
    // when the document is abandoned.
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    smallDocument(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(mem.live, before + 1);
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    EXPECT_EQ(mem.live, before);
    // An abandoned memory document is released at once: none to take.
    smallDocument(w);
    ASSERT_EQ(cxwAbandonDocument(w), CXW_SUCCESS);
    EXPECT_EQ(mem.live, before);
    EXPECT_EQ(cxwTakeDocument(w, &bytes, &n), CXW_SEQUENCE_ERROR);
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    smallDocument(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    cxwDispose(w);
    EXPECT_EQ(mem.live, 0);
    EXPECT_EQ(mem.foreign, 0);
}

// A document on another channel between two memory documents: each gets
// its own bytes, and a waiting memory document is not handed over by a
// document on another channel.
TEST(MemoryOutput, BetweenOtherChannels) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    smallDocument(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    cxwtest::CaptureSink sink;
    ASSERT_EQ(sink.start(w), CXW_SUCCESS);
    cxwStartElementLiteral(w, nullptr, u("s"));
    cxwEndElement(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<s></s>");
    utf8 bytes;
    size_t n;
    EXPECT_EQ(cxwTakeDocument(w, &bytes, &n), CXW_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), n), "<r a=\"1\">t&amp;</r>");
    cxwReleaseDocument(w, bytes);
    cxwDispose(w);
}

// Allocation refused while the buffer grows in the middle of a call: the
// call reports CXW_ALLOC_FAILED and takes back the runs it had written, so
// the document holds exactly the successful calls; made again once memory is
// back, the call gives the bytes of a clean run.
TEST(MemoryOutput, GrowthFailureTakesBackTheCall) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "abc&<>\r";
    std::string escaped;
    for (int i = 0; i < 300; ++i)
        escaped += "abc&amp;&lt;&gt;&#xD;";
    std::string comment(3000, 'c');
    struct Row {
        const char *what;
        std::function<cxwStatus(cxwWriter)> call;
        std::string bytes;
    };
    const Row rows[] = {
        {"text", [&](cxwWriter w) { return cxwAddText(w, u(text)); }, escaped},
        {"bounded text",
         [&](cxwWriter w) { return cxwAddBoundedText(w, u(text), u(text) + text.size()); },
         escaped},
        {"comment", [&](cxwWriter w) { return cxwComment(w, u(comment)); },
         "<!--" + comment + "-->"},
        {"PI", [&](cxwWriter w) { return cxwPI(w, u("t"), u(comment)); }, "<?t " + comment + "?>"},
    };
    for (const Row &r : rows) {
        // Refuse every block from `limit` bytes on, for a range of limits, so
        // that the growth fails at different points of the call.
        for (int limit = 64; limit <= 8192; limit *= 2) {
            SCOPED_TRACE(std::string(r.what) + ", blocks of " + std::to_string(limit) +
                         " bytes refused");
            CountingAlloc mem;
            cxwWriter w = mem.newWriter();
            ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
            cxwStartElementLiteral(w, nullptr, u("r"));
            cxwAddText(w, u("before"));
            mem.failIf = [limit](int size) { return size >= limit; };
            cxwStatus st = r.call(w);
            mem.failIf = nullptr;
            if (st != CXW_SUCCESS) {
                EXPECT_EQ(st, CXW_ALLOC_FAILED);
                EXPECT_STREQ(cxwLastErrorMessage(w), "Memory allocation failed");
                EXPECT_EQ(r.call(w), CXW_SUCCESS); // made again
            }
            cxwAddText(w, u("after"));
            cxwEndElement(w);
            ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
            utf8 bytes;
            size_t n;
            ASSERT_EQ(cxwTakeDocument(w, &bytes, &n), CXW_SUCCESS);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), n),
                      "<r>before" + r.bytes + "after</r>");
            cxwReleaseDocument(w, bytes);
            cxwDispose(w);
            EXPECT_EQ(mem.live, 0);
        }
    }
}

// A large document: the buffer doubles many times, and the bytes are those
// a sender receives.
TEST(MemoryOutput, LargeDocumentMatchesTheSender) {
    auto body = [](cxwWriter w) {
        cxwStartElementLiteral(w, nullptr, u("r"));
        for (int i = 0; i < 20000; ++i) {
            cxwStartElementLiteral(w, nullptr, u("e"));
            cxwAddAttributeLiteral(w, nullptr, u("i"), u(std::to_string(i)));
            cxwAddText(w, u("x&y"));
            cxwEndElement(w);
        }
        cxwEndElement(w);
    };
    auto memory = cxwtest::writeThrough(cxwtest::Channel::Memory, body);
    auto sender = cxwtest::writeThrough(cxwtest::Channel::Sender, body);
    ASSERT_EQ(memory.end, CXW_SUCCESS);
    EXPECT_GT(memory.out.size(), 400000u);
    EXPECT_TRUE(memory.out == sender.out);
}

} // namespace
