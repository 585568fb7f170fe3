// The C++ interface: ownership and moves, errors as exceptions, the element
// guard, the sinks, and the same bytes and statuses as the C interface for
// the same calls.
#include "cxw/cxw.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "support/alloc.h"
#include "support/messages.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxw::Error;
using cxw::Writer;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// Runs call and returns the status of the Error it throws (CXW_SUCCESS when
// it throws nothing), checking the message that comes with it: the status's
// message, then ": " and the detail of the failure (none for a call given an
// empty handle, which the writer records nothing of).
cxwStatus statusOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const Error &e) {
        if (unsigned(e.status()) <= unsigned(CXW_BAD_INDENT)) {
            std::string what = e.what(), message = cxwtest::kStatusMessages[e.status()];
            if (what != message) {
                EXPECT_EQ(what.substr(0, message.size() + 2), message + ": ");
                EXPECT_GT(what.size(), message.size() + 2) << what;
            }
        }
        return e.status();
    }
    return CXW_SUCCESS;
}

// A stream buffer that takes `room` bytes, then fails every write.
class LimitedBuf : public std::streambuf {
  public:
    explicit LimitedBuf(size_t room) : room_(room) {}
    std::string out;
    int syncs = 0;

  protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        if (size_t(n) > room_) return 0;
        room_ -= size_t(n);
        out.append(s, size_t(n));
        return n;
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        char ch = char(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return ++syncs, failSync ? -1 : 0; }

  public:
    bool failSync = false;

  private:
    size_t room_;
};

// ---- Ownership ----------------------------------------------------------------

static_assert(!std::is_copy_constructible_v<Writer> && !std::is_copy_assignable_v<Writer>);
static_assert(std::is_nothrow_move_constructible_v<Writer> &&
              std::is_nothrow_move_assignable_v<Writer>);
static_assert(!std::is_copy_constructible_v<cxw::ElementScope> &&
              !std::is_move_constructible_v<cxw::ElementScope>);
static_assert(std::is_base_of_v<std::runtime_error, Error>);

