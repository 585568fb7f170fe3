// Output failure at every point.  A document that reaches every kind of
// write (start tags with attributes and namespace declarations, escaped and
// plain text, comments and PIs before, inside and after the root, end tags)
// is written to a sender whose k-th write fails, for every k:
//  - once: exactly the call that made write k reports the sender's status,
//    unchanged, and cxwLastErrorMessage its message; every other call
//    succeeds;
//  - for good from k on: the bytes accepted are the first k writes of a
//    clean run, every call that writes reports the failure, and once the
//    sender works again the document can be finished and the next document
//    on the same writer is the clean one.
// Then streams on /dev/full, unbuffered and buffered, and the three tools
// with their output on /dev/full, on a file that cannot be opened and on a
// full disk: the failure is reported and nothing is claimed written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) { return reinterpret_cast<constUtf8>(s); }

struct Handles {
    cxwNamespace d, p;
    cxwElement root, item, plain;
    cxwAttribute a, b, pa, lang;
};

Handles declare(cxwWriter w) {
    cxwStatus st;
    Handles h;
    h.d = cxwDeclareNamespace(w, u("urn:io:d"), u(""), &st);
    h.p = cxwDeclareNamespace(w, u("urn:io:p"), u("p"), &st);
    cxwNamespace x = cxwDeclareNamespace(w, u("http://www.w3.org/XML/1998/namespace"), nullptr, &st);
    h.root = cxwDeclareElement(w, h.d, u("root"), &st);
    h.item = cxwDeclareElement(w, h.p, u("item"), &st);
    h.plain = cxwDeclareElement(w, nullptr, u("plain"), &st);
    h.a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    h.b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    h.pa = cxwDeclareAttribute(w, h.p, u("pa"), &st);
    h.lang = cxwDeclareAttribute(w, x, u("lang"), &st);
    return h;
}

// The document's calls, one by one.
std::vector<std::function<cxwStatus()>> documentCalls(cxwWriter w, const Handles &h) {
    return {
        [=] { return cxwComment(w, u("before")); },
        [=] { return cxwPI(w, u("pre"), u("x")); },
        [=] { return cxwStartElement(h.root); },
        [=] { return cxwAddAttribute(h.b, u("2\t\"")); },
        [=] { return cxwAddAttribute(h.a, u("1<&")); },
        [=] { return cxwStartElement(h.item); },
        [=] { return cxwAddAttribute(h.pa, u("v")); },
        [=] { return cxwAddCountedAttribute(h.lang, u("en-GB"), 2); },
        [=] { return cxwAddText(w, u("a&b<c>d\re")); },
        [=] { return cxwAddCharacter(w, '&'); },
        [=] { return cxwAddCountedText(w, u("plain text"), 5); },
        [=] { return cxwStartElement(h.plain); },
        [=] { return cxwComment(w, u("inside")); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwPI(w, u("in"), u("")); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwStartElementLiteral(w, u("urn:io:lit"), u("lit")); },
        [=] { return cxwAddAttributeLiteral(w, u("urn:io:lit2"), u("la"), u("z")); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwComment(w, u("after")); },
        [=] { return cxwPI(w, u("post"), u("y")); },
    };
}

struct Outcome {
    std::vector<cxwStatus> statuses;
    std::vector<cxwStatus> retried;  // the second answer of a failed call made again
    std::vector<std::string> chunks;  // the writes accepted
    size_t failedFrom = 0, failedTo = 0; // the chunks the failed attempt wrote
    std::vector<int> writesBefore; // writes attempted before each call
    std::string out;
    int writes = 0;
};

// Writes the document on a fresh writer, the sink failing as `arrange` sets.
Outcome writeDocument(const std::function<void(CaptureSink &)> &arrange, cxwWriter *keep = nullptr,
                      CaptureSink *sinkOut = nullptr, bool retry = false) {
    Outcome r;
    CaptureSink local;
    CaptureSink &sink = sinkOut ? *sinkOut : local;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    Handles h = declare(w);
    EXPECT_EQ(sink.start(w), CXW_SUCCESS);
    arrange(sink);
    for (auto &call : documentCalls(w, h)) {
        r.writesBefore.push_back(sink.writes);
        size_t chunksBefore = sink.chunks.size();
        cxwStatus st = call();
        r.statuses.push_back(st);
        if (st != CXW_SUCCESS) {
            EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, st));
        }
        if (retry && st != CXW_SUCCESS) {
            r.failedFrom = chunksBefore;
            r.failedTo = sink.chunks.size();
            r.retried.push_back(call());
        }
    }
    r.chunks = sink.chunks;
    r.out = sink.out;
    r.writes = sink.writes;
    if (keep)
        *keep = w;
    else
        cxwDispose(w);
    return r;
}

