// Output failure at every point.  A document that reaches every kind of
// write (start tags with attributes and namespace declarations, escaped and
// plain text, comments and PIs before, inside and after the root, end tags)
// goes out with markup as one write each, and is written to a sender whose
// k-th write fails, for every k:
//  - once: exactly the call that made write k reports the sender's status,
//    unchanged; made again it either gives exactly the clean document (the
//    call had delivered nothing of what failed) or, for a text run cut after
//    its first piece, reports that the document has failed, as every later
//    call of it does, until it is abandoned;
//  - for good from k on: the bytes accepted are the first k writes of a
//    clean run and every call that writes reports the failure.
// Then a stream whose k-th write is refused or cut: the document fails at
// once, nothing is written twice.  After every run the next document on the
// same writer is the clean one.  Each sweep runs two documents: one of the
// plain calls, and one with a prolog, indentation of element-only content
// and flushes in the middle (whose failures are swept too).  Then streams on /dev/full, and the
// three tools with their output on /dev/full, on a file that cannot be opened and on a full disk:
// the failure is reported and nothing is claimed written.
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
#include "support/cookie.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// The document a sweep writes.
enum class Doc { Plain, Layout };
const Doc kDocs[] = {Doc::Plain, Doc::Layout};
const char *docName(Doc d) {
    return d == Doc::Plain ? "plain document" : "document with prolog and indentation";
}

struct Handles {
    cxwNamespace d, p;
    cxwElement root, item, plain, list;
    cxwAttribute a, b, pa, lang;
};

// The declarations, and for the layout document the indentation (list and
// root hold elements only), made in NO_DOC.
Handles declare(cxwWriter w, Doc doc = Doc::Plain) {
    cxwStatus st;
    Handles h;
    h.d = cxwDeclareNamespace(w, u("urn:io:d"), u(""), &st);
    h.p = cxwDeclareNamespace(w, u("urn:io:p"), u("p"), &st);
    cxwNamespace x =
        cxwDeclareNamespace(w, u("http://www.w3.org/XML/1998/namespace"), nullptr, &st);
    h.root = cxwDeclareElement(w, h.d, u("root"), &st);
    h.item = cxwDeclareElement(w, h.p, u("item"), &st);
    h.plain = cxwDeclareElement(w, nullptr, u("plain"), &st);
    h.a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    h.b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    h.pa = cxwDeclareAttribute(w, h.p, u("pa"), &st);
    h.lang = cxwDeclareAttribute(w, x, u("lang"), &st);
    h.list = cxwDeclareElement(w, nullptr, u("list"), &st);
    if (doc == Doc::Layout) {
        EXPECT_EQ(cxwSetIndent(w, u("  ")), CXW_SUCCESS);
        cxwSetElementOnly(h.list, 1);
        cxwSetElementOnly(h.root, 1);
    }
    return h;
}

// The layout document's calls: the prolog, element-only content with
// white space text, indented children, comments and PIs, mixed content
// inside it and an element-only element inside that, and flushes with and
// without a pending start tag.
std::vector<std::function<cxwStatus()>> layoutCalls(cxwWriter w, const Handles &h) {
    return {
        [=] { return cxwXmlDeclaration(w, 1); },
        [=] { return cxwDocumentType(w, u("root"), u("-//io//root"), u("root.dtd")); },
        [=] { return cxwComment(w, u("before")); },
        [=] { return cxwStartElement(h.root); },
        [=] { return cxwAddAttribute(h.a, u("1<&")); },
        [=] { return cxwAddText(w, u(" \n")); },
        [=] { return cxwStartElement(h.item); },
        [=] { return cxwAddText(w, u("a&b<c")); },
        [=] { return cxwStartElement(h.list); },
        [=] { return cxwComment(w, u("in list")); },
        [=] { return cxwFlush(w); },
        [=] { return cxwStartElement(h.plain); },
        [=] { return cxwFlush(w); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwPI(w, u("in"), u("")); },
        [=] { return cxwStartElement(h.list); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwEndElement(w); },
        [=] { return cxwFlush(w); },
        [=] { return cxwComment(w, u("after")); },
    };
}

