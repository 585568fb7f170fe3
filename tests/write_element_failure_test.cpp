// cxwWriteElement where things go wrong: handles, counts and states it
// refuses (each writing nothing of the element), and a workload of whole
// elements (escapes, namespaces to declare, values and text that grow the
// writer's buffers, a pending parent) run with each allocation refused
// once, each write of a sender refused once, and each write of an unbuffered
// stream failing.  After a refused allocation or a refused first write the
// call has recorded nothing: making it again gives the clean run's bytes,
// and leaving it out gives the bytes of a clean run without it.  After a
// write refused once part of the element went out, the document has failed
// and holds the beginning of the clean run's bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/allocSink.h"
#include "support/cookie.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

// The sink and the allocator share the writer's userData.
using Harness = cxwtest::AllocSink;

enum class Channel { Memory, Sender, Stream };

struct Names {
    cxwElement root, mid, leaf, pleaf;
    cxwAttribute a, b, pa, qa;
    std::vector<cxwAttribute> many;
};

Names declare(cxwWriter w) {
    cxwStatus st;
    Names n;
    cxwNamespace p = cxwDeclareNamespace(w, u("urn:x-test:p"), u("p"), &st);
    cxwNamespace q = cxwDeclareNamespace(w, u("urn:x-test:q&r"), u("q"), &st);
    n.root = cxwDeclareElement(w, nullptr, u("root"), &st);
    n.mid = cxwDeclareElement(w, nullptr, u("mid"), &st);
    n.leaf = cxwDeclareElement(w, nullptr, u("leaf"), &st);
    n.pleaf = cxwDeclareElement(w, p, u("leaf"), &st);
    n.a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    n.b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    n.pa = cxwDeclareAttribute(w, p, u("a"), &st);
    n.qa = cxwDeclareAttribute(w, q, u("a"), &st);
    for (int i = 0; i < 20; ++i)
        n.many.push_back(cxwDeclareAttribute(w, nullptr, u("m" + std::to_string(i)), &st));
    return n;
}

cxwStatus whole(const Names &, cxwElement e, std::vector<cxwAttribute> attrs,
                std::vector<std::string> values, const char *text) {
    std::vector<constUtf8> v;
    std::vector<int> counts;
    for (const std::string &s : values) {
        v.push_back(u(s));
        counts.push_back(int(s.size()));
    }
    return cxwWriteElement(e, int(attrs.size()), attrs.data(), v.data(), counts.data(), u(text),
                           CXW_NUL_TERMINATED);
}

using Step = std::function<cxwStatus(cxwWriter, const Names &)>;

std::vector<Step> workload() {
    const std::string longValue(300, 'v'), longText(5000, 't');
    std::vector<Step> s;
    s.push_back([](cxwWriter, const Names &n) { return cxwStartElement(n.root); });
    s.push_back([](cxwWriter, const Names &n) { return cxwAddAttribute(n.a, u("r")); });
    s.push_back([longValue](cxwWriter, const Names &n) {
        return whole(n, n.leaf, {n.a, n.b}, {"1", longValue}, "x & y < z");
    });
    s.push_back([](cxwWriter, const Names &n) {
        return whole(n, n.pleaf, {n.qa, n.pa, n.a}, {"w\"", "v", "&"}, "t");
    });
    s.push_back([longText](cxwWriter, const Names &n) {
        return cxwWriteElement(n.leaf, 0, nullptr, nullptr, nullptr, u(longText),
                               int(longText.size()));
    });
    s.push_back([](cxwWriter, const Names &n) { return cxwStartElement(n.mid); });
    s.push_back([](cxwWriter, const Names &n) {
        return whole(n, n.leaf, {n.b, n.a}, {"2", "3"}, nullptr);
    });
    s.push_back([](cxwWriter w, const Names &) { return cxwEndElement(w); });
    s.push_back([](cxwWriter, const Names &n) {
        std::vector<std::string> values;
        for (int i = 0; i < 20; ++i)
            values.push_back("value number " + std::to_string(i));
        return whole(n, n.leaf, n.many, values, "plain");
    });
    s.push_back([](cxwWriter w, const Names &) { return cxwEndElement(w); });
    s.push_back([](cxwWriter w, const Names &) { return cxwEndDocument(w); });
    return s;
}

// One run of the workload on a new writer: leaveOut, a step not made;
// refuse, the failure set up once the document has started; retry, whether
// the first step that fails is made again.
struct Outcome {
    std::vector<cxwStatus> statuses; // of every step made, a retry's in its place
    std::string bytes;
    int failedStep = -1;
    cxwStatus failure = CXW_SUCCESS;
    bool documentFailed = false; // the retry answered CXW_IO_ERROR
};