TEST(IoFailure, SenderFailingOnceAtEveryWrite) {
    Outcome clean = writeDocument([](CaptureSink &) {});
    for (cxwStatus st : clean.statuses) {
        ASSERT_EQ(st, CXW_SUCCESS);
    }
    ASSERT_TRUE(cxwtest::isCanonical(clean.out));
    std::printf("[ figures  ] %d write points\n", clean.writes);
    // A status of the sender's own choosing is passed on unchanged.
    for (cxwStatus failure : {CXW_IO_ERROR, CXW_MALFORMED_PI}) {
        for (int k = 0; k < clean.writes; ++k) {
            Outcome r = writeDocument([&](CaptureSink &s) { s.failWrite(k, failure, true); },
                                      nullptr, nullptr, true);
            int reported = 0;
            for (size_t i = 0; i < r.statuses.size(); ++i) {
                int from = r.writesBefore[i];
                int to = i + 1 < r.writesBefore.size() ? r.writesBefore[i + 1] : r.writes;
                if (from <= k && k < to) {
                    EXPECT_EQ(r.statuses[i], failure) << "write " << k << ", call " << i;
                    ++reported;
                } else {
                    EXPECT_EQ(r.statuses[i], CXW_SUCCESS) << "write " << k << ", call " << i;
                }
            }
            EXPECT_EQ(reported, 1) << "write " << k;
            // Made again, the failed call writes again what it had not
            // finished (a start tag from its beginning): the output is the
            // clean one with some of the failed attempt's writes repeated.
            ASSERT_EQ(r.retried.size(), 1u) << "write " << k;
            EXPECT_EQ(r.retried[0], CXW_SUCCESS) << "write " << k;
            std::string rest;
            for (size_t i = r.failedTo; i < r.chunks.size(); ++i) rest += r.chunks[i];
            bool matches = false;
            std::string head;
            for (size_t j = 0; j <= r.failedTo && !matches; ++j) {
                if (j >= r.failedFrom && head + rest == clean.out) matches = true;
                if (j < r.chunks.size()) head += r.chunks[j];
            }
            EXPECT_TRUE(matches) << "write " << k << ": " << cxwtest::quoted(r.out);
        }
    }
}

TEST(IoFailure, SenderFailingForGoodFromEveryWrite) {
    CaptureSink cleanSink;
    Outcome clean = writeDocument([](CaptureSink &) {}, nullptr, &cleanSink);
    for (int k = 0; k < clean.writes; ++k) {
        CaptureSink sink;
        cxwWriter w = nullptr;
        Outcome r = writeDocument([&](CaptureSink &s) { s.failWrite(k, CXW_IO_ERROR, false); }, &w, &sink);
        // Nothing beyond the writes that succeeded.
        std::string firstK;
        for (int i = 0; i < k; ++i) firstK += cleanSink.chunks[size_t(i)];
        EXPECT_EQ(r.out, firstK) << "writes fail from " << k;
        for (size_t i = 0; i < r.statuses.size(); ++i) {
            bool wrote = r.writesBefore[i] <
                         (i + 1 < r.writesBefore.size() ? r.writesBefore[i + 1] : r.writes);
            bool failedWrite = wrote && (i + 1 < r.writesBefore.size() ? r.writesBefore[i + 1] : r.writes) > k;
            if (failedWrite) {
                EXPECT_EQ(r.statuses[i], CXW_IO_ERROR) << "from " << k << ", call " << i;
            }
        }
        // The sender works again: the document can be finished, and the next
        // one on this writer is the clean document.
        sink.reset();
        for (int i = 0; i < 100 && cxwEndElement(w) == CXW_SUCCESS; ++i) {
        }
        if (cxwEndDocument(w) != CXW_SUCCESS) {
            ASSERT_EQ(cxwStartElementLiteral(w, nullptr, u("root")), CXW_SUCCESS) << "from " << k;
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS) << "from " << k;
        }
        sink.reset();
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        Handles h = declare(w);
        for (auto &call : documentCalls(w, h)) {
            EXPECT_EQ(call(), CXW_SUCCESS) << "from " << k;
        }
        EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(sink.out, clean.out) << "next document after writes failed from " << k;
        cxwDispose(w);
    }
}