// The document's calls, one by one.
std::vector<std::function<cxwStatus()>> documentCalls(cxwWriter w, const Handles &h,
                                                      Doc doc = Doc::Plain) {
    if (doc == Doc::Layout) return layoutCalls(w, h);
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

// The text calls of the document: the only calls whose output goes out in
// more than one write (runs of the caller's text and replacements).
bool isTextCall(size_t i, Doc doc = Doc::Plain) {
    if (doc == Doc::Layout) return i == 5 || i == 7;
    return i == 8 || i == 9 || i == 10;
}

// The flushes in the middle of the layout document.
const size_t kLayoutFlushes[] = {10, 12, 20};

// Markup (a start tag, an end tag, a comment or a PI, with the line feed that
// goes with a comment or PI outside the root element) goes out as one write;
// character data as runs and replacements, which hold no "<".
::testing::AssertionResult markupIsOneWrite(const std::vector<std::string> &chunks,
                                            const std::vector<bool> *bounded) {
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string &c = chunks[i];
        size_t lt = c.find('<');
        if (lt == std::string::npos) continue;
        std::string body = c;
        // A line feed before, and the indentation.
        if (!body.empty() && body.front() == '\n') body.erase(0, body.find_first_not_of(" \t", 1));
        if (!body.empty() && body.back() == '\n') body.pop_back();
        bool whole = body.size() >= 2 && body.front() == '<' && body.back() == '>' &&
                     body.find('<', 1) == std::string::npos;
        if (!whole)
            return ::testing::AssertionFailure() << "write " << i << ": " << cxwtest::quoted(c);
        if (bounded && !(*bounded)[i])
            return ::testing::AssertionFailure() << "write " << i << " not through sendBounded";
    }
    return ::testing::AssertionSuccess();
}

struct Outcome {
    std::vector<cxwStatus> statuses;
    std::vector<int> writesBefore;   // writes attempted before each call
    int failedCall = -1;             // the first call that failed
    cxwStatus retried = CXW_SUCCESS; // its answer when made again
    std::string out;
    int writes = 0;
};

// Writes the document on w to a sender, the sink failing as `arrange` sets;
// with retry, the first call that fails is made again once.
Outcome writeDocument(cxwWriter w, CaptureSink &sink,
                      const std::function<void(CaptureSink &)> &arrange, bool retry = false,
                      Doc doc = Doc::Plain) {
    Outcome r;
    Handles h = declare(w, doc);
    EXPECT_EQ(sink.start(w), CXW_SUCCESS);
    arrange(sink);
    std::vector<std::function<cxwStatus()>> calls = documentCalls(w, h, doc);
    for (size_t i = 0; i < calls.size(); ++i) {
        r.writesBefore.push_back(sink.writes);
        cxwStatus st = calls[i]();
        r.statuses.push_back(st);
        if (st != CXW_SUCCESS) {
            EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, st));
            if (r.failedCall < 0) {
                r.failedCall = int(i);
                if (retry) r.retried = calls[i]();
            }
        }
    }
    r.out = sink.out;
    r.writes = sink.writes;
    return r;
}

// The next document on w, on a working sender, is the clean one.
void expectCleanNextDocument(cxwWriter w, const std::string &clean, const std::string &what,
                             Doc doc = Doc::Plain) {
    CaptureSink sink;
    Outcome r = writeDocument(
        w, sink, [](CaptureSink &) {}, false, doc);
    for (cxwStatus st : r.statuses)
        EXPECT_EQ(st, CXW_SUCCESS) << what;
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS) << what;
    EXPECT_EQ(sink.out, clean) << what;
}