using Refusal = std::function<void(Harness &, cxwtest::CookieStream &)>;

Outcome run(Channel ch, int leaveOut, const Refusal &refuse, bool retry) {
    Harness h;
    cxwtest::CookieStream cookie(_IONBF);
    cxwWriter w = cxwNew(Harness::allocHook, Harness::deallocHook, static_cast<CaptureSink *>(&h));
    Names n = declare(w);
    if (ch == Channel::Memory)
        cxwStartDocMemory(w);
    else if (ch == Channel::Sender)
        cxwStartDocSender(w, h.sender());
    else
        cxwStartDocFile(w, cookie.file);
    if (refuse) refuse(h, cookie);
    Outcome r;
    std::vector<Step> steps = workload();
    for (int i = 0; i < int(steps.size()); ++i) {
        if (i == leaveOut) continue;
        cxwStatus st = steps[size_t(i)](w, n);
        if (st != CXW_SUCCESS && r.failedStep < 0) {
            r.failedStep = i;
            r.failure = st;
            if (!retry) continue;
            st = steps[size_t(i)](w, n);
            r.documentFailed = st == CXW_IO_ERROR;
        }
        r.statuses.push_back(st);
    }
    if (ch == Channel::Memory) {
        utf8 bytes = nullptr;
        size_t len = 0;
        if (cxwTakeDocument(w, &bytes, &len) == CXW_SUCCESS) {
            r.bytes.assign(reinterpret_cast<const char *>(bytes), len);
            cxwReleaseDocument(w, bytes);
        }
    } else {
        r.bytes = ch == Channel::Sender ? h.out : cookie.out;
    }
    cxwDispose(w);
    EXPECT_EQ(h.live, 0) << "blocks left after cxwDispose";
    return r;
}

const char *name(Channel ch) {
    return ch == Channel::Memory ? "memory" : ch == Channel::Sender ? "sender" : "stream";
}

TEST(WriteElementFailure, CleanRunIsCanonical) {
    for (Channel ch : {Channel::Memory, Channel::Sender, Channel::Stream}) {
        Outcome clean = run(ch, -1, nullptr, true);
        for (cxwStatus st : clean.statuses)
            EXPECT_EQ(st, CXW_SUCCESS) << name(ch);
        EXPECT_TRUE(cxwtest::isCanonical(clean.bytes)) << name(ch);
    }
}

// Each allocation refused once: the call that meets it answers
// CXW_ALLOC_FAILED and has recorded nothing.
TEST(WriteElementFailure, EveryAllocationCanFailOnce) {
    for (Channel ch : {Channel::Memory, Channel::Sender}) {
        Outcome clean = run(ch, -1, nullptr, true);
        int failures = 0;
        for (long k = 1;; ++k) {
            Refusal refuse = [k](Harness &h, cxwtest::CookieStream &) { h.failAt = h.allocs + k; };
            Outcome again = run(ch, -1, refuse, true);
            if (again.failedStep < 0) break;
            ++failures;
            std::string where = std::string(name(ch)) + ", allocation " + std::to_string(k) +
                                ", step " + std::to_string(again.failedStep);
            EXPECT_EQ(again.failure, CXW_ALLOC_FAILED) << where;
            EXPECT_EQ(again.statuses, clean.statuses) << where;
            EXPECT_EQ(again.bytes, clean.bytes) << where;
            // Left out after its failure: as a clean run without it.
            Outcome left = run(ch, -1, refuse, false);
            Outcome without = run(ch, again.failedStep, nullptr, true);
            EXPECT_EQ(left.statuses, without.statuses) << where;
            EXPECT_EQ(left.bytes, without.bytes) << where;
        }
        EXPECT_GE(failures, 8) << name(ch);
    }
}