TEST(IoFailure, FailedFlushLeavesTheDocumentOpen) {
    CaptureSink sink;
    cxwWriter w = nullptr;
    writeDocument([](CaptureSink &) {}, &w, &sink);
    sink.failFlush(1);
    EXPECT_EQ(cxwEndDocument(w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(w), "I/O error");
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    cxwDispose(w);
}

// ---- Streams -----------------------------------------------------------------

TEST(IoFailure, StreamOnDevFull) {
    struct Mode {
        const char *what;
        int buffering;
        size_t size;
    };
    for (Mode m : {Mode{"unbuffered", _IONBF, 0}, Mode{"buffered, 64 bytes", _IOFBF, 64},
                   Mode{"buffered, default size", -1, 0}}) {
        FILE *f = std::fopen("/dev/full", "w");
        ASSERT_NE(f, nullptr);
        if (m.buffering >= 0) {
            ASSERT_EQ(std::setvbuf(f, nullptr, m.buffering, m.size), 0);
        }
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        Handles h = declare(w);
        ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
        int failures = 0;
        for (auto &call : documentCalls(w, h)) {
            cxwStatus st = call();
            if (st != CXW_SUCCESS) {
                EXPECT_EQ(st, CXW_IO_ERROR) << m.what;
                EXPECT_STREQ(cxwLastErrorMessage(w), "I/O error") << m.what;
                ++failures;
            }
        }
        if (m.buffering == _IONBF) {
            EXPECT_GT(failures, 0) << m.what;
        }
        // Nothing reached the device, so the end of the document may not
        // claim otherwise.
        for (int i = 0; i < 100 && cxwEndElement(w) == CXW_SUCCESS; ++i) {
        }
        EXPECT_NE(cxwEndDocument(w), CXW_SUCCESS) << m.what;
        cxwDispose(w);
        std::fclose(f);
    }
}

// ---- Tools -------------------------------------------------------------------

#ifdef CXW_TOOLS_DIR
std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One row per failure kind; the tools' own tests go through every file.
TEST(IoFailure, ToolsReportFailedOutput) {
    struct Row {
        const char *what;
        const char *tool;
        const char *prepare; // shell commands run in the empty working directory
        const char *stdoutTo;
    };
    const Row rows[] = {
        {"standard output on /dev/full", "pxAlignment", "", "/dev/full"},
        {"standard output on /dev/full", "qwAlignment", "", "/dev/full"},
        {"standard output on /dev/full", "pxCond", "", "/dev/full"},
        {"an output file that cannot be opened", "pxAlignment", "mkdir Sensors.xml", "out"},
        {"a full disk", "pxAlignment", "ln -s /dev/full Modules.xml", "out"},
    };
    for (const Row &r : rows) {
        char tmpl[] = "/tmp/cxw-io-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string dir = tmpl;
        std::string cmd = "cd " + dir + " && { " + (*r.prepare ? std::string(r.prepare) + "; " : "") +
                          std::string(CXW_TOOLS_DIR) + "/" + r.tool + " >" + r.stdoutTo +
                          " 2>err; echo $? >status; }";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string status = readAll(dir + "/status");
        std::string err = readAll(dir + "/err");
        EXPECT_NE(status, "0\n") << r.tool << " with " << r.what;
        EXPECT_EQ(err.rfind("oops ERROR ", 0), 0u) << r.tool << " with " << r.what << ": " << err;
        if (std::string(r.stdoutTo) == "out") {
            EXPECT_EQ(readAll(dir + "/out"), "") << r.tool << " claims success with " << r.what;
        }
        std::system(("rm -rf " + dir).c_str());
    }
}
#endif

} // namespace