std::string cleanDocument(std::vector<std::string> *chunks = nullptr,
                          std::vector<bool> *bounded = nullptr, Doc doc = Doc::Plain) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    CaptureSink sink;
    Outcome r = writeDocument(
        w, sink, [](CaptureSink &) {}, false, doc);
    for (cxwStatus st : r.statuses)
        EXPECT_EQ(st, CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    if (chunks) *chunks = sink.chunks;
    if (bounded) *bounded = sink.bounded;
    cxwDispose(w);
    return sink.out;
}

TEST(IoFailure, MarkupReachesASenderAsOneBoundedWrite) {
    for (Doc doc : kDocs) {
        SCOPED_TRACE(docName(doc));
        std::vector<std::string> chunks;
        std::vector<bool> bounded;
        std::string clean = cleanDocument(&chunks, &bounded, doc);
        ASSERT_TRUE(cxwtest::isCanonical(clean));
        EXPECT_TRUE(markupIsOneWrite(chunks, &bounded));
    }
}

// A write refused once: when the call had written nothing else of its
// output, it changed nothing but what it had completed, and made again it
// gives exactly the clean document.  When it had (a text run cut after its
// first piece), the document has failed: every later call of it reports
// CXW_IO_ERROR and writes nothing, until it is abandoned; the next document
// is the clean one.
TEST(IoFailure, SenderFailingOnceAtEveryWrite) {
    for (Doc doc : kDocs) {
        SCOPED_TRACE(docName(doc));
        std::vector<std::string> chunks;
        std::string clean = cleanDocument(&chunks, nullptr, doc);
        int points = int(chunks.size());
        std::printf("[ figures  ] %d write points\n", points);
        int exact = 0, failedDocuments = 0;
        // A status of the sender's own choosing is passed on unchanged.
        for (cxwStatus failure : {CXW_IO_ERROR, CXW_MALFORMED_PI}) {
            for (int k = 0; k < points; ++k) {
                std::string what = "write " + std::to_string(k) + " fails";
                cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                CaptureSink sink;
                Outcome r = writeDocument(
                    w, sink, [&](CaptureSink &s) { s.failWrite(k, failure, true); }, true, doc);
                ASSERT_GE(r.failedCall, 0) << what;
                size_t f = size_t(r.failedCall);
                int from = r.writesBefore[f];
                int to = f + 1 < r.writesBefore.size() ? r.writesBefore[f + 1] : r.writes;
                EXPECT_EQ(r.statuses[f], failure) << what;
                EXPECT_TRUE(from <= k && k < to) << what << ": reported by call " << f;
                if (r.retried == CXW_SUCCESS) {
                    ++exact;
                    for (size_t i = f + 1; i < r.statuses.size(); ++i)
                        EXPECT_EQ(r.statuses[i], CXW_SUCCESS) << what;
                    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS) << what;
                    EXPECT_EQ(r.out, clean) << what;
                } else {
                    ++failedDocuments;
                    EXPECT_EQ(r.retried, CXW_IO_ERROR) << what;
                    EXPECT_TRUE(isTextCall(f, doc) && k > from)
                        << what << ": call " << f << " failed the document";
                    for (size_t i = f + 1; i < r.statuses.size(); ++i)
                        EXPECT_EQ(r.statuses[i], CXW_IO_ERROR) << what;
                    EXPECT_EQ(sink.writes, to) << what << ": wrote after the failure";
                    EXPECT_EQ(clean.compare(0, r.out.size(), r.out), 0)
                        << what << ": " << cxwtest::quoted(r.out);
                    EXPECT_EQ(cxwEndDocument(w), CXW_IO_ERROR) << what;
                    EXPECT_EQ(cxwStartDocSender(w, sink.sender()), CXW_SEQUENCE_ERROR) << what;
                    EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS) << what;
                }
                expectCleanNextDocument(w, clean, what, doc);
                cxwDispose(w);
            }
        }
        EXPECT_GT(exact, 0);
        EXPECT_GT(failedDocuments, 0);
    }
}