// Each write of a sender refused once, and each write of an unbuffered
// stream failing: a call refused at its first write has recorded nothing
// (made again, the clean bytes); one refused later has failed the document,
// and the output holds the beginning of the clean bytes.
TEST(WriteElementFailure, EveryWriteCanFail) {
    for (Channel ch : {Channel::Sender, Channel::Stream}) {
        Outcome clean = run(ch, -1, nullptr, true);
        int recovered = 0, failedDocuments = 0;
        for (int k = 0;; ++k) {
            Refusal refuse = [k, ch](Harness &h, cxwtest::CookieStream &c) {
                if (ch == Channel::Sender)
                    h.failWrite(h.writes + k);
                else
                    c.failWrite(c.writes + k, false);
            };
            Outcome r = run(ch, -1, refuse, true);
            if (r.failedStep < 0) break;
            std::string where = std::string(name(ch)) + ", write " + std::to_string(k) + ", step " +
                                std::to_string(r.failedStep);
            EXPECT_EQ(r.failure, CXW_IO_ERROR) << where;
            if (r.documentFailed) {
                ++failedDocuments;
                EXPECT_EQ(clean.bytes.compare(0, r.bytes.size(), r.bytes), 0) << where;
                // Every later call of the document answers CXW_IO_ERROR.
                for (size_t i = size_t(r.failedStep); i < r.statuses.size(); ++i)
                    EXPECT_EQ(r.statuses[i], CXW_IO_ERROR) << where;
            } else {
                ++recovered;
                EXPECT_EQ(r.statuses, clean.statuses) << where;
                EXPECT_EQ(r.bytes, clean.bytes) << where;
            }
        }
        // A stream that fails always fails its document.
        if (ch == Channel::Stream) {
            EXPECT_EQ(recovered, 0);
        } else {
            EXPECT_GT(recovered, 5);
        }
        EXPECT_GT(failedDocuments, 0) << name(ch);
    }
}

// Each refused call: its status, the writer's last status, and a document
// as if the call had not been made, whether the parent's tag was pending or
// written.
TEST(WriteElementMisuse, RefusedCallsWriteNothingOfTheElement) {
    struct Ctx {
        cxwWriter w, other;
        cxwElement leaf;
        cxwAttribute a, b, xmlns, inDefault, foreign;
    };
    struct Case {
        const char *what;
        cxwStatus status;
        cxwStatus (*call)(const Ctx &);
    };
    static const constUtf8 one[] = {u("1")};
    static const constUtf8 two[] = {u("1"), u("2")};
    static const int minusTwo[] = {-2};
    static const int three[] = {3};
    const Case cases[] = {
        {"no element", CXW_BAD_NAME,
         [](const Ctx &) {
             return cxwWriteElement(nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"a negative count", CXW_BAD_NAME,
         [](const Ctx &c) {
             return cxwWriteElement(c.leaf, -1, nullptr, nullptr, nullptr, nullptr, 0);
         }},
        {"no attributes array", CXW_BAD_NAME,
         [](const Ctx &c) {
             return cxwWriteElement(c.leaf, 1, nullptr, one, nullptr, nullptr, 0);
         }},
        {"no values array", CXW_MISSING_VALUE,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a};
             return cxwWriteElement(c.leaf, 1, h, nullptr, nullptr, nullptr, 0);
         }},
        {"a null handle after a good one", CXW_BAD_NAME,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a, nullptr};
             return cxwWriteElement(c.leaf, 2, h, two, nullptr, nullptr, 0);
         }},
        {"a handle of another writer", CXW_BAD_NAME,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.foreign};
             return cxwWriteElement(c.leaf, 1, h, one, nullptr, nullptr, 0);
         }},
        {"the xmlns attribute", CXW_BAD_NAME,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.xmlns};
             return cxwWriteElement(c.leaf, 1, h, one, nullptr, nullptr, 0);
         }},
        {"a null value", CXW_MISSING_VALUE,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a, c.b};
             constUtf8 v[] = {u("1"), nullptr};
             return cxwWriteElement(c.leaf, 2, h, v, nullptr, nullptr, 0);
         }},
        {"a count below -1", CXW_BAD_UTF8,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a};
             return cxwWriteElement(c.leaf, 1, h, one, minusTwo, nullptr, 0);
         }},
        {"a NUL inside a counted value", CXW_BAD_UTF8,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a};
             constUtf8 v[] = {u("x\0y")};
             return cxwWriteElement(c.leaf, 1, h, v, three, nullptr, 0);
         }},
        {"a cut character in a value", CXW_BAD_UTF8,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.b, c.a};
             constUtf8 v[] = {u("ok"), u("\xC3")};
             return cxwWriteElement(c.leaf, 2, h, v, nullptr, nullptr, 0);
         }},
        {"a control character in a value", CXW_NON_XML_CHARACTER,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a};
             constUtf8 v[] = {u("\x1B")};
             return cxwWriteElement(c.leaf, 1, h, v, nullptr, nullptr, 0);
         }},
        {"an attribute given twice", CXW_DUPLICATE_ATTRIBUTE,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a, c.a};
             return cxwWriteElement(c.leaf, 2, h, two, nullptr, nullptr, 0);
         }},
        {"an attribute only the default namespace could serve", CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.inDefault};
             return cxwWriteElement(c.leaf, 1, h, one, nullptr, nullptr, 0);
         }},
        {"a text count below -1", CXW_BAD_UTF8,
         [](const Ctx &c) {
             return cxwWriteElement(c.leaf, 0, nullptr, nullptr, nullptr, u("t"), -5);
         }},
        {"a non-XML character in text", CXW_NON_XML_CHARACTER,
         [](const Ctx &c) {
             cxwAttribute h[] = {c.a};
             return cxwWriteElement(c.leaf, 1, h, one, nullptr, u("ok \xEF\xBF\xBE"),
                                    CXW_NUL_TERMINATED);
         }},
        {"a NUL inside counted text", CXW_BAD_UTF8,
         [](const Ctx &c) {
             return cxwWriteElement(c.leaf, 0, nullptr, nullptr, nullptr, u("a\0b"), 3);
         }},
    };
    for (bool pending : {false, true}) {
        for (const Case &k : cases) {
            std::string docs[2];
            for (int made = 0; made < 2; ++made) {
                Ctx c;
                cxwStatus st;
                c.w = cxwNew(nullptr, nullptr, nullptr);
                c.other = cxwNew(nullptr, nullptr, nullptr);
                cxwNamespace d = cxwDeclareNamespace(c.w, u("urn:x-test:d"), u(""), &st);
                cxwElement root = cxwDeclareElement(c.w, nullptr, u("root"), &st);
                c.leaf = cxwDeclareElement(c.w, nullptr, u("leaf"), &st);
                c.a = cxwDeclareAttribute(c.w, nullptr, u("a"), &st);
                c.b = cxwDeclareAttribute(c.w, nullptr, u("b"), &st);
                c.xmlns = cxwDeclareAttribute(c.w, nullptr, u("xmlns"), &st);
                c.inDefault = cxwDeclareAttribute(c.w, d, u("x"), &st);
                c.foreign = cxwDeclareAttribute(c.other, nullptr, u("a"), &st);
                cxwStartDocMemory(c.w);
                cxwStartElement(root);
                if (!pending) cxwAddText(c.w, u("-"));
                if (made) {
                    EXPECT_EQ(k.call(c), k.status) << k.what;
                    if (k.call != cases[0].call) {
                        EXPECT_STREQ(cxwLastErrorMessage(c.w), cxwGetErrorMessage(c.w, k.status))
                            << k.what;
                    }
                }
                // The tag takes no more attributes once the call wrote it.
                cxwAttribute h[] = {c.a};
                cxwWriteElement(c.leaf, 1, h, one, nullptr, nullptr, 0);
                cxwEndElement(c.w);
                EXPECT_EQ(cxwEndDocument(c.w), CXW_SUCCESS) << k.what;
                utf8 bytes;
                size_t len;
                cxwTakeDocument(c.w, &bytes, &len);
                docs[made].assign(reinterpret_cast<const char *>(bytes), len);
                cxwReleaseDocument(c.w, bytes);
                cxwDispose(c.w);
                cxwDispose(c.other);
            }
            EXPECT_EQ(docs[1], docs[0]) << k.what << (pending ? ", parent pending" : "");
        }
    }
}