TEST(CppWriter, MovesTransferTheWriterAndItsHandles) {
    Writer a;
    const cxwWriter raw = a.get();
    ASSERT_NE(raw, nullptr);
    const cxw::Element doc = a.declareElement("doc");
    const cxw::Attribute n = a.declareAttribute("n");

    Writer b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), raw);
    std::string out;
    b.startDocument(out);
    b.startElement(doc);
    // A document open on a string sink survives a move of its writer.
    Writer c;
    c = std::move(b);
    EXPECT_EQ(c.get(), raw);
    EXPECT_EQ(b.get(), nullptr);
    c.addAttribute(n, 1);
    Writer &alias = c;
    c = std::move(alias); // self-move keeps the writer
    EXPECT_EQ(c.get(), raw);
    c.endElement();
    c.endDocument();
    EXPECT_EQ(out, "<doc n=\"1\"></doc>");
    EXPECT_EQ(c.declareElement("doc"), doc); // the same handle again

    // A moved-from writer owns nothing; its calls are refused, not crashes.
    std::string other;
    EXPECT_EQ(statusOf([&] { a.startDocument(other); }), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(statusOf([&] { a.startElement(doc); }), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(statusOf([&] { a.declareElement("x"); }), CXW_BAD_NAME);
    EXPECT_EQ(statusOf([&] { a.addText("x"); }), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(other, "");
}

// A handle another live Writer declared is refused by every call given one
// (which would otherwise act on that writer's document), with the status the
// C call gives a null handle; the handle still serves its own Writer, also
// after a move; a handle made from a C handle knows no Writer and is taken
// as it is.
TEST(CppWriter, AHandleOfAnotherWriterIsRefused) {
    Writer w1, w2;
    const cxw::Namespace ns = w1.declareNamespace("urn:n", "p");
    const cxw::Element e = w1.declareElement("e");
    const cxw::Attribute id = w1.declareAttribute("id"), pa = w1.declareAttribute(ns, "pa");
    const cxw::Element r2 = w2.declareElement("r");
    std::string out1, out2;
    w1.startDocument(out1);
    w1.startElement(e); // pending: a call of w2's with w1's handles would go into it
    w2.startDocument(out2);
    w2.startElement(r2);
    bool ran = false;
    const struct {
        const char *what;
        std::function<void()> call;
        cxwStatus status;
    } calls[] = {
        {"startElement", [&] { w2.startElement(e); }, CXW_BAD_NAME},
        {"a guard", [&] { auto g = w2.element(e); }, CXW_BAD_NAME},
        {"the body form", [&] { w2.element(e, [&] { ran = true; }); }, CXW_BAD_NAME},
        {"setElementOnly", [&] { w2.setElementOnly(e); }, CXW_BAD_NAME},
        {"writeElement", [&] { w2.writeElement(e); }, CXW_BAD_NAME},
        {"writeElement with text", [&] { w2.writeElement(e, {}, "t"); }, CXW_BAD_NAME},
        {"writeElementList", [&] { w2.writeElementList(e, {}, {1}); }, CXW_BAD_NAME},
        {"writeElement, an attribute of another",
         [&] {
             w2.writeElement(r2, {{id, "v"}});
         },
         CXW_BAD_NAME},
        {"addAttribute", [&] { w2.addAttribute(id, "from-w2"); }, CXW_BAD_NAME},
        {"addAttribute, a view", [&] { w2.addAttribute(id, std::string("v")); }, CXW_BAD_NAME},
        {"addAttribute, typed", [&] { w2.addAttribute(id, 1); }, CXW_BAD_NAME},
        {"addAttributeList",
         [&] {
             w2.addAttributeList(id, {1, 2});
         },
         CXW_BAD_NAME},
        {"addPrefixedAttribute", [&] { w2.addPrefixedAttribute(pa, "q", "v"); }, CXW_BAD_NAME},
        {"addNamespace", [&] { w2.addNamespace(ns); }, CXW_BAD_NAMESPACE_NAME},
        {"addNamespace with a prefix", [&] { w2.addNamespace(ns, "q"); }, CXW_BAD_NAMESPACE_NAME},
        {"declareElement in its namespace", [&] { w2.declareElement(ns, "x"); },
         CXW_BAD_NAMESPACE_NAME},
        {"declareAttribute in its namespace", [&] { w2.declareAttribute(ns, "x"); },
         CXW_BAD_NAMESPACE_NAME},
    };
    for (const auto &c : calls) {
        EXPECT_EQ(statusOf(c.call), c.status) << c.what;
    }
    EXPECT_FALSE(ran);
    try {
        w2.startElement(e);
    } catch (const Error &x) {
        EXPECT_STREQ(x.what(),
                     "Bad NAME: startElement: the element was declared by another Writer");
    }
    // w2's document goes on; w1's got nothing of w2's calls.
    w2.addText("t");
    w2.endElement();
    w2.endDocument();
    EXPECT_EQ(out2, "<r>t</r>");
    w1.addAttribute(id, "from-w1");
    w1.addText("t"); // not made element-only
    w1.endElement();
    w1.endDocument();
    EXPECT_EQ(out1, "<e id=\"from-w1\">t</e>");
    // The handles follow their writer into the Writer it is moved to.
    Writer w3 = std::move(w1);
    std::string out3;
    w3.startDocument(out3);
    w3.writeElement(e, {{id, 3}});
    w3.endDocument();
    EXPECT_EQ(out3, "<e id=\"3\"></e>");
    // A handle wrapped from a C handle is taken as it is, as in C.
    std::string out4;
    w3.startDocument(out4);
    w3.startElement(cxw::Element(e.get()));
    w3.endElement();
    w3.endDocument();
    EXPECT_EQ(out4, "<e></e>");
    EXPECT_TRUE(cxw::Element(e.get()) == e);
}

// After b = std::move(a), a owns nothing: every call of a is refused, those
// given a handle (which leads to b's writer) included, and b's document
// gets none of them.
TEST(CppWriter, AMovedFromWriterRefusesEveryCallAndLeavesTheOtherDocumentAlone) {
    Writer a;
    const cxw::Namespace ns = a.declareNamespace("urn:n", "p");
    const cxw::Element e = a.declareElement("e");
    const cxw::Attribute id = a.declareAttribute("id"), pa = a.declareAttribute(ns, "pa");
    Writer b;
    b = std::move(a);
    std::string out;
    b.startDocument(out);
    b.startElement(e); // b's start tag is pending: a call of a's would go into it
    bool ran = false;
    const struct {
        const char *what;
        std::function<void()> call;
        cxwStatus status;
    } calls[] = {
        {"startElement", [&] { a.startElement(e); }, CXW_SEQUENCE_ERROR},
        {"a guard", [&] { auto g = a.element(e); }, CXW_SEQUENCE_ERROR},
        {"the body form", [&] { a.element(e, [&] { ran = true; }); }, CXW_SEQUENCE_ERROR},
        {"addAttribute", [&] { a.addAttribute(id, "from-a"); }, CXW_SEQUENCE_ERROR},
        {"addAttribute, a view", [&] { a.addAttribute(id, std::string("from-a")); },
         CXW_SEQUENCE_ERROR},
        {"addAttribute, typed", [&] { a.addAttribute(id, 1); }, CXW_SEQUENCE_ERROR},
        {"addAttributeList",
         [&] {
             a.addAttributeList(id, {1, 2});
         },
         CXW_SEQUENCE_ERROR},
        {"addPrefixedAttribute", [&] { a.addPrefixedAttribute(pa, "q", "v"); }, CXW_SEQUENCE_ERROR},
        {"addPrefixedAttribute, typed", [&] { a.addPrefixedAttribute(pa, "q", 2); },
         CXW_SEQUENCE_ERROR},
        {"addNamespace", [&] { a.addNamespace(ns); }, CXW_SEQUENCE_ERROR},
        {"addNamespace with a prefix", [&] { a.addNamespace(ns, "q"); }, CXW_SEQUENCE_ERROR},
        {"setElementOnly", [&] { a.setElementOnly(e); }, CXW_SEQUENCE_ERROR},
        {"writeElement",
         [&] {
             a.writeElement(e, {{id, "from-a"}});
         },
         CXW_SEQUENCE_ERROR},
        {"writeElement with text", [&] { a.writeElement(e, {}, "t"); }, CXW_SEQUENCE_ERROR},
        {"writeElement, null text", [&] { a.writeElement(e, {}, (const char *)nullptr); },
         CXW_SEQUENCE_ERROR},
        {"writeElement, typed text",
         [&] {
             a.writeElement(e, {{id, 1}}, 2.5);
         },
         CXW_SEQUENCE_ERROR},
        {"writeElementList",
         [&] {
             a.writeElementList(e, {}, {1, 2});
         },
         CXW_SEQUENCE_ERROR},
        {"startElementLiteral", [&] { a.startElementLiteral("urn:x", "x"); }, CXW_SEQUENCE_ERROR},
        {"addAttributeLiteral", [&] { a.addAttributeLiteral("x", "v"); }, CXW_SEQUENCE_ERROR},
        {"addAttributeLiteral in a namespace", [&] { a.addAttributeLiteral("urn:x", "x", "v"); },
         CXW_SEQUENCE_ERROR},
        {"addText", [&] { a.addText("t"); }, CXW_SEQUENCE_ERROR},
        {"endElement", [&] { a.endElement(); }, CXW_SEQUENCE_ERROR},
        {"declareNamespace", [&] { a.declareNamespace("urn:m"); }, CXW_BAD_NAME},
        {"declareNamespace with a prefix", [&] { a.declareNamespace("urn:m", "m"); }, CXW_BAD_NAME},
        {"declareElement", [&] { a.declareElement(ns, "x"); }, CXW_BAD_NAME},
        {"declareAttribute", [&] { a.declareAttribute("x"); }, CXW_BAD_NAME},
    };
    for (const auto &c : calls)
        EXPECT_EQ(statusOf(c.call), c.status) << c.what;
    EXPECT_FALSE(ran);
    b.addAttribute(id, "from-b");
    b.addText("t"); // e is not marked element-only
    b.endElement();
    b.endDocument();
    EXPECT_EQ(out, "<e id=\"from-b\">t</e>");
    // Nor was e marked element-only for an indenting document.
    std::string indented;
    b.setIndent("  ");
    b.startDocument(indented);
    b.startElement(e);
    b.addText("t");
    b.endElement();
    b.endDocument();
    EXPECT_EQ(indented, "<e>t</e>");
}

TEST(CppWriter, HooksServeEveryBlockAndCreationFailureThrowsBadAlloc) {
    cxw_test::CountingAlloc mem;
    {
        Writer w(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &mem);
        Writer moved(std::move(w));
        std::string out;
        moved.startDocument(out);
        auto root = moved.element(moved.declareElement("r"));
        moved.addAttribute(moved.declareAttribute("a"), "v");
        root.end();
        moved.endDocument();
        EXPECT_EQ(out, "<r a=\"v\"></r>");
    }
    ASSERT_GT(mem.allocs, 0);
    EXPECT_EQ(mem.live, 0);
    EXPECT_EQ(mem.foreign, 0);

    // Refusing each allocation cxwNew makes in turn: std::bad_alloc, nothing
    // kept.
    const long needed = [] {
        cxw_test::CountingAlloc count;
        Writer w(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &count);
        return count.allocs;
    }();
    for (long k = 1; k <= needed; ++k) {
        cxw_test::CountingAlloc failing;
        failing.failAt = k;
        EXPECT_THROW(
            Writer(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &failing),
            std::bad_alloc)
            << "allocation " << k;
        EXPECT_EQ(failing.live, 0);
    }
}

// Writing a document through the C++ layer while the hooks refuse one
// allocation after another: every refusal is one Error(CXW_ALLOC_FAILED), the
// call is made again and the document comes out whole; nothing leaks.
TEST(CppWriter, RefusedAllocationsAreErrorsAndTheCallCanBeRepeated) {
    const std::string want = "<p:r xmlns:p=\"urn:r\" a=\"0.5\" b=\"1 2 3\">t<e></e></p:r>";
    for (long k = 1;; ++k) {
        cxw_test::CountingAlloc mem;
        mem.failAt = k;
        std::string out;
        int refused = 0;
        bool madeWriter = false;
        auto again = [&](const std::function<void()> &call) {
            for (;;) {
                try {
                    return call();
                } catch (const Error &e) {
                    ASSERT_EQ(e.status(), CXW_ALLOC_FAILED);
                    ++refused;
                }
            }
        };
        try {
            Writer w(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &mem);
            madeWriter = true;
            cxw::Namespace ns;
            cxw::Element r, e;
            cxw::Attribute a, b;
            again([&] { ns = w.declareNamespace("urn:r", "p"); });
            again([&] { r = w.declareElement(ns, "r"); });
            again([&] { e = w.declareElement("e"); });
            again([&] { a = w.declareAttribute("a"); });
            again([&] { b = w.declareAttribute("b"); });
            again([&] { w.startDocument(out); });
            again([&] { w.startElement(r); });
            again([&] { w.addAttributeList(b, {1, 2, 3}); });
            again([&] { w.addAttribute(a, 0.5); });
            again([&] { w.addText("t"); });
            again([&] { w.startElement(e); });
            again([&] { w.endElement(); });
            again([&] { w.endElement(); });
            again([&] { w.endDocument(); });
        } catch (const std::bad_alloc &) {
            EXPECT_FALSE(madeWriter);
        }
        EXPECT_EQ(mem.live, 0) << "allocation " << k;
        if (madeWriter) {
            EXPECT_EQ(out, want) << "allocation " << k;
        }
        if (madeWriter && refused == 0) break; // k is past the last allocation
    }
}

// ---- Errors -----------------------------------------------------------------

// Each refused call throws one Error with its status; the writer stays as
// the C interface leaves it and the document goes on.
TEST(CppErrors, EachRefusedCallThrowsItsStatusAndTheDocumentGoesOn) {
    Writer w;
    std::string out, other;
    const cxw::Element doc = w.declareElement("doc"), e = w.declareElement("e");
    const cxw::Attribute a = w.declareAttribute("a"), b = w.declareAttribute("b");
    const cxw::Namespace ns = w.declareNamespace("urn:n", "n");
    using namespace std::string_literals;
    const struct {
        const char *what;
        std::function<void()> call;
        cxwStatus status;
        // false: refused by the C++ layer itself (a NUL byte where the C call
        // takes NUL-terminated text), so not stored in the writer
        bool stored = true;
    } steps[] = {
        {"text before the document", [&] { w.addText("x"); }, CXW_SEQUENCE_ERROR},
        {"start", [&] { w.startDocument(out); }, CXW_SUCCESS},
        {"start again", [&] { w.startDocument(other); }, CXW_SEQUENCE_ERROR},
        {"bad element name", [&] { w.declareElement("1x"); }, CXW_BAD_NAME},
        {"NUL in a name", [&] { w.declareAttribute("a\0b"s); }, CXW_BAD_NAME, false},
        {"empty namespace name", [&] { w.declareNamespace(""); }, CXW_BAD_NAMESPACE_NAME},
        {"NUL in a namespace name", [&] { w.declareNamespace("urn:n\0x"s); },
         CXW_BAD_NAMESPACE_NAME, false},
        {"prefix xmlns", [&] { w.declareNamespace("urn:m", "xmlns"); }, CXW_BAD_NAME},
        {"root", [&] { w.startElement(doc); }, CXW_SUCCESS},
        {"NUL in a prefix", [&] { w.addNamespace(ns, "p\0"s); }, CXW_BAD_NAME, false},
        {"NUL in an attribute's prefix", [&] { w.addPrefixedAttribute(a, "p\0"s, 1); },
         CXW_BAD_NAME, false},
        {"namespace", [&] { w.addNamespace(ns); }, CXW_SUCCESS},
        {"control character in a value", [&] { w.addAttribute(a, "\x01"); }, CXW_NON_XML_CHARACTER},
        {"namespace after an attribute", [&] { w.addNamespace(ns, "q"); }, CXW_SEQUENCE_ERROR},
        {"NUL in a value", [&] { w.addAttribute(a, "x\0y"s); }, CXW_BAD_UTF8},
        {"null value", [&] { w.addAttribute(a, static_cast<const char *>(nullptr)); },
         CXW_MISSING_VALUE},
        {"value cut short", [&] { w.addAttribute(a, "\xC3"); }, CXW_BAD_UTF8},
        {"value", [&] { w.addAttribute(a, "1"); }, CXW_SUCCESS},
        {"second value", [&] { w.addAttribute(a, true); }, CXW_DUPLICATE_ATTRIBUTE},
        {"bad UTF-8 in text", [&] { w.addText("ok\xFF"); }, CXW_BAD_UTF8},
        {"null text", [&] { w.addText(static_cast<const char *>(nullptr)); }, CXW_BAD_UTF8},
        {"non-character", [&] { w.addCharacter(0xFFFE); }, CXW_NON_XML_CHARACTER},
        {"code point too large", [&] { w.addCharacter(0x80000000u); }, CXW_NON_XML_CHARACTER},
        {"bad comment", [&] { w.comment("a--b"); }, CXW_MALFORMED_COMMENT},
        {"NUL in a comment", [&] { w.comment("a\0b"s); }, CXW_BAD_UTF8, false},
        {"PI target xml", [&] { w.pi("XmL", "d"); }, CXW_XML_PI_TARGET},
        {"NUL in a PI target", [&] { w.pi("t\0"s); }, CXW_BAD_NAME, false},
        {"NUL in a PI", [&] { w.pi("t", "a\0b"s); }, CXW_BAD_UTF8, false},
        {"PI", [&] { w.pi("t"); }, CXW_SUCCESS},
        {"child", [&] { w.startElement(e); }, CXW_SUCCESS},
        {"value", [&] { w.addAttribute(b, "2"); }, CXW_SUCCESS},
        {"end of document inside the root", [&] { w.endDocument(); }, CXW_SEQUENCE_ERROR},
        {"end child", [&] { w.endElement(); }, CXW_SUCCESS},
        {"end root", [&] { w.endElement(); }, CXW_SUCCESS},
        {"end after the root", [&] { w.endElement(); }, CXW_SEQUENCE_ERROR},
        {"end document", [&] { w.endDocument(); }, CXW_SUCCESS},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(statusOf(s.call), s.status);
        if (s.status != CXW_SUCCESS && s.stored) {
            EXPECT_STREQ(w.lastErrorMessage(), cxwtest::kStatusMessages[s.status]);
        }
    }
    // The refused text wrote nothing: it had no escaped character before its
    // bad byte.
    EXPECT_EQ(out, "<doc xmlns:n=\"urn:n\" a=\"true\"><?t?><e b=\"2\"></e></doc>");
    EXPECT_EQ(other, ""); // the refused second start left the sink alone
}

// ---- The element guard ------------------------------------------------------

struct GuardFixture : ::testing::Test {
    Writer w;
    std::string out;
    cxw::Element doc = w.declareElement("doc"), e = w.declareElement("e");
    void SetUp() override { w.startDocument(out); }
};

TEST_F(GuardFixture, EndsItsElementOnNormalExit) {
    {
        auto root = w.element(doc);
        for (int i = 0; i < 2; ++i) {
            auto child = w.element(e);
            w.addText(i);
        }
        auto early = w.element(e);
        early.end(); // ends now; the guard's own exit then writes nothing
        w.addText("t");
    }
    w.endDocument();
    EXPECT_EQ(out, "<doc><e>0</e><e>1</e><e></e>t</doc>");
}

TEST_F(GuardFixture, LeavesTheDocumentOpenWhileAnExceptionUnwinds) {
    try {
        auto root = w.element(doc);
        auto child = w.element(e);
        w.addText("partial");
        throw std::runtime_error("failed run");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(out, "<doc><e>partial");
    // Both elements are still open: the writer takes more content, and the
    // document cannot end.
    w.addText("!");
    EXPECT_EQ(statusOf([&] { w.endDocument(); }), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(out, "<doc><e>partial!");
    // Given up, the document takes nothing more, and the writer takes the
    // next one.
    w.abandonDocument();
    std::string next;
    w.startDocument(next);
    { auto root = w.element(doc); }
    w.endDocument();
    EXPECT_EQ(out, "<doc><e>partial!");
    EXPECT_EQ(next, "<doc></doc>");
}

// A guard made while an exception unwinds (in a destructor) ends its element
// when its own scope ends normally: the guard compares the count of uncaught
// exceptions with the count at its start.
TEST_F(GuardFixture, AGuardMadeDuringUnwindingStillEndsItsElement) {
    struct Cleanup {
        GuardFixture *f;
        ~Cleanup() {
            auto g = f->w.element(f->e);
            f->w.addText("cleanup");
        }
    };
    try {
        auto root = w.element(doc);
        Cleanup c{this};
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(out, "<doc><e>cleanup</e>");
}

// The body form: ends its element when the body returns; a throw goes on
// through it and leaves the element open.
TEST_F(GuardFixture, TheBodyFormEndsOnReturnAndNotOnAThrow) {
    w.element(doc, [&] {
        w.element(e, [&] { w.addText(1); });
        try {
            w.element(e, [&] {
                w.addText("partial");
                throw std::runtime_error("failed run");
            });
        } catch (const std::runtime_error &) {
        }
        w.addText("!"); // still inside the second e
        w.endElement();
    });
    w.endDocument();
    EXPECT_EQ(out, "<doc><e>1</e><e>partial!</e></doc>");
}

TEST(CppGuard, AnEndThatFailsThrowsFromTheGuard) {
    Writer w;
    LimitedBuf buf(5);
    std::ostream os(&buf);
    w.startDocument(os);
    const cxw::Element doc = w.declareElement("doc");
    EXPECT_EQ(statusOf([&] {
                  auto root = w.element(doc);
                  w.addText(""); // writes "<doc>"; "</doc>" does not fit
              }),
              CXW_IO_ERROR);
    EXPECT_EQ(buf.out, "<doc>");
}

// ---- Sinks ------------------------------------------------------------------

void writeSample(Writer &w) {
    auto root = w.element(w.declareElement("doc"));
    w.addAttribute(w.declareAttribute("v"), "a&\"b\"");
    w.addText("x < y\n");
}
const char *const kSample = "<doc v=\"a&amp;&quot;b&quot;\">x &lt; y\n</doc>";

TEST(CppSinks, StringStreamAndFileGetTheSameBytes) {
    Writer w;
    std::string s = "kept:";
    w.startDocument(s);
    writeSample(w);
    w.endDocument();
    EXPECT_EQ(s, std::string("kept:") + kSample); // appended

    LimitedBuf buf(1000);
    std::ostream os(&buf);
    w.startDocument(os);
    writeSample(w);
    EXPECT_EQ(buf.syncs, 0);
    w.endDocument();
    EXPECT_EQ(buf.out, kSample);
    EXPECT_EQ(buf.syncs, 1); // flushed when the document ends

    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    w.startDocument(f);
    writeSample(w);
    w.endDocument();
    std::rewind(f);
    char back[256] = {};
    EXPECT_EQ(std::string(back, std::fread(back, 1, sizeof back, f)), kSample);
    std::fclose(f);

    EXPECT_EQ(statusOf([&] { w.startDocument(static_cast<FILE *>(nullptr)); }), CXW_IO_ERROR);
}

TEST(CppSinks, AFailingOrThrowingStreamIsAnIOError) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "stream with exceptions" : "stream without exceptions");
        Writer w;
        LimitedBuf buf(7);
        std::ostream os(&buf);
        if (throws) os.exceptions(std::ios::badbit | std::ios::failbit);
        w.startDocument(os);
        const cxw::Element doc = w.declareElement("doc");
        w.startElement(doc);
        w.addText("a"); // "<doc>a" fits
        EXPECT_EQ(statusOf([&] { w.addText("bcd"); }), CXW_IO_ERROR);
        // The stream may have taken part of the failed write, so the
        // document cannot go on, even once the stream is good again.
        os.clear();
        os.exceptions(std::ios::goodbit);
        EXPECT_EQ(statusOf([&] { w.addText("e"); }), CXW_IO_ERROR);
        EXPECT_EQ(statusOf([&] { w.endElement(); }), CXW_IO_ERROR);
        EXPECT_EQ(buf.out, "<doc>a");
        // The next document on the stream starts afresh.
        LimitedBuf roomy(100);
        os.rdbuf(&roomy);
        w.abandonDocument();
        w.startDocument(os);
        w.startElement(doc);
        w.endElement();
        w.endDocument();
        EXPECT_EQ(roomy.out, "<doc></doc>");
    }
}

// ---- Prolog, indentation, flush, memory --------------------------------------

// The prolog and indentation: the bytes of the C calls, and the C++ layer's
// own refusals of a NUL byte with the status of the C call's check.
TEST(CppDocument, PrologAndIndentation) {
    using namespace std::string_literals;
    Writer w;
    const cxw::Element list = w.declareElement("list"), item = w.declareElement("item");
    w.setIndent("  ");
    w.setElementOnly(list);
    std::string out;
    w.startDocument(out);
    w.xmlDeclaration(true);
    w.documentType("list", "-//Example//DTD list//EN", "list.dtd");
    EXPECT_EQ(statusOf([&] { w.xmlDeclaration(); }), CXW_SEQUENCE_ERROR); // not twice
    w.element(list, [&] {
        for (int i = 0; i < 2; ++i) {
            auto e = w.element(item);
            w.addText(i);
        }
        EXPECT_EQ(statusOf([&] { w.addText("x"); }), CXW_TEXT_IN_ELEMENT_CONTENT);
        EXPECT_EQ(statusOf([&] { w.setIndent("\t"); }), CXW_SEQUENCE_ERROR);
    });
    w.endDocument();
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<!DOCTYPE list PUBLIC \"-//Example//DTD list//EN\" \"list.dtd\">\n"
                   "<list>\n  <item>0</item>\n  <item>1</item>\n</list>");

    // Without a public identifier, without standalone; indentation off.
    w.setIndent("");
    out.clear();
    w.startDocument(out);
    w.xmlDeclaration();
    const struct {
        const char *what;
        std::function<void()> call;
        cxwStatus status;
    } refusals[] = {
        {"NUL in the name", [&] { w.documentType("li\0st"s, "list.dtd"); }, CXW_BAD_NAME},
        {"NUL in the system id", [&] { w.documentType("list", "a\0b"s); }, CXW_BAD_EXTERNAL_ID},
        {"NUL in the public id", [&] { w.documentType("list", "p\0"s, "list.dtd"); },
         CXW_BAD_EXTERNAL_ID},
        {"bad public id", [&] { w.documentType("list", "{", "list.dtd"); }, CXW_BAD_EXTERNAL_ID},
    };
    for (const auto &r : refusals)
        EXPECT_EQ(statusOf(r.call), r.status) << r.what;
    w.documentType("list", "list.dtd");
    w.element(list, [&] { w.addText("x"); });
    w.endDocument();
    EXPECT_EQ(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE list SYSTEM \"list.dtd\">\n<list>x</list>");
    EXPECT_EQ(statusOf([&] { w.setIndent(" \0"s); }), CXW_BAD_INDENT);
}

// flush() writes the pending start tag and flushes the stream; a failed
// flush fails the document.
TEST(CppDocument, FlushInTheMiddle) {
    Writer w;
    const cxw::Element doc = w.declareElement("doc");
    LimitedBuf buf(100);
    std::ostream os(&buf);
    w.startDocument(os);
    w.startElement(doc);
    w.addAttribute(w.declareAttribute("a"), 1);
    w.flush();
    EXPECT_EQ(buf.out, "<doc a=\"1\">");
    EXPECT_EQ(buf.syncs, 1);
    buf.failSync = true;
    EXPECT_EQ(statusOf([&] { w.flush(); }), CXW_IO_ERROR);
    buf.failSync = false;
    EXPECT_EQ(statusOf([&] { w.endElement(); }), CXW_IO_ERROR);
    EXPECT_EQ(buf.out, "<doc a=\"1\">");
    w.abandonDocument();

    std::string s; // nothing to flush; the tag goes out
    w.startDocument(s);
    w.startElement(doc);
    w.flush();
    EXPECT_EQ(s, "<doc>");
}

// A memory document is handed over as a Document, which releases it through
// the writer's hooks.
TEST(CppDocument, MemoryDocumentIsHandedOverAndReleased) {
    cxw_test::CountingAlloc mem;
    {
        Writer w(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &mem);
        EXPECT_EQ(statusOf([&] { w.takeDocument(); }), CXW_SEQUENCE_ERROR); // none yet
        w.startDocumentInMemory();
        writeSample(w);
        EXPECT_EQ(statusOf([&] { w.takeDocument(); }), CXW_SEQUENCE_ERROR); // not ended
        w.endDocument();
        cxw::Document d = w.takeDocument();
        EXPECT_EQ(d.view(), kSample);
        EXPECT_EQ(d.data()[d.size()], '\0');
        EXPECT_EQ(statusOf([&] { w.takeDocument(); }), CXW_SEQUENCE_ERROR); // taken
        const long live = mem.live;
        cxw::Document moved = std::move(d);
        EXPECT_EQ(d.size(), 0u);
        EXPECT_STREQ(d.data(), "");
        EXPECT_EQ(moved.view(), kSample);
        moved = cxw::Document();
        EXPECT_EQ(mem.live, live - 1); // released by the assignment

        w.startDocumentInMemory(); // a second one, given up on the writer
        writeSample(w);
        w.endDocument();
        moved = w.takeDocument();
    }
    EXPECT_EQ(mem.live, 0);
    EXPECT_EQ(mem.foreign, 0);
}

// ---- The same calls through both interfaces ---------------------------------

// One call, as the C interface and as the C++ interface make it, with an
// argument picked from small pools of good and bad values.
struct Both {
    cxwWriter c;
    cxwtest::CaptureSink *sink;
    Writer *cpp;
    std::string *out;
    std::vector<cxwElement> cElems;
    std::vector<cxwAttribute> cAttrs;
    std::vector<cxwNamespace> cNs;
    std::vector<cxw::Element> elems;
    std::vector<cxw::Attribute> attrs;
    std::vector<cxw::Namespace> ns;
};

const char *const kTexts[] = {"",     "a",    "x<&>\"'\r\n\t", "\xC3\xA9\xF0\x9F\x98\x80",
                              "\xFF", "\x01", "a]]>b",         "-",
                              "a--b", "?>"};
const char *const kNames[] = {"a", "b", "p:q", "", "1x", "xmlns", "xml", "\xC3\xA9t"};
const char *const kUris[] = {"urn:a", "urn:b", "", "http://www.w3.org/XML/1998/namespace"};
const char *const kPrefixes[] = {"p", "", "q", "xml", "xmlns", "1"};

template <typename T, size_t N> const T &pick(const T (&a)[N], unsigned r) {
    return a[r % N];
}

// Makes call k of the op table with argument r through both interfaces;
// returns both statuses.
std::pair<cxwStatus, cxwStatus> makeCall(Both &b, int k, unsigned r) {
    cxwWriter c = b.c;
    Writer &w = *b.cpp;
    cxwStatus cs = CXW_SUCCESS;
    std::function<void()> cpp;
    const char *text = pick(kTexts, r);
    // Values and texts go to the C++ layer as const char * (the C calls that
    // take NUL-terminated text) or, half the time, as a view that ends
    // before a bad byte, which a read past the view would meet.
    std::string padded = std::string(text) + "\xFF";
    std::string_view view(padded.data(), padded.size() - 1);
    const bool asView = (r >> 20) & 1;
    const char *name = pick(kNames, r);
    auto handle = [](const auto &v, unsigned i) { return v.empty() ? nullptr : v[i % v.size()]; };
    auto wrapped = [](const auto &v, unsigned i) {
        using H = std::decay_t<decltype(v[0])>;
        return v.empty() ? H() : v[i % v.size()];
    };
    switch (k) {
    case 0: {
        cxwStatus st;
        cxwNamespace n = cxwDeclareNamespace(c, u(pick(kUris, r)),
                                             r % 3 ? nullptr : u(pick(kPrefixes, r / 3)), &st);
        if (n) b.cNs.push_back(n);
        cs = n ? CXW_SUCCESS : st;
        cpp = [&, r] {
            b.ns.push_back(r % 3 ? w.declareNamespace(pick(kUris, r))
                                 : w.declareNamespace(pick(kUris, r), pick(kPrefixes, r / 3)));
        };
        break;
    }
    case 1: {
        cxwStatus st;
        cxwNamespace n = r % 2 ? handle(b.cNs, r / 2) : nullptr;
        cxwElement e = cxwDeclareElement(c, n, u(name), &st);
        if (e) b.cElems.push_back(e);
        cs = e ? CXW_SUCCESS : st;
        cpp = [&, r, name] {
            cxw::Namespace n = r % 2 ? wrapped(b.ns, r / 2) : cxw::Namespace();
            b.elems.push_back(w.declareElement(n, name));
        };
        break;
    }
    case 2: {
        cxwStatus st;
        cxwNamespace n = r % 2 ? handle(b.cNs, r / 2) : nullptr;
        cxwAttribute a = cxwDeclareAttribute(c, n, u(name), &st);
        if (a) b.cAttrs.push_back(a);
        cs = a ? CXW_SUCCESS : st;
        cpp = [&, r, name] {
            cxw::Namespace n = r % 2 ? wrapped(b.ns, r / 2) : cxw::Namespace();
            b.attrs.push_back(w.declareAttribute(n, name));
        };
        break;
    }
    case 3:
        cs = cxwStartElement(handle(b.cElems, r));
        cpp = [&, r] { w.startElement(wrapped(b.elems, r)); };
        break;
    case 4:
        cs = cxwAddAttribute(handle(b.cAttrs, r), u(text));
        cpp = [&, r, text] {
            if (asView)
                w.addAttribute(wrapped(b.attrs, r), view);
            else
                w.addAttribute(wrapped(b.attrs, r), text);
        };
        break;
    case 5:
        cs = cxwAddText(c, u(text));
        cpp = [&, text] {
            if (asView)
                w.addText(view);
            else
                w.addText(text);
        };
        break;
    case 6:
        cs = cxwComment(c, u(text));
        cpp = [&, text] { w.comment(text); };
        break;
    case 7:
        cs = cxwPI(c, u(name), u(text));
        cpp = [&, name, text] { w.pi(name, text); };
        break;
    case 8:
        cs = cxwAddNamespace(handle(b.cNs, r), r % 2 ? nullptr : u(pick(kPrefixes, r / 2)));
        cpp = [&, r] {
            if (r % 2)
                w.addNamespace(wrapped(b.ns, r));
            else
                w.addNamespace(wrapped(b.ns, r), pick(kPrefixes, r / 2));
        };
        break;
    case 9:
        cs = cxwUnsetDefaultNamespace(c);
        cpp = [&] { w.unsetDefaultNamespace(); };
        break;
    case 10:
        cs = cxwAddCharacter(c, int(r % 0x110000));
        cpp = [&, r] { w.addCharacter(char32_t(r % 0x110000)); };
        break;
    case 11:
        cs = cxwStartElementLiteral(c, r % 2 ? nullptr : u(pick(kUris, r / 2)), u(name));
        cpp = [&, r, name] {
            if (r % 2)
                w.startElementLiteral(name);
            else
                w.startElementLiteral(pick(kUris, r / 2), name);
        };
        break;
    case 12:
        cs = cxwAddAttributeLiteral(c, r % 2 ? nullptr : u(pick(kUris, r / 2)), u(name), u(text));
        cpp = [&, r, name, text] {
            if (r % 2)
                w.addAttributeLiteral(name, text);
            else
                w.addAttributeLiteral(pick(kUris, r / 2), name, text);
        };
        break;
    case 13:
        cs = cxwEndDocument(c);
        cpp = [&] { w.endDocument(); };
        break;
    case 14:
        cs = cxwAddPrefixedAttribute(handle(b.cAttrs, r), u(pick(kPrefixes, r / 2)), u(text));
        cpp = [&, r] { w.addPrefixedAttribute(wrapped(b.attrs, r), pick(kPrefixes, r / 2), view); };
        break;
    default:
        cs = cxwEndElement(c);
        cpp = [&] { w.endElement(); };
        break;
    }
    return {cs, statusOf(cpp)};
}

// Random call sequences, good and bad calls mixed, made through both
// interfaces on two writers: the same status for every call and the same
// bytes in the end.
TEST(CppMatchesC, RandomCallSequencesGiveTheSameStatusesAndBytes) {
    std::mt19937 rng(14);
    for (int run = 0; run < 1500; ++run) {
        cxwtest::CaptureSink sink;
        cxwWriter c = cxwNew(nullptr, nullptr, nullptr);
        Writer w;
        std::string out;
        Both b{c, &sink, &w, &out, {}, {}, {}, {}, {}, {}};
        ASSERT_EQ(sink.start(c), CXW_SUCCESS);
        w.startDocument(out);
        std::string trace;
        for (int i = 0; i < 40; ++i) {
            // Mostly content calls; ends of elements and documents now and then.
            int k = int(rng() % 17);
            unsigned r = rng();
            trace += " " + std::to_string(k) + ":" + std::to_string(r % 97);
            auto [cs, ps] = makeCall(b, k, r);
            ASSERT_EQ(cs, ps) << "call " << k << " in" << trace;
            if (k == 13 && cs == CXW_SUCCESS) { // a new document on each
                ASSERT_EQ(sink.start(c), CXW_SUCCESS);
                w.startDocument(out);
            }
        }
        ASSERT_EQ(sink.out, out) << trace;
        cxwDispose(c);
    }
}

} // namespace