TEST(IoFailure, SenderFailingForGoodFromEveryWrite) {
    for (Doc doc : kDocs) {
        SCOPED_TRACE(docName(doc));
        std::vector<std::string> chunks;
        std::string clean = cleanDocument(&chunks, nullptr, doc);
        for (int k = 0; k < int(chunks.size()); ++k) {
            std::string what = "writes fail from " + std::to_string(k);
            cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
            CaptureSink sink;
            Outcome r = writeDocument(
                w, sink, [&](CaptureSink &s) { s.failWrite(k, CXW_IO_ERROR, false); }, false, doc);
            // Nothing beyond the writes that succeeded.
            std::string firstK;
            for (int i = 0; i < k; ++i)
                firstK += chunks[size_t(i)];
            EXPECT_EQ(r.out, firstK) << what;
            ASSERT_GE(r.failedCall, 0) << what;
            for (size_t i = size_t(r.failedCall); i < r.statuses.size(); ++i) {
                bool wrote = r.writesBefore[i] <
                             (i + 1 < r.writesBefore.size() ? r.writesBefore[i + 1] : r.writes);
                if (wrote) {
                    EXPECT_EQ(r.statuses[i], CXW_IO_ERROR) << what << ", call " << i;
                }
            }
            // The sender works again: a document that has not failed can be
            // finished; one that has is abandoned.  The next one is clean.
            sink.reset();
            for (int i = 0; i < 100 && cxwEndElement(w) == CXW_SUCCESS; ++i) {
            }
            cxwStatus end = cxwEndDocument(w);
            if (end != CXW_SUCCESS) {
                EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS) << what;
            }
            expectCleanNextDocument(w, clean, what, doc);
            cxwDispose(w);
        }
    }
}

// On a stream any failed write may have left part of its bytes in the
// stream, so the document fails at once: the call reports CXW_IO_ERROR and
// every later call of the document too, nothing more is written, and the
// bytes the stream took are the beginning of the clean document, nothing
// written twice.  Both ways a write can fail: refused whole, and cut after
// taking part of its bytes.
TEST(IoFailure, StreamFailingAtEveryWrite) {
    for (Doc doc : kDocs) {
        SCOPED_TRACE(docName(doc));
        std::string clean = cleanDocument(nullptr, nullptr, doc);
        int points = 0;
        {
            cxwtest::CookieStream stream;
            cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
            Handles h = declare(w, doc);
            ASSERT_EQ(cxwStartDocFile(w, stream.file), CXW_SUCCESS);
            for (auto &call : documentCalls(w, h, doc))
                ASSERT_EQ(call(), CXW_SUCCESS);
            ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
            EXPECT_EQ(stream.out, clean);
            EXPECT_TRUE(markupIsOneWrite(stream.chunks, nullptr));
            points = stream.writes;
            cxwDispose(w);
        }
        for (bool partial : {false, true}) {
            for (int k = 0; k < points; ++k) {
                std::string what =
                    std::string(partial ? "cut" : "refused") + " write " + std::to_string(k);
                cxwtest::CookieStream stream;
                stream.failWrite(k, true, partial);
                cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                Handles h = declare(w, doc);
                ASSERT_EQ(cxwStartDocFile(w, stream.file), CXW_SUCCESS);
                int failed = -1;
                std::vector<std::function<cxwStatus()>> calls = documentCalls(w, h, doc);
                for (size_t i = 0; i < calls.size(); ++i) {
                    int before = stream.writes;
                    cxwStatus st = calls[i]();
                    if (failed < 0 && st != CXW_SUCCESS) {
                        failed = int(i);
                        EXPECT_EQ(st, CXW_IO_ERROR) << what;
                    } else if (failed >= 0) {
                        EXPECT_EQ(st, CXW_IO_ERROR) << what << ", call " << i;
                        EXPECT_EQ(stream.writes, before) << what << ", call " << i << " wrote";
                    }
                }
                ASSERT_GE(failed, 0) << what;
                EXPECT_EQ(cxwEndDocument(w), CXW_IO_ERROR) << what;
                EXPECT_EQ(clean.compare(0, stream.out.size(), stream.out), 0)
                    << what << ": " << cxwtest::quoted(stream.out);
                EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS) << what;
                expectCleanNextDocument(w, clean, what, doc);
                cxwDispose(w);
            }
        }
    }
}