// Out of sequence: before a document, after the root, inside a callback of
// the writer's own sender, in a document that has failed.
TEST(WriteElementMisuse, OutOfSequence) {
    cxwStatus st;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, nullptr, 0), CXW_SEQUENCE_ERROR);
    CaptureSink sink;
    sink.start(w);
    // The root itself, then nothing more.
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, u("x"), 1), CXW_SUCCESS);
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, nullptr, 0), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<e>x</e>");
    // From inside a write of the writer's stream.
    cxwtest::CookieStream cookie(_IONBF);
    cxwStatus inside = CXW_SUCCESS;
    cookie.onWrite = [&] { inside = cxwWriteElement(e, 0, nullptr, nullptr, nullptr, nullptr, 0); };
    cxwStartDocFile(w, cookie.file);
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, u("y"), 1), CXW_SUCCESS);
    EXPECT_EQ(inside, CXW_SEQUENCE_ERROR);
    cookie.onWrite = nullptr;
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(cookie.out, "<e>y</e>");
    // A document that has failed.
    cxwtest::CookieStream failing(_IONBF);
    failing.failWrite(0, true);
    cxwStartDocFile(w, failing.file);
    cxwElement root = cxwDeclareElement(w, nullptr, u("r"), &st);
    cxwStartElement(root);
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, nullptr, 0), CXW_IO_ERROR);
    EXPECT_EQ(cxwWriteElement(e, 0, nullptr, nullptr, nullptr, nullptr, 0), CXW_IO_ERROR);
    EXPECT_EQ(cxwAbandonDocument(w), CXW_SUCCESS);
    cxwDispose(w);
}