TEST(IoFailure, FailedFlushLeavesTheDocumentOpen) {
    CaptureSink sink;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    writeDocument(w, sink, [](CaptureSink &) {});
    sink.failFlush(1);
    EXPECT_EQ(cxwEndDocument(w), CXW_IO_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(w), "I/O error");
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    cxwDispose(w);
}

// Each flush in the middle of the layout document failing in turn.  On a
// sender: the flush returns the sender's status, the document goes on, and
// made again it gives the clean document.  On a buffered stream whose write
// at that flush fails: CXW_IO_ERROR, the document fails, and what the stream
// took is the beginning of the clean document.
TEST(IoFailure, FlushFailingInTheMiddle) {
    std::string clean = cleanDocument(nullptr, nullptr, Doc::Layout);
    for (size_t at : kLayoutFlushes) {
        SCOPED_TRACE("flush of call " + std::to_string(at));
        for (cxwStatus failure : {CXW_IO_ERROR, CXW_MALFORMED_PI}) {
            cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
            CaptureSink sink;
            Handles h = declare(w, Doc::Layout);
            ASSERT_EQ(sink.start(w), CXW_SUCCESS);
            std::vector<std::function<cxwStatus()>> calls = documentCalls(w, h, Doc::Layout);
            for (size_t i = 0; i < calls.size(); ++i) {
                if (i == at) {
                    sink.failFlush(1, failure);
                    EXPECT_EQ(calls[i](), failure);
                    EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, failure));
                }
                EXPECT_EQ(calls[i](), CXW_SUCCESS) << "call " << i;
            }
            EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
            EXPECT_EQ(sink.out, clean);
            cxwDispose(w);
        }
        cxwtest::CookieStream stream(_IOFBF, 4096);
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        Handles h = declare(w, Doc::Layout);
        ASSERT_EQ(cxwStartDocFile(w, stream.file), CXW_SUCCESS);
        std::vector<std::function<cxwStatus()>> calls = documentCalls(w, h, Doc::Layout);
        for (size_t i = 0; i < calls.size(); ++i) {
            if (i == at) stream.failWrite(stream.writes, true);
            cxwStatus st = calls[i]();
            EXPECT_EQ(st, i < at ? CXW_SUCCESS : CXW_IO_ERROR) << "call " << i;
        }
        EXPECT_EQ(cxwEndDocument(w), CXW_IO_ERROR);
        EXPECT_EQ(clean.compare(0, stream.out.size(), stream.out), 0) << stream.out;
        EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS);
        expectCleanNextDocument(w, clean, "after the failed stream", Doc::Layout);
        cxwDispose(w);
    }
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
        std::string cmd = "cd " + dir + " && { " +
                          (*r.prepare ? std::string(r.prepare) + "; " : "") +
                          std::string(CXW_TOOLS_DIR) + "/" + r.tool + " >" + r.stdoutTo +
                          " 2>err; echo $? >status; }";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string status = readAll(dir + "/status");
        std::string err = readAll(dir + "/err");
        EXPECT_NE(status, "0\n") << r.tool << " with " << r.what;
        EXPECT_EQ(err.rfind(std::string(r.tool) + ": oops ERROR ", 0), 0u)
            << r.tool << " with " << r.what << ": " << err;
        if (std::string(r.stdoutTo) == "out") {
            EXPECT_EQ(readAll(dir + "/out"), "") << r.tool << " claims success with " << r.what;
        }
        std::system(("rm -rf " + dir).c_str());
    }
}
#endif

} // namespace