// What the call writes where it declares namespaces, and that no text and
// empty text are the same.
TEST(WriteElement, DeclaresWhatItsNamesNeed) {
    cxwStatus st;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwNamespace p = cxwDeclareNamespace(w, u("urn:x-test:p"), u("p"), &st);
    cxwNamespace d = cxwDeclareNamespace(w, u("urn:x-test:d"), u(""), &st);
    cxwElement root = cxwDeclareElement(w, d, u("root"), &st);
    cxwElement leaf = cxwDeclareElement(w, nullptr, u("leaf"), &st);
    cxwElement pleaf = cxwDeclareElement(w, p, u("leaf"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    cxwAttribute pa = cxwDeclareAttribute(w, p, u("a"), &st);
    CaptureSink sink;
    sink.start(w);
    cxwStartElement(root);
    cxwAttribute attrs[] = {pa, a};
    constUtf8 values[] = {u("2"), u("1")};
    EXPECT_EQ(cxwWriteElement(leaf, 2, attrs, values, nullptr, u("t"), 1), CXW_SUCCESS);
    EXPECT_EQ(cxwWriteElement(pleaf, 0, nullptr, nullptr, nullptr, nullptr, 0), CXW_SUCCESS);
    EXPECT_EQ(cxwWriteElement(pleaf, 0, nullptr, nullptr, nullptr, u(""), 0), CXW_SUCCESS);
    cxwEndElement(w);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<root xmlns=\"urn:x-test:d\">"
                        "<leaf xmlns=\"\" xmlns:p=\"urn:x-test:p\" a=\"1\" p:a=\"2\">t</leaf>"
                        "<p:leaf xmlns:p=\"urn:x-test:p\"></p:leaf>"
                        "<p:leaf xmlns:p=\"urn:x-test:p\"></p:leaf></root>");
    cxwDispose(w);
}

} // namespace

namespace {

// An attribute whose prefix an earlier one of the call binds anew (p, of
// urn:zero, hides the parent's p of urn:three, whose default prefix is
// empty) is refused as its call refuses it, before a later bad value; one
// bound through a generated prefix (q is kept for urn:five on the tag) is
// left out of that check: the refused call uses up no generated number
// and, made again and again, takes no memory.
TEST(WriteElementMisuse, AnAttributeLosingItsBindingIsRefusedFirst) {
    cxw_test::CountingAlloc mem;
    cxwWriter w = cxwNew(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &mem);
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwNamespace zero = cxwDeclareNamespace(w, u("urn:zero"), u("p"), &st);
    cxwNamespace three = cxwDeclareNamespace(w, u("urn:three"), u(""), &st);
    cxwNamespace four = cxwDeclareNamespace(w, u("urn:four"), u("q"), &st);
    cxwNamespace five = cxwDeclareNamespace(w, u("urn:five"), u("s"), &st);
    cxwElement r = cxwDeclareElement(w, nullptr, u("r"), &st);
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    const cxwAttribute all[] = {
        cxwDeclareAttribute(w, zero, u("a"), &st), cxwDeclareAttribute(w, five, u("a"), &st),
        cxwDeclareAttribute(w, four, u("a"), &st), cxwDeclareAttribute(w, three, u("a"), &st),
        cxwDeclareAttribute(w, nullptr, u("b"), &st)};
    const constUtf8 values[] = {u("x"), u("f"), u("z"), u("y"), u("\xC3")};
    ASSERT_EQ(cxwStartDocMemory(w), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(three, u("p")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(five, u("q")), CXW_SUCCESS);
    ASSERT_EQ(cxwWriteElement(e, 5, all, values, nullptr, nullptr, 0),
              CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
    EXPECT_EQ(
        std::string(cxwLastErrorDetail(w)).rfind("cxwWriteElement: namespace \"urn:three\"", 0), 0u)
        << cxwLastErrorDetail(w);
    const long live = mem.live, allocs = mem.allocs;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(cxwWriteElement(e, 5, all, values, nullptr, nullptr, 0),
                  CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
    EXPECT_EQ(mem.live, live);
    EXPECT_EQ(mem.allocs, allocs);
    ASSERT_EQ(cxwWriteElement(e, 3, all, values, nullptr, nullptr, 0), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    utf8 bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(cxwTakeDocument(w, &bytes, &size), CXW_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size),
              "<r xmlns:p=\"urn:three\" xmlns:q=\"urn:five\"><e xmlns:g1=\"urn:four\" "
              "xmlns:p=\"urn:zero\" q:a=\"f\" g1:a=\"z\" p:a=\"x\"></e></r>");
    cxwReleaseDocument(w, bytes);
    cxwDispose(w);
}

} // namespace
