// Documents call by call: the call sequence in every state, the escaping
// tables, namespace scope (several bindings of one namespace and which prefix
// a name gets among them), comments and PIs, the text calls and the literal
// calls.  Exact bytes are compared where the form matters; the libxml2
// oracle checks meaning and canonical form of every complete document.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;
using cxwtest::checkDocument;
using cxwtest::ModelBuilder;
using cxwtest::NsName;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

const char *const kXmlNs = "http://www.w3.org/XML/1998/namespace";

class Doc : public ::testing::Test {
  protected:
    void SetUp() override {
        w = cxwNew(nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { cxwDispose(w); }

    cxwNamespace ns(const char *uri, const char *pref = nullptr) {
        cxwStatus st;
        cxwNamespace n = cxwDeclareNamespace(w, u(uri), pref ? u(pref) : nullptr, &st);
        EXPECT_EQ(st, CXW_SUCCESS) << uri;
        return n;
    }
    cxwElement el(cxwNamespace n, const char *type) {
        cxwStatus st;
        cxwElement e = cxwDeclareElement(w, n, u(type), &st);
        EXPECT_EQ(st, CXW_SUCCESS) << type;
        return e;
    }
    cxwAttribute at(cxwNamespace n, const char *name) {
        cxwStatus st;
        cxwAttribute a = cxwDeclareAttribute(w, n, u(name), &st);
        EXPECT_EQ(st, CXW_SUCCESS) << name;
        return a;
    }
    void start() { ASSERT_EQ(sink.start(w), CXW_SUCCESS); }
    // Ends every open element and the document.
    void finish() {
        while (cxwEndElement(w) == CXW_SUCCESS) {
        }
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    }

    cxwWriter w = nullptr;
    CaptureSink sink;
};

// ---- Call sequence ----------------------------------------------------------

enum State { NO_DOC, PRE_DOC, START_TAG, ATTRIBUTES, CONTENT, POST_DOC, NSTATES };
const char *const kStateNames[] = {"NO_DOC",     "PRE_DOC", "START_TAG",
                                   "ATTRIBUTES", "CONTENT", "POST_DOC"};

// One row of the sequence table. The call takes every argument that some row needs and ignores the
// rest, so that all rows share one signature. States missing from accepted are expected to give
// CXW_SEQUENCE_ERROR.
struct SeqCall {
    const char *name;
    std::vector<State> accepted;
    std::function<cxwStatus(cxwWriter, cxwAttribute, cxwSender *, FILE *)> call;
};

// Every call of the sequence table in every state: accepted, or refused
// with CXW_SEQUENCE_ERROR, nothing written and the state as it was (the same
// completion then gives the same bytes as without the refused call).
TEST(Sequence, EveryCallInEveryState) {
    const std::vector<SeqCall> calls = {
        {"cxwStartDocFile",
         {NO_DOC},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *f) { return cxwStartDocFile(w, f); }},
        {"cxwStartDocSender",
         {NO_DOC},
         [](cxwWriter w, cxwAttribute, cxwSender *s, FILE *) { return cxwStartDocSender(w, s); }},
        {"cxwStartElementLiteral",
         {PRE_DOC, START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             return cxwStartElementLiteral(w, nullptr, u("s"));
         }},
        {"cxwAddNamespace",
         {START_TAG},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             cxwStatus st;
             return cxwAddNamespace(cxwDeclareNamespace(w, u("urn:n"), u("n"), &st), nullptr);
         }},
        {"cxwUnsetDefaultNamespace",
         {START_TAG},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             return cxwUnsetDefaultNamespace(w);
         }},
        {"cxwAddAttribute",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter, cxwAttribute b, cxwSender *, FILE *) { return cxwAddAttribute(b, u("v")); }},
        {"cxwAddBoundedAttribute",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter, cxwAttribute b, cxwSender *, FILE *) {
             static const unsigned char v[] = {'v'};
             return cxwAddBoundedAttribute(b, v, v + 1);
         }},
        {"cxwAddCountedAttribute",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter, cxwAttribute b, cxwSender *, FILE *) {
             return cxwAddCountedAttribute(b, u("v"), 1);
         }},
        {"cxwAddBoundedPrefixedAttribute",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter, cxwAttribute b, cxwSender *, FILE *) {
             static const unsigned char v[] = {'v'};
             return cxwAddBoundedPrefixedAttribute(b, nullptr, v, v + 1);
         }},
        {"cxwAddCountedPrefixedAttribute",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter, cxwAttribute b, cxwSender *, FILE *) {
             return cxwAddCountedPrefixedAttribute(b, nullptr, u("v"), 1);
         }},
        {"cxwAddAttributeLiteral",
         {START_TAG, ATTRIBUTES},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             return cxwAddAttributeLiteral(w, nullptr, u("c"), u("v"));
         }},
        {"cxwAddText",
         {START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwAddText(w, u("x")); }},
        {"cxwAddBoundedText",
         {START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             static const unsigned char t[] = {'x'};
             return cxwAddBoundedText(w, t, t + 1);
         }},
        {"cxwAddCountedText",
         {START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             return cxwAddCountedText(w, u("x"), 1);
         }},
        {"cxwAddCharacter",
         {START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwAddCharacter(w, 'x'); }},
        {"cxwComment",
         {PRE_DOC, START_TAG, ATTRIBUTES, CONTENT, POST_DOC},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwComment(w, u("c")); }},
        {"cxwPI",
         {PRE_DOC, START_TAG, ATTRIBUTES, CONTENT, POST_DOC},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwPI(w, u("t"), u("d")); }},
        {"cxwEndElement",
         {START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwEndElement(w); }},
        {"cxwEndDocument",
         {POST_DOC},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) { return cxwEndDocument(w); }},
        // cxwStartElement last: it needs a declared element, made inside.
        {"cxwStartElement",
         {PRE_DOC, START_TAG, ATTRIBUTES, CONTENT},
         [](cxwWriter w, cxwAttribute, cxwSender *, FILE *) {
             cxwStatus st;
             return cxwStartElement(cxwDeclareElement(w, nullptr, u("s"), &st));
         }},
    };

    for (int s = NO_DOC; s < NSTATES; ++s) {
        for (const auto &c : calls) {
            bool accepted = false;
            for (State a : c.accepted)
                accepted = accepted || a == s;
            SCOPED_TRACE(std::string(c.name) + " in " + kStateNames[s]);

            // Runs to state s, optionally makes the call, then completes the
            // document by a path that is legal only in state s.
            // With onlyCall the document is left as the call leaves it.
            auto run = [&](bool makeCall, bool onlyCall, cxwStatus *st) {
                cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                CaptureSink sink, other;
                cxwStatus dummy;
                cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &dummy);
                cxwAttribute b = cxwDeclareAttribute(w, nullptr, u("b"), &dummy);
                cxwSetUserData(w, &sink);
                if (s != NO_DOC) {
                    EXPECT_EQ(cxwStartDocSender(w, sink.sender()), CXW_SUCCESS);
                }
                if (s >= START_TAG && s <= CONTENT) {
                    EXPECT_EQ(cxwStartElementLiteral(w, nullptr, u("r")), CXW_SUCCESS);
                }
                if (s == ATTRIBUTES) {
                    EXPECT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
                }
                if (s == CONTENT) {
                    EXPECT_EQ(cxwAddText(w, u("")), CXW_SUCCESS);
                }
                if (s == POST_DOC) {
                    EXPECT_EQ(cxwStartElementLiteral(w, nullptr, u("r")), CXW_SUCCESS);
                    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
                }
                std::string before = sink.out;
                char *mbuf = nullptr;
                size_t mlen = 0;
                FILE *mem = open_memstream(&mbuf, &mlen);
                if (makeCall) {
                    *st = c.call(w, b, other.sender(), mem);
                    if (*st != CXW_SUCCESS) {
                        EXPECT_EQ(sink.out, before) << "a refused call wrote";
                        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, *st));
                    }
                }
                if (onlyCall) {
                    cxwDispose(w);
                    std::fclose(mem);
                    std::free(mbuf);
                    return std::string();
                }
                switch (s) {
                case NO_DOC:
                    EXPECT_EQ(cxwStartDocSender(w, sink.sender()), CXW_SUCCESS);
                    EXPECT_EQ(cxwStartElementLiteral(w, nullptr, u("r")), CXW_SUCCESS);
                    break;
                case PRE_DOC:
                    EXPECT_EQ(cxwEndElement(w), CXW_SEQUENCE_ERROR);
                    EXPECT_EQ(cxwStartElementLiteral(w, nullptr, u("r")), CXW_SUCCESS);
                    break;
                case START_TAG:
                    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SUCCESS);
                    break;
                case ATTRIBUTES:
                    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SEQUENCE_ERROR);
                    EXPECT_EQ(cxwAddAttributeLiteral(w, nullptr, u("z"), u("2")), CXW_SUCCESS);
                    break;
                case CONTENT:
                    EXPECT_EQ(cxwAddAttributeLiteral(w, nullptr, u("z"), u("2")),
                              CXW_SEQUENCE_ERROR);
                    EXPECT_EQ(cxwAddText(w, u("t")), CXW_SUCCESS);
                    break;
                default:
                    break;
                }
                if (s != POST_DOC)
                    while (cxwEndElement(w) == CXW_SUCCESS) {
                    }
                EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
                std::fclose(mem);
                std::free(mbuf);
                EXPECT_EQ(other.writes, 0) << "a refused cxwStartDocSender took the sender";
                cxwDispose(w);
                return sink.out;
            };

            cxwStatus st = CXW_SUCCESS;
            if (accepted) {
                // Only the status here: what accepted calls write is tested below.
                run(true, true, &st);
                EXPECT_EQ(st, CXW_SUCCESS);
            } else {
                std::string reference = run(false, false, &st);
                std::string after = run(true, false, &st);
                EXPECT_EQ(st, CXW_SEQUENCE_ERROR);
                EXPECT_EQ(after, reference) << "the refused call changed the state";
            }
        }
    }
}

// ---- Escaping tables -------------------------------------------------------

struct Escape {
    const char *in;
    const char *out;
};

TEST_F(Doc, AttributeValueEscaping) {
    const Escape cases[] = {
        {"\t", "&#x9;"},
        {"\n", "&#xA;"},
        {"\r", "&#xD;"},
        {"\"", "&quot;"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", ">"},
        {"'", "'"},
        {"", ""},
        {"a<&\">b", "a&lt;&amp;&quot;>b"},
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
    };
    cxwElement r = el(nullptr, "r");
    cxwAttribute a = at(nullptr, "a");
    for (const auto &c : cases) {
        SCOPED_TRACE(cxwtest::quoted(c.in));
        sink.reset();
        start();
        ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
        ASSERT_EQ(cxwAddAttribute(a, u(c.in)), CXW_SUCCESS);
        finish();
        EXPECT_EQ(sink.out, std::string("<r a=\"") + c.out + "\"></r>");
        ModelBuilder m;
        m.startElement({}, "r");
        m.attribute({}, "a", c.in);
        m.endElement();
        EXPECT_TRUE(checkDocument(sink.out, m.doc()));
    }
}

// Values of every length up to 40 with one byte that needs work at every
// position: the scan passes plain values whole words, overlapping halves or
// bytes at a time, and must see the one byte wherever it stands.
TEST_F(Doc, AttributeValueEscapingAtEveryLengthAndPosition) {
    const struct {
        const char *in;
        const char *out; // null: the value is refused as a non-XML character
    } specials[] = {{"&", "&amp;"},  {"<", "&lt;"},     {"\"", "&quot;"},        {"\t", "&#x9;"},
                    {"\r", "&#xD;"}, {"\x01", nullptr}, {"\xC3\xA9", "\xC3\xA9"}};
    cxwElement r = el(nullptr, "r");
    cxwAttribute a = at(nullptr, "a");
    for (const auto &sp : specials) {
        for (size_t len = 1; len <= 40; ++len) {
            for (size_t at = 0; at < len; ++at) {
                std::string in(at, 'x'), out(at, 'x');
                in += sp.in;
                in.append(len - at - 1, 'y');
                if (sp.out) out += sp.out + std::string(len - at - 1, 'y');
                SCOPED_TRACE(cxwtest::quoted(in));
                sink.reset();
                start();
                ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
                ASSERT_EQ(cxwAddAttribute(a, u(in.c_str())),
                          sp.out ? CXW_SUCCESS : CXW_NON_XML_CHARACTER);
                finish();
                EXPECT_EQ(sink.out, sp.out ? "<r a=\"" + out + "\"></r>" : "<r></r>");
            }
        }
    }
}

TEST_F(Doc, TextEscaping) {
    const Escape cases[] = {
        {"&", "&amp;"},       {"<", "&lt;"},
        {">", "&gt;"},        {"\r", "&#xD;"},
        {"\t", "\t"},         {"\n", "\n"},
        {"\"", "\""},         {"'", "'"},
        {"]]>", "]]&gt;"},    {"a&b<c>d\r", "a&amp;b&lt;c&gt;d&#xD;"},
        {"&&", "&amp;&amp;"},
    };
    cxwElement r = el(nullptr, "r");
    for (const auto &c : cases) {
        SCOPED_TRACE(cxwtest::quoted(c.in));
        sink.reset();
        start();
        ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
        ASSERT_EQ(cxwAddText(w, u(c.in)), CXW_SUCCESS);
        finish();
        EXPECT_EQ(sink.out, std::string("<r>") + c.out + "</r>");
        ModelBuilder m;
        m.startElement({}, "r");
        m.text(c.in);
        m.endElement();
        EXPECT_TRUE(checkDocument(sink.out, m.doc()));
    }
}

// A namespace name is escaped as an attribute value in its declaration; of
// the characters that escape, a URI reference may hold only the ampersand.
TEST_F(Doc, NamespaceNameEscaping) {
    cxwElement e = el(ns("urn:a&b'c", "p"), "e");
    start();
    cxwStartElement(e);
    finish();
    EXPECT_EQ(sink.out, "<p:e xmlns:p=\"urn:a&amp;b'c\"></p:e>");
    ModelBuilder m;
    m.startElement(std::string("urn:a&b'c"), "e");
    m.endElement();
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// ---- Namespace scope --------------------------------------------------------

TEST_F(Doc, ChildInSameNamespaceIsNotDeclaredAgain) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement a = el(n, "a"), b = el(n, "b"), r = el(nullptr, "r");
    start();
    cxwStartElement(r);
    cxwStartElement(a);
    cxwStartElement(b);
    cxwEndElement(w);
    cxwEndElement(w);
    cxwStartElement(b); // the declaration on a is out of scope again
    finish();
    EXPECT_EQ(sink.out,
              "<r><p:a xmlns:p=\"urn:n\"><p:b></p:b></p:a><p:b xmlns:p=\"urn:n\"></p:b></r>");
    EXPECT_TRUE(cxwtest::isCanonical(sink.out));
}

TEST_F(Doc, NoNamespaceInsideDefaultNamespaceIsUndeclaredOnce) {
    cxwElement d = el(ns("urn:d", ""), "d");
    cxwElement x = el(nullptr, "x"), y = el(nullptr, "y");
    start();
    cxwStartElement(d);
    // x is in no namespace but would inherit urn:d, so its tag gets xmlns="". Its child y inherits
    // that and needs nothing. After both have ended, urn:d is the default again and the second d
    // is written without a declaration.
    cxwStartElement(x);
    cxwStartElement(y);
    cxwEndElement(w);
    cxwEndElement(w);
    cxwStartElement(d);
    finish();
    EXPECT_EQ(sink.out, "<d xmlns=\"urn:d\"><x xmlns=\"\"><y></y></x><d></d></d>");
    ModelBuilder m;
    m.startElement(std::string("urn:d"), "d");
    m.startElement({}, "x");
    m.startElement({}, "y");
    m.endElement();
    m.endElement();
    m.startElement(std::string("urn:d"), "d");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
    // With no default namespace in effect nothing is undone.
    sink.reset();
    start();
    cxwStartElement(x);
    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<x></x>");
}

TEST_F(Doc, DefaultDeclarationOnNoNamespaceElementIsRefused) {
    cxwNamespace d = ns("urn:d", "");
    cxwElement x = el(nullptr, "x");
    start();
    cxwStartElement(x);
    // The null prefix stands for the namespace's own default prefix, which is "" here, so this
    // call and the next make the same request. Neither refusal harms the tag, which then accepts
    // the same namespace under q.
    EXPECT_EQ(cxwAddNamespace(d, nullptr), CXW_BAD_DEFAULT_DECLARATION);
    EXPECT_EQ(cxwAddNamespace(d, u("")), CXW_BAD_DEFAULT_DECLARATION);
    EXPECT_STREQ(cxwLastErrorMessage(w),
                 "Declared a default namespace on an element which is in no namespace");
    EXPECT_EQ(cxwAddNamespace(d, u("q")), CXW_SUCCESS); // a prefix is fine
    finish();
    EXPECT_EQ(sink.out, "<x xmlns:q=\"urn:d\"></x>");
}

// An element written in the default namespace keeps it: undoing the default
// there does nothing, and its children in no namespace undo it themselves.
TEST_F(Doc, UnsetOnAnElementInTheDefaultNamespaceDoesNothing) {
    cxwNamespace d = ns("urn:d", "");
    cxwElement a = el(d, "a"), c = el(d, "c"), x = el(nullptr, "x");
    start();
    cxwStartElement(a);
    cxwStartElement(c);
    // The call reports success although it changes nothing. An xmlns="" on c would move c itself
    // out of urn:d, because its unprefixed name depends on the inherited default.
    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SUCCESS);
    cxwStartElement(x);
    finish();
    EXPECT_EQ(sink.out, "<a xmlns=\"urn:d\"><c><x xmlns=\"\"></x></c></a>");
}

// An element whose namespace has the empty default prefix but that is
// written with a prefix does not keep the inherited default namespace:
// undoing it is met, whether asked for before or after the prefix, and
// whether the default namespace in effect is the element's own or another.
TEST_F(Doc, UnsetOnAnElementWrittenWithAPrefixUndoesTheDefault) {
    cxwNamespace d = ns("urn:d", ""), m = ns("urn:m", "m");
    cxwElement de = el(d, "de"), me = el(m, "me"), x = el(nullptr, "x");
    cxwAttribute a = at(d, "a");
    const char *const inner = "<q:de xmlns=\"\" xmlns:q=\"urn:d\" q:a=\"1\"><x></x></q:de>";
    const struct {
        cxwElement parent;
        bool unsetFirst;
        std::string bytes;
    } cases[] = {
        {de, true, std::string("<de xmlns=\"urn:d\">") + inner + "</de>"},
        {de, false, std::string("<de xmlns=\"urn:d\">") + inner + "</de>"},
        {me, true, std::string("<me xmlns=\"urn:m\">") + inner + "</me>"},
    };
    for (const auto &c : cases) {
        sink.reset();
        start();
        cxwStartElement(c.parent);
        if (c.parent == me) {
            EXPECT_EQ(cxwAddNamespace(m, u("")), CXW_SUCCESS);
        }
        cxwStartElement(de);
        if (c.unsetFirst) {
            EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SUCCESS);
        }
        EXPECT_EQ(cxwAddNamespace(d, u("q")), CXW_SUCCESS);
        if (!c.unsetFirst) {
            EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_SUCCESS);
        }
        EXPECT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
        cxwStartElement(x); // the default is undone already: nothing to declare
        finish();
        EXPECT_EQ(sink.out, c.bytes);
        ModelBuilder mb;
        mb.startElement(std::string(c.parent == me ? "urn:m" : "urn:d"),
                        c.parent == me ? "me" : "de");
        mb.startElement(std::string("urn:d"), "de");
        mb.attribute(std::string("urn:d"), "a", "1");
        mb.startElement({}, "x");
        EXPECT_TRUE(checkDocument(sink.out, mb.doc()));
    }
}

// Inherited or not, the default namespace cannot be in effect on an element
// in no namespace: the request is refused, not reported as met.
TEST_F(Doc, InheritedDefaultOnNoNamespaceElementIsRefused) {
    cxwNamespace d = ns("urn:d", "");
    cxwElement de = el(d, "de"), x = el(nullptr, "x");
    start();
    cxwStartElement(de);
    cxwStartElement(x);
    // The status must not depend on urn:d being inherited from de: x has to be written with
    // xmlns="", so both spellings of the request conflict with it.
    EXPECT_EQ(cxwAddNamespace(d, nullptr), CXW_BAD_DEFAULT_DECLARATION);
    EXPECT_EQ(cxwAddNamespace(d, u("")), CXW_BAD_DEFAULT_DECLARATION);
    finish();
    EXPECT_EQ(sink.out, "<de xmlns=\"urn:d\"><x xmlns=\"\"></x></de>");
}

// One namespace may be bound to several prefixes on one tag: each binding is
// written once, however often it is asked for.
TEST_F(Doc, SameNamespaceTwiceOnOneTag) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement r = el(nullptr, "r");
    start();
    cxwStartElement(r);
    EXPECT_EQ(cxwAddNamespace(n, u("a")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddNamespace(n, u("a")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddNamespace(n, u("b")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddNamespace(n, nullptr), CXW_SUCCESS); // its default prefix p
    finish();
    EXPECT_EQ(sink.out, "<r xmlns:a=\"urn:n\" xmlns:b=\"urn:n\" xmlns:p=\"urn:n\"></r>");
    cxwStatus st;
    // A prefix once bound on a tag stays taken.
    EXPECT_EQ(cxwDeclareNamespace(w, u("urn:third"), u("b"), &st), nullptr);
    EXPECT_EQ(st, CXW_DUPLICATE_PREFIX);
}

// A name in a namespace declared on its tag under another prefix is written
// with that prefix; an inner element may re-bind the prefix, and the outer
// namespace is then declared again where it is used.
TEST_F(Doc, PrefixReboundAtDepth) {
    cxwNamespace n1 = ns("urn:one", "p"), n2 = ns("urn:two", "q");
    cxwElement a = el(n1, "a"), b = el(n2, "b");
    cxwAttribute x = at(n1, "x");
    start();
    cxwStartElement(a);
    ASSERT_EQ(cxwAddNamespace(n1, u("k")), CXW_SUCCESS);
    cxwAddAttribute(x, u("1"));
    cxwStartElement(b);
    ASSERT_EQ(cxwAddNamespace(n2, u("k")), CXW_SUCCESS);
    // The prefix k now means urn:two, so urn:one cannot be reached through it although its outer
    // declaration is still open. The inner a therefore declares the default prefix p, and its
    // attribute follows: k:x outside, p:x here.
    cxwStartElement(a);
    cxwAddAttribute(x, u("2"));
    finish();
    EXPECT_EQ(sink.out, "<k:a xmlns:k=\"urn:one\" k:x=\"1\"><k:b xmlns:k=\"urn:two\">"
                        "<p:a xmlns:p=\"urn:one\" p:x=\"2\"></p:a></k:b></k:a>");
    ModelBuilder m;
    m.startElement(std::string("urn:one"), "a");
    m.attribute(std::string("urn:one"), "x", "1");
    m.startElement(std::string("urn:two"), "b");
    m.startElement(std::string("urn:one"), "a");
    m.attribute(std::string("urn:one"), "x", "2");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// A namespace that trusts its count alone would be written with its default
// prefix after an inner element re-bound that prefix (or the default
// namespace) to another namespace; it is declared again instead.
TEST_F(Doc, ReboundDefaultPrefixIsDeclaredAgain) {
    cxwNamespace n = ns("urn:n", "p"), m = ns("urn:m", "q"), d = ns("urn:d", "");
    cxwElement a = el(n, "a"), b = el(m, "b"), c = el(d, "c"), e = el(n, "e"), f = el(d, "f");
    start();
    cxwStartElement(a);
    cxwStartElement(b);
    ASSERT_EQ(cxwAddNamespace(m, u("p")), CXW_SUCCESS);
    cxwStartElement(e);
    cxwEndElement(w);
    cxwEndElement(w);
    cxwStartElement(c);
    cxwStartElement(b);
    ASSERT_EQ(cxwAddNamespace(m, u("")), CXW_SUCCESS);
    cxwStartElement(f);
    finish();
    EXPECT_EQ(sink.out,
              "<p:a xmlns:p=\"urn:n\"><p:b xmlns:p=\"urn:m\"><p:e xmlns:p=\"urn:n\"></p:e></p:b>"
              "<c xmlns=\"urn:d\"><b xmlns=\"urn:m\"><f xmlns=\"urn:d\"></f></b></c></p:a>");
    ModelBuilder mb;
    mb.startElement(std::string("urn:n"), "a");
    mb.startElement(std::string("urn:m"), "b");
    mb.startElement(std::string("urn:n"), "e");
    mb.endElement();
    mb.endElement();
    mb.startElement(std::string("urn:d"), "c");
    mb.startElement(std::string("urn:m"), "b");
    mb.startElement(std::string("urn:d"), "f");
    EXPECT_TRUE(checkDocument(sink.out, mb.doc()));
}

// A namespace still in effect through a prefix bound further in is written
// with that prefix, not declared again through its default prefix (which the
// canonical form would drop as superfluous).
TEST_F(Doc, NamespaceInEffectIsNotDeclaredAgain) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement a = el(n, "a"), b = el(nullptr, "b");
    cxwAttribute x = at(n, "x");
    start();
    cxwStartElement(a);
    cxwStartElement(b);
    ASSERT_EQ(cxwAddNamespace(n, u("q")), CXW_SUCCESS);
    cxwStartElement(a);
    cxwAddAttribute(x, u("1"));
    finish();
    EXPECT_EQ(sink.out,
              "<p:a xmlns:p=\"urn:n\"><b xmlns:q=\"urn:n\"><q:a q:x=\"1\"></q:a></b></p:a>");
    ModelBuilder mb;
    mb.startElement(std::string("urn:n"), "a");
    mb.startElement(NsName(), "b");
    mb.startElement(std::string("urn:n"), "a");
    mb.attribute(std::string("urn:n"), "x", "1");
    EXPECT_TRUE(checkDocument(sink.out, mb.doc()));
}

// The prefix an element or attribute needs is taken on its own tag by
// another namespace: the name gets a generated prefix, and the document can
// always be finished.
TEST_F(Doc, PrefixTakenOnTheTagFallsBackToGeneratedPrefix) {
    cxwNamespace n1 = ns("urn:one", "p"), n2 = ns("urn:two", "q"), n3 = ns("urn:three", "");
    cxwElement e = el(n1, "e"), d = el(n3, "d");
    cxwAttribute x = at(n2, "x");
    start();
    cxwStartElement(e);
    // Here p goes to urn:two, although e needs it for urn:one. The conflict is settled only when
    // the tag is written, and e becomes g1:e.
    ASSERT_EQ(cxwAddNamespace(n2, u("p")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddText(w, u("t")), CXW_SUCCESS);
    cxwStartElement(d);
    // The same conflict over the empty prefix: urn:two becomes the default namespace, so d, whose
    // own prefix is "", is written as g2:d.
    ASSERT_EQ(cxwAddNamespace(n2, u("")), CXW_SUCCESS);
    cxwStartElement(e);
    // Binding q to urn:three takes the default prefix of x's namespace, urn:two. The attribute
    // then uses p, still in effect from the outer e. The default namespace is also urn:two, but an
    // unprefixed attribute would be in no namespace.
    ASSERT_EQ(cxwAddNamespace(n3, u("q")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(x, u("1")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<g1:e xmlns:g1=\"urn:one\" xmlns:p=\"urn:two\">t"
                        "<g2:d xmlns=\"urn:two\" xmlns:g2=\"urn:three\">"
                        "<g1:e xmlns:q=\"urn:three\" p:x=\"1\"></g1:e></g2:d></g1:e>");
    ModelBuilder m;
    m.startElement(std::string("urn:one"), "e");
    m.text("t");
    m.startElement(std::string("urn:three"), "d");
    m.startElement(std::string("urn:one"), "e");
    m.attribute(std::string("urn:two"), "x", "1");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// An attribute whose prefix was re-bound on its tag gets a new prefix; when
// that is the element's own namespace, the element's start and end tags
// still carry the same name.
TEST_F(Doc, NewPrefixForAnAttributeKeepsTheElementTagsMatched) {
    cxwNamespace c = ns("urn:c", "c"), d = ns("urn:d", "d");
    cxwElement r = el(nullptr, "r"), b = el(c, "b");
    cxwAttribute t = at(c, "t"), uu = at(d, "u");
    start();
    cxwStartElement(r);
    ASSERT_EQ(cxwAddNamespace(c, u("d")), CXW_SUCCESS);
    cxwStartElement(b);
    // b is now written without a prefix, but t still needs one. It could use d, which r bound to
    // urn:c, until the attribute u needs d for urn:d on the same tag. That forces a new prefix for
    // t after the element's name was settled.
    ASSERT_EQ(cxwAddNamespace(c, u("")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(t, u("v")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(uu, u("v")), CXW_SUCCESS);
    finish();
    ModelBuilder m;
    m.startElement(NsName(), "r");
    m.startElement(std::string("urn:c"), "b");
    m.attribute(std::string("urn:c"), "t", "v");
    m.attribute(std::string("urn:d"), "u", "v");
    // Only the meaning and the canonical form are checked, which leaves the choice of prefix open.
    // If start and end tag of b carried different names, the document would not parse.
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// ---- Several bindings of one namespace; which prefix a name gets ----------

// cxwAddNamespace for each prefix in turn (nullptr: the default prefix).
void bind(cxwNamespace n, std::initializer_list<const char *> prefixes) {
    for (const char *p : prefixes)
        EXPECT_EQ(cxwAddNamespace(n, p ? u(p) : nullptr), CXW_SUCCESS) << (p ? p : "(null)");
}

const char *const kSvg = "http://www.w3.org/2000/svg";
const char *const kXsl = "http://www.w3.org/1999/XSL/Transform";
const char *const kExsl = "http://exslt.org/common";

// Every binding asked for on a tag is written, in canonical order; the
// element takes the one asked for last, so the order of the requests says
// how it is written.
TEST_F(Doc, OneNamespaceBoundAsDefaultAndPrefixed) {
    const struct {
        std::initializer_list<const char *> requests;
        const char *bytes;
    } cases[] = {
        {{"", "svg"}, "<svg:svg xmlns=\"urn:s\" xmlns:svg=\"urn:s\"></svg:svg>"},
        {{"svg", ""}, "<svg xmlns=\"urn:s\" xmlns:svg=\"urn:s\"></svg>"},
        {{"", "svg", ""}, "<svg xmlns=\"urn:s\" xmlns:svg=\"urn:s\"></svg>"},
        {{"svg", "", nullptr, "svg"},
         "<svg:svg xmlns=\"urn:s\" xmlns:g1=\"urn:s\" xmlns:svg=\"urn:s\"></svg:svg>"},
        {{"b", "a", "b", "b"}, "<b:svg xmlns:a=\"urn:s\" xmlns:b=\"urn:s\"></b:svg>"},
    };
    cxwNamespace s = ns("urn:s");
    cxwElement svg = el(s, "svg");
    for (const auto &c : cases) {
        sink.reset();
        start();
        ASSERT_EQ(cxwStartElement(svg), CXW_SUCCESS);
        bind(s, c.requests);
        finish();
        EXPECT_EQ(sink.out, c.bytes);
        EXPECT_TRUE(cxwtest::meansModel(sink.out, [] {
            ModelBuilder m;
            m.startElement(std::string("urn:s"), "svg");
            return m.doc();
        }()));
    }
}

// The document shapes that could not be written before: an SVG root with both
// bindings and children written either way; an attribute in the namespace
// that is also the default one, written through its prefixed binding.
TEST_F(Doc, RealDocumentShapes) {
    cxwNamespace s = ns(kSvg);
    cxwElement svg = el(s, "svg"), g = el(s, "g"), rect = el(s, "rect");
    cxwAttribute id = at(nullptr, "id"), sid = at(s, "id");
    start();
    cxwStartElement(svg);
    bind(s, {"svg", ""});
    cxwAddAttribute(id, u("root"));
    cxwStartElement(g);
    bind(s, {"svg"}); // in effect from the root: nothing written
    EXPECT_EQ(cxwAddAttribute(sid, u("1")), CXW_SUCCESS);
    cxwStartElement(rect); // inherits the choice of its parent
    cxwEndElement(w);
    cxwEndElement(w);
    cxwStartElement(rect); // the root's choice again
    EXPECT_EQ(cxwAddAttribute(sid, u("2")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:svg=\"http://www.w3.org/2000/svg\" "
              "id=\"root\"><svg:g svg:id=\"1\"><svg:rect></svg:rect></svg:g>"
              "<rect svg:id=\"2\"></rect></svg>");
    ModelBuilder m;
    m.startElement(std::string(kSvg), "svg");
    m.attribute({}, "id", "root");
    m.startElement(std::string(kSvg), "g");
    m.attribute(std::string(kSvg), "id", "1");
    m.startElement(std::string(kSvg), "rect");
    m.endElement();
    m.endElement();
    m.startElement(std::string(kSvg), "rect");
    m.attribute(std::string(kSvg), "id", "2");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// <foo xmlns="http://z0" xmlns:a="http://z0" a:att1="v">, also with the
// namespace declared as the writer's default namespace: an attribute in it is
// written through the prefixed binding in effect, and refused only where
// there is none.
TEST_F(Doc, AttributeInTheDefaultNamespaceUsesAPrefixedBinding) {
    cxwNamespace z = ns("http://z0", "");
    cxwElement foo = el(z, "foo");
    cxwAttribute att1 = at(z, "att1");
    start();
    cxwStartElement(foo);
    bind(z, {"a", ""});
    EXPECT_EQ(cxwAddAttribute(att1, u("v")), CXW_SUCCESS);
    cxwStartElement(foo);
    EXPECT_EQ(cxwAddAttribute(att1, u("w")), CXW_SUCCESS); // a: still in effect
    cxwEndElement(w);
    cxwEndElement(w);
    finish();
    EXPECT_EQ(sink.out, "<foo xmlns=\"http://z0\" xmlns:a=\"http://z0\" a:att1=\"v\">"
                        "<foo a:att1=\"w\"></foo></foo>");
    ModelBuilder m;
    m.startElement(std::string("http://z0"), "foo");
    m.attribute(std::string("http://z0"), "att1", "v");
    m.startElement(std::string("http://z0"), "foo");
    m.attribute(std::string("http://z0"), "att1", "w");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));

    // With no prefixed binding in effect, and none to declare, the attribute
    // is refused and the element written without it.
    sink.reset();
    start();
    cxwStartElement(foo);
    EXPECT_EQ(cxwAddAttribute(att1, u("v")), CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
    finish();
    EXPECT_EQ(sink.out, "<foo xmlns=\"http://z0\"></foo>");
}

// A binding asked for again where it is in effect from an enclosing element
// writes nothing, and decides how the element, its attributes and its
// descendants are written until another one is asked for.
TEST_F(Doc, InheritedBindingAskedForAgainDecides) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement a = el(n, "a"), b = el(nullptr, "b");
    cxwAttribute x = at(n, "x");
    start();
    cxwStartElement(a); // xmlns:p
    cxwStartElement(b);
    bind(n, {"q"});     // xmlns:q, asked last
    cxwStartElement(a); // q:a
    bind(n, {"p"});     // p again: nothing written, p:a
    cxwAddAttribute(x, u("1"));
    cxwStartElement(a); // inherits p
    cxwEndElement(w);
    cxwEndElement(w);
    cxwStartElement(a); // q, the last asked for in b
    cxwAddAttribute(x, u("2"));
    finish();
    EXPECT_EQ(sink.out,
              "<p:a xmlns:p=\"urn:n\"><b xmlns:q=\"urn:n\"><p:a p:x=\"1\"><p:a></p:a></p:a>"
              "<q:a q:x=\"2\"></q:a></b></p:a>");
    ModelBuilder m;
    m.startElement(std::string("urn:n"), "a");
    m.startElement({}, "b");
    m.startElement(std::string("urn:n"), "a");
    m.attribute(std::string("urn:n"), "x", "1");
    m.startElement(std::string("urn:n"), "a");
    m.endElement();
    m.endElement();
    m.startElement(std::string("urn:n"), "a");
    m.attribute(std::string("urn:n"), "x", "2");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// A stylesheet that binds one namespace to two prefixes and uses both on one
// tag: cxwAddPrefixedAttribute names the prefix of each attribute.
TEST_F(Doc, EachAttributeWithItsOwnPrefix) {
    cxwNamespace xsl = ns(kXsl, "xsl"), ex = ns(kExsl);
    cxwElement sheet = el(xsl, "stylesheet");
    cxwAttribute dummy = at(ex, "dummy"), other = at(ex, "other"), version = at(nullptr, "version");
    start();
    cxwStartElement(sheet);
    bind(xsl, {"xsl"});
    bind(ex, {"exsl", "exslt"});
    EXPECT_EQ(cxwAddPrefixedAttribute(other, u("exsl"), u("1")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddPrefixedAttribute(dummy, u("exslt"), u("2")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddPrefixedAttribute(version, nullptr, u("1.0")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<xsl:stylesheet xmlns:exsl=\"http://exslt.org/common\" "
                        "xmlns:exslt=\"http://exslt.org/common\" "
                        "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"1.0\" "
                        "exslt:dummy=\"2\" exsl:other=\"1\"></xsl:stylesheet>");
    EXPECT_TRUE(cxwtest::isCanonical(sink.out));
}

TEST_F(Doc, PrefixedAttributeRequests) {
    cxwNamespace n = ns("urn:n", "p"), m = ns("urn:m", "q"),
                 xml = ns("http://www.w3.org/XML/1998/namespace");
    cxwElement r = el(nullptr, "r"), e = el(n, "e");
    cxwAttribute a = at(n, "a"), b = at(m, "b"), plain = at(nullptr, "plain"),
                 lang = at(xml, "lang");
    start();
    cxwStartElement(r);
    bind(n, {"k"});
    cxwStartElement(e);
    bind(m, {"t"});
    const struct {
        cxwAttribute attr;
        const char *prefix;
        cxwStatus want;
    } refused[] = {
        {a, "", CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE},
        {a, "1x", CXW_BAD_NAME},
        {a, "x:y", CXW_BAD_NAME},
        {a, "xmlns", CXW_BAD_NAME},
        {a, "xml", CXW_DUPLICATE_PREFIX},
        {a, "t", CXW_DUPLICATE_PREFIX},      // bound to urn:m on this tag
        {b, "k", CXW_DUPLICATE_PREFIX},      // kept for the element, through r's binding
        {plain, "p", CXW_BAD_NAME},          // no namespace, no prefix
        {lang, "l", CXW_BAD_NAMESPACE_NAME}, // xml's namespace has only "xml"
    };
    for (const auto &c : refused)
        EXPECT_EQ(cxwAddPrefixedAttribute(c.attr, u(c.prefix), u("v")), c.want) << c.prefix;
    EXPECT_EQ(cxwAddPrefixedAttribute(a, u("k"), u("1")), CXW_SUCCESS);     // in effect from r
    EXPECT_EQ(cxwAddPrefixedAttribute(b, u("fresh"), u("2")), CXW_SUCCESS); // declared here
    EXPECT_EQ(cxwAddPrefixedAttribute(lang, u("xml"), u("en")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddPrefixedAttribute(plain, nullptr, u("3")), CXW_SUCCESS);
    finish();
    // The element takes k, asked for last; t stays declared though unused.
    EXPECT_EQ(sink.out,
              "<r xmlns:k=\"urn:n\"><k:e xmlns:fresh=\"urn:m\" xmlns:t=\"urn:m\" plain=\"3\" "
              "xml:lang=\"en\" fresh:b=\"2\" k:a=\"1\"></k:e></r>");
    EXPECT_TRUE(cxwtest::isCanonical(sink.out));
}

// A prefix a name on the tag uses through an enclosing element's binding is
// kept for it: a namespace the writer then declares on that tag gets a
// generated prefix instead of re-binding that one.
TEST_F(Doc, PrefixInUseOnTheTagIsNotReBound) {
    cxwNamespace n = ns("urn:n", "p"), k = ns("urn:k", "x"), m = ns("urn:m");
    cxwElement r = el(nullptr, "r"), e = el(n, "e");
    cxwAttribute ka = at(k, "a"), kb = at(k, "b"), mc = at(m, "c");
    start();
    cxwStartElement(r);
    bind(n, {"x"});
    bind(m, {"p"});
    cxwStartElement(e);                                  // x:e, inherited
    EXPECT_EQ(cxwAddAttribute(ka, u("1")), CXW_SUCCESS); // k's prefix x is taken by e
    EXPECT_EQ(cxwAddPrefixedAttribute(mc, u("p"), u("2")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddAttribute(kb, u("3")), CXW_SUCCESS); // the same generated binding
    finish();
    EXPECT_EQ(
        sink.out,
        "<r xmlns:p=\"urn:m\" xmlns:x=\"urn:n\"><x:e xmlns:g2=\"urn:k\" g2:a=\"1\" g2:b=\"3\" "
        "p:c=\"2\"></x:e></r>");
    ModelBuilder mb;
    mb.startElement({}, "r");
    mb.startElement(std::string("urn:n"), "e");
    mb.attribute(std::string("urn:k"), "a", "1");
    mb.attribute(std::string("urn:k"), "b", "3");
    mb.attribute(std::string("urn:m"), "c", "2");
    EXPECT_TRUE(checkDocument(sink.out, mb.doc()));
}

// The other way round: an attribute written through an enclosing element's
// binding keeps its prefix on the tag, so the element, whose default prefix
// that is, gets a generated one instead of re-binding it.
TEST_F(Doc, PrefixKeptForAnAttributeIsNotReBoundForTheElement) {
    cxwNamespace n = ns("urn:n", "p"), m = ns("urn:m", "q");
    cxwElement r = el(nullptr, "r"), e = el(n, "e");
    cxwAttribute a = at(m, "a");
    start();
    cxwStartElement(r);
    bind(m, {"p"});
    cxwStartElement(e);
    EXPECT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<r xmlns:p=\"urn:m\"><g1:e xmlns:g1=\"urn:n\" p:a=\"1\"></g1:e></r>");
    ModelBuilder mb;
    mb.startElement({}, "r");
    mb.startElement(std::string("urn:n"), "e");
    mb.attribute(std::string("urn:m"), "a", "1");
    EXPECT_TRUE(checkDocument(sink.out, mb.doc()));
}

// A binding asked for on a tag where it is in effect from an enclosing
// element, already the namespace's latest, is the tag's as much as one it
// declares: no later request on the tag binds its prefix anew or undoes it.
TEST_F(Doc, InheritedBindingAskedForKeepsItsPrefixOnTheTag) {
    cxwNamespace n = ns("urn:n", "p"), m = ns("urn:m", "q");
    cxwElement r = el(nullptr, "r"), e = el(n, "e"), f = el(m, "f");
    start();
    cxwStartElement(r);
    bind(n, {"x"});
    cxwStartElement(e);
    bind(n, {"x"});
    EXPECT_EQ(cxwAddNamespace(m, u("x")), CXW_DUPLICATE_ATTRIBUTE);
    cxwStartElement(e);
    bind(n, {""});
    cxwStartElement(f);
    bind(n, {""});
    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_DUPLICATE_ATTRIBUTE);
    EXPECT_EQ(cxwAddNamespace(m, u("")), CXW_DUPLICATE_ATTRIBUTE);
    finish();
    EXPECT_EQ(sink.out, "<r xmlns:x=\"urn:n\"><x:e><e xmlns=\"urn:n\"><q:f xmlns:q=\"urn:m\">"
                        "</q:f></e></x:e></r>");
    EXPECT_TRUE(cxwtest::isCanonical(sink.out));
}

// Two namespaces cannot share a prefix on one tag; that stays an error, the
// status of a duplicate xmlns:p attribute.  One namespace may take any number
// of prefixes, except the xml namespace, bound to "xml" everywhere: another
// binding of it is refused as at its declaration, CXW_BAD_NAMESPACE_NAME.
TEST_F(Doc, WhatStaysAnError) {
    cxwNamespace n = ns("urn:n", "p"), m = ns("urn:m", "q"), xml = ns(kXmlNs);
    cxwElement r = el(nullptr, "r"), e = el(n, "e");
    start();
    cxwStartElement(e);
    bind(n, {"a", "b", nullptr, "a"});
    EXPECT_EQ(cxwAddNamespace(xml, u("x")), CXW_BAD_NAMESPACE_NAME);
    EXPECT_EQ(cxwAddNamespace(xml, u("")), CXW_BAD_NAMESPACE_NAME);
    EXPECT_EQ(cxwAddNamespace(xml, u("xml")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddNamespace(m, u("a")), CXW_DUPLICATE_ATTRIBUTE);
    EXPECT_EQ(cxwAddNamespace(m, u("")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddNamespace(n, u("")), CXW_DUPLICATE_ATTRIBUTE);
    EXPECT_EQ(cxwUnsetDefaultNamespace(w), CXW_DUPLICATE_ATTRIBUTE);
    cxwStartElement(r);
    EXPECT_EQ(cxwAddNamespace(m, u("")), CXW_BAD_DEFAULT_DECLARATION);
    finish();
    EXPECT_EQ(sink.out,
              "<a:e xmlns=\"urn:m\" xmlns:a=\"urn:n\" xmlns:b=\"urn:n\" xmlns:p=\"urn:n\">"
              "<r xmlns=\"\"></r></a:e>");
    EXPECT_TRUE(cxwtest::isCanonical(sink.out));
}

// A cxwAddNamespace refused for lack of memory leaves its prefix free.
TEST_F(Doc, PrefixOfARequestRefusedForMemoryStaysFree) {
    cxw_test::CountingAlloc mem;
    cxwWriter v = mem.newWriter();
    ASSERT_NE(v, nullptr);
    cxwStatus st;
    cxwNamespace n = cxwDeclareNamespace(v, u("urn:n"), u("p"), &st);
    cxwElement r = cxwDeclareElement(v, nullptr, u("r"), &st);
    cxwtest::CaptureSink out;
    ASSERT_EQ(out.start(v), CXW_SUCCESS);
    // out.start made the sink the user data; the hooks want the allocator.
    cxwSetUserData(v, &mem);
    ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
    mem.exhausted = true;
    cxw_test::useUpDeclarationRoom(v);
    EXPECT_EQ(cxwAddNamespace(n, u("fresh")), CXW_ALLOC_FAILED);
    mem.exhausted = false;
    EXPECT_NE(cxwDeclareNamespace(v, u("urn:other"), u("fresh"), &st), nullptr);
    EXPECT_EQ(st, CXW_SUCCESS);
    cxwDispose(v);
    EXPECT_EQ(mem.live, 0);
}

TEST_F(Doc, XmlNamespaceAttributeNeedsNoDeclaration) {
    // No prefix is given, yet the handle comes back with xml, the prefix fixed for this namespace.
    // It is bound in every document by definition, so no xmlns:xml is written.
    cxwAttribute lang = at(ns(kXmlNs, nullptr), "lang");
    cxwElement r = el(nullptr, "r");
    start();
    cxwStartElement(r);
    cxwAddAttribute(lang, u("en"));
    finish();
    EXPECT_EQ(sink.out, "<r xml:lang=\"en\"></r>");
    EXPECT_STREQ(reinterpret_cast<const char *>(cxwGetNamespacePrefix(ns(kXmlNs, nullptr))), "xml");
}

// The xml namespace first asked for in the middle of a document, by its
// prefix or by its name: its binding holds outside every element, so no
// element that ends takes it away and nothing declares it.
TEST_F(Doc, XmlNamespaceFirstAskedForInsideElementsStaysBound) {
    for (bool byPrefix : {true, false}) {
        sink.out.clear();
        cxwWriter v = cxwNew(nullptr, nullptr, nullptr);
        ASSERT_NE(v, nullptr);
        cxwStatus st;
        cxwElement r = cxwDeclareElement(v, nullptr, u("r"), &st);
        cxwElement a = cxwDeclareElement(v, nullptr, u("a"), &st);
        ASSERT_EQ(sink.start(v), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(a), CXW_SUCCESS);
        if (byPrefix) {
            EXPECT_EQ(cxwDeclareNamespace(v, u("urn:other"), u("xml"), &st), nullptr);
            EXPECT_EQ(st, CXW_DUPLICATE_PREFIX);
        }
        cxwNamespace xml = cxwDeclareNamespace(v, u(kXmlNs), nullptr, &st);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(cxwDeclareNamespace(v, u(kXmlNs), u("xml"), &st), xml);
        cxwAttribute lang = cxwDeclareAttribute(v, xml, u("lang"), &st);
        ASSERT_EQ(cxwAddAttribute(lang, u("en")), CXW_SUCCESS);
        ASSERT_EQ(cxwEndElement(v), CXW_SUCCESS);
        for (const char *value : {"de", "fr"}) {
            ASSERT_EQ(cxwStartElement(a), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(lang, u(value)), CXW_SUCCESS);
            ASSERT_EQ(cxwEndElement(v), CXW_SUCCESS);
        }
        ASSERT_EQ(cxwEndElement(v), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(v), CXW_SUCCESS);
        EXPECT_EQ(sink.out, "<r><a xml:lang=\"en\"></a><a xml:lang=\"de\"></a>"
                            "<a xml:lang=\"fr\"></a></r>")
            << (byPrefix ? "by prefix" : "by name");
        EXPECT_STREQ(reinterpret_cast<const char *>(cxwGetNamespacePrefix(xml)), "xml");
        cxwDispose(v);
    }
}

TEST_F(Doc, AddNamespacePrefixChecks) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement r = el(nullptr, "r");
    start();
    cxwStartElement(r);
    EXPECT_EQ(cxwAddNamespace(n, u("1p")), CXW_BAD_NAME);
    EXPECT_EQ(cxwAddNamespace(n, u("a:b")), CXW_BAD_NAME);
    EXPECT_EQ(cxwAddNamespace(n, u("xmlns")), CXW_BAD_NAME);
    EXPECT_EQ(cxwAddNamespace(n, u("xml")), CXW_DUPLICATE_PREFIX);
    // The prefix xml is taken for any other namespace, but asking for it with its own is accepted
    // and writes nothing. The earlier refusals left no trace either, so the tag stays <r>.
    EXPECT_EQ(cxwAddNamespace(ns(kXmlNs, nullptr), u("xml")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<r></r>");
}

// "xmlns" is no attribute a value can be given to; "xmlnsfoo" is an
// ordinary attribute, in name order among the others.
TEST_F(Doc, XmlnsLikeAttributeNames) {
    cxwStatus st;
    // Declared directly and not through at, because a null handle is acceptable here. If the
    // declaration succeeds, the refusal has to come when a value is given.
    cxwAttribute xmlns = cxwDeclareAttribute(w, nullptr, u("xmlns"), &st);
    cxwAttribute foo = at(nullptr, "xmlnsfoo"), a = at(nullptr, "a"), z = at(nullptr, "z");
    cxwElement e = el(ns("urn:n", "p"), "e");
    start();
    cxwStartElement(e);
    if (xmlns != nullptr) {
        EXPECT_EQ(cxwAddAttribute(xmlns, u("urn:x")), CXW_BAD_NAME);
    }
    EXPECT_EQ(cxwAddAttributeLiteral(w, nullptr, u("xmlns"), u("urn:x")), CXW_BAD_NAME);
    // Added as z, xmlnsfoo, a and written as a, xmlnsfoo, z. If xmlnsfoo passed for a namespace
    // declaration, it would come before a.
    cxwAddAttribute(z, u("3"));
    cxwAddAttribute(foo, u("2"));
    cxwAddAttribute(a, u("1"));
    finish();
    EXPECT_EQ(sink.out, "<p:e xmlns:p=\"urn:n\" a=\"1\" xmlnsfoo=\"2\" z=\"3\"></p:e>");
    ModelBuilder m;
    m.startElement(std::string("urn:n"), "e");
    m.attribute({}, "a", "1");
    m.attribute({}, "xmlnsfoo", "2");
    m.attribute({}, "z", "3");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

// A value refused part-way leaves the attribute as it was.
TEST_F(Doc, RefusedValueKeepsEarlierValue) {
    cxwAttribute a = at(nullptr, "a"), b = at(nullptr, "b");
    cxwElement r = el(nullptr, "r");
    start();
    cxwStartElement(r);
    cxwAddAttribute(a, u("good"));
    EXPECT_EQ(cxwAddAttribute(a, u("long enough to be collected &\xC3")), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddAttribute(a, u("x\x01y")), CXW_NON_XML_CHARACTER);
    EXPECT_EQ(cxwAddAttribute(b, u("\xEF\xBF\xBE")),
              CXW_NON_XML_CHARACTER); // never given: not written
    EXPECT_EQ(cxwAddAttribute(a, nullptr), CXW_MISSING_VALUE);
    finish();
    EXPECT_EQ(sink.out, "<r a=\"good\"></r>");
}

// ---- Comments and processing instructions ---------------------------------

TEST_F(Doc, LineFeedsAroundTheRootOnly) {
    // Before the root, a line feed follows each comment or PI; after the root, one precedes it.
    // Inside the root none is added, so the element's content does not change, and the document
    // ends without a line feed.
    start();
    cxwComment(w, u("x"));
    cxwPI(w, u("t"), u("d"));
    cxwStartElementLiteral(w, nullptr, u("r"));
    cxwComment(w, u("in"));
    // Empty data also drops the separating space, which gives <?t?>.
    cxwPI(w, u("t"), u(""));
    cxwEndElement(w);
    cxwComment(w, u("y"));
    cxwPI(w, u("xml-stylesheet"), u("href=\"s.css\""));
    finish();
    EXPECT_EQ(sink.out, "<!--x-->\n<?t d?>\n<r><!--in--><?t?></r>\n<!--y-->\n"
                        "<?xml-stylesheet href=\"s.css\"?>");
    ModelBuilder m;
    m.comment("x");
    m.pi("t", "d");
    m.startElement({}, "r");
    m.comment("in");
    m.pi("t", "");
    m.endElement();
    m.comment("y");
    m.pi("xml-stylesheet", "href=\"s.css\"");
    EXPECT_TRUE(checkDocument(sink.out, m.doc()));
}

TEST_F(Doc, CommentBodies) {
    const struct {
        const char *body;
        cxwStatus st;
    } cases[] = {
        {"", CXW_SUCCESS},
        {"a-b-c", CXW_SUCCESS},
        {"<&>", CXW_SUCCESS},
        {"-a", CXW_SUCCESS},
        {"- x ", CXW_SUCCESS},
        {"a-", CXW_MALFORMED_COMMENT},
        {"a--b", CXW_MALFORMED_COMMENT},
        {"--", CXW_MALFORMED_COMMENT},
        {"-", CXW_MALFORMED_COMMENT},
        {"\xC3", CXW_BAD_UTF8},
        {"\x01", CXW_NON_XML_CHARACTER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(cxwtest::quoted(c.body));
        sink.reset();
        start();
        cxwStartElementLiteral(w, nullptr, u("r"));
        EXPECT_EQ(cxwComment(w, u(c.body)), c.st);
        // A refused comment writes nothing, not even the pending start tag.
        EXPECT_EQ(sink.out, c.st == CXW_SUCCESS ? std::string("<r><!--") + c.body + "-->" : "");
        finish();
    }
}

TEST_F(Doc, PITargetsAndData) {
    const struct {
        const char *target, *data;
        cxwStatus st;
    } cases[] = {
        {"xml", "", CXW_XML_PI_TARGET},  {"XmL", "d", CXW_XML_PI_TARGET},
        {"xMl", "d", CXW_XML_PI_TARGET}, {"xml-stylesheet", "d", CXW_SUCCESS},
        {"xmlfoo", "", CXW_SUCCESS},     {"t", "a?>b", CXW_MALFORMED_PI},
        {"t", "?", CXW_SUCCESS},         {"t", "a ?> ", CXW_MALFORMED_PI},
        {"", "d", CXW_BAD_NAME},         {"a:b", "d", CXW_BAD_NAME},
        {"1t", "d", CXW_BAD_NAME},       {"t", "\xC3", CXW_BAD_UTF8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.data);
        sink.reset();
        start();
        EXPECT_EQ(cxwPI(w, u(c.target), u(c.data)), c.st);
        if (c.st == CXW_SUCCESS) {
            EXPECT_EQ(sink.out,
                      std::string("<?") + c.target + (*c.data ? " " : "") + c.data + "?>\n");
        } else {
            EXPECT_EQ(sink.out, "");
        }
        cxwStartElementLiteral(w, nullptr, u("r"));
        finish();
    }
}

// Bytes that the parser would change (a carriage return, white space right
// after the target) cannot be written unescaped, so they are refused.
TEST_F(Doc, CommentAndPIBytesThatWouldNotSurviveParsing) {
    start();
    // Only the failure is required, not a particular status. The final bytes show that none of the
    // three calls wrote anything and that the root could still be started.
    EXPECT_NE(cxwComment(w, u("a\rb")), CXW_SUCCESS);
    EXPECT_NE(cxwPI(w, u("t"), u("a\rb")), CXW_SUCCESS);
    EXPECT_NE(cxwPI(w, u("t"), u(" lead")), CXW_SUCCESS);
    cxwStartElementLiteral(w, nullptr, u("r"));
    finish();
    EXPECT_EQ(sink.out, "<r></r>");
}

// ---- Text calls -------------------------------------------------------------

TEST_F(Doc, MalformedByteStopsTextAfterLastReplacement) {
    start();
    cxwStartElementLiteral(w, nullptr, u("r"));
    // Text goes out in runs. The & forces out x and its replacement, the following y is still
    // waiting when the bad byte is met, and it is dropped. A failed text call can thus leave part
    // of its text in the document, unlike a refused attribute value.
    EXPECT_EQ(cxwAddText(w, u("x&y\xC3")), CXW_BAD_UTF8);
    EXPECT_EQ(sink.out, "<r>x&amp;");
    // No character here needs a replacement, so nothing has been written when the bad byte is
    // found, and the output stays as the first call left it.
    EXPECT_EQ(cxwAddText(w, u("plain\xFF")), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddText(w, u("plain\x01")), CXW_NON_XML_CHARACTER);
    EXPECT_EQ(sink.out, "<r>x&amp;");
    finish();
}

TEST_F(Doc, AddCharacter) {
    const struct {
        int c;
        cxwStatus st;
        const char *out;
    } cases[] = {
        {'&', CXW_SUCCESS, "&amp;"},
        {'\r', CXW_SUCCESS, "&#xD;"},
        {0xE9, CXW_SUCCESS, "\xC3\xA9"},
        {0x20AC, CXW_SUCCESS, "\xE2\x82\xAC"},
        {0x10000, CXW_SUCCESS, "\xF0\x90\x80\x80"},
        {0x10FFFF, CXW_SUCCESS, "\xF4\x8F\xBF\xBF"},
        {0xFFFE, CXW_NON_XML_CHARACTER, ""},
        {0xD800, CXW_NON_XML_CHARACTER, ""},
        {0x110000, CXW_NON_XML_CHARACTER, ""},
        {-1, CXW_NON_XML_CHARACTER, ""},
        {0, CXW_NON_XML_CHARACTER, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        sink.reset();
        start();
        cxwStartElementLiteral(w, nullptr, u("r"));
        cxwAddText(w, u(""));
        std::string tag = sink.out;
        EXPECT_EQ(cxwAddCharacter(w, c.c), c.st);
        EXPECT_EQ(sink.out, tag + c.out);
        finish();
    }
}

TEST_F(Doc, EmptyTextWritesOnlyThePendingTag) {
    start();
    cxwStartElementLiteral(w, nullptr, u("r"));
    // The count decides, not the bytes: with 0 none of abc is written, but the pending start tag
    // is.
    EXPECT_EQ(cxwAddCountedText(w, u("abc"), 0), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<r>");
    EXPECT_EQ(cxwAddBoundedText(w, u("abc"), u("abc")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddText(w, u("")), CXW_SUCCESS);
    finish();
    EXPECT_EQ(sink.out, "<r></r>");
}

// Bounded and counted text placed right before an inaccessible page: any
// read at or past the end faults.
class GuardedText {
  public:
    GuardedText() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        if (base_ != nullptr) mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedText() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    bool ok() const { return base_ != nullptr; }
    // The bytes of s, ending at the guard page.
    const unsigned char *put(const std::string &s) {
        unsigned char *at = base_ + page_ - s.size();
        std::memcpy(at, s.data(), s.size());
        return at;
    }
    const unsigned char *end() const { return base_ + page_; }

  private:
    size_t page_ = 0;
    unsigned char *base_ = nullptr;
};

TEST_F(Doc, BoundedTextNeverReadsPastEnd) {
    GuardedText g;
    ASSERT_TRUE(g.ok());
    const struct {
        std::string text;
        cxwStatus st;
        const char *out;
    } cases[] = {
        {"a&b", CXW_SUCCESS, "a&amp;b"},
        {"x\xF0\x9F\x98\x80", CXW_SUCCESS, "x\xF0\x9F\x98\x80"},
        {"<\r", CXW_SUCCESS, "&lt;&#xD;"},
        {"ab\xE2\x82", CXW_BAD_UTF8, ""}, // a character cut by the end
        {"&\xF0\x9F\x98", CXW_BAD_UTF8, "&amp;"},
        {"\xC3", CXW_BAD_UTF8, ""},
        {std::string("a\0b", 3), CXW_BAD_UTF8, ""}, // a NUL inside
    };
    for (int counted = 0; counted < 2; ++counted) {
        for (const auto &c : cases) {
            SCOPED_TRACE(cxwtest::quoted(c.text) + (counted ? " counted" : " bounded"));
            sink.reset();
            start();
            cxwStartElementLiteral(w, nullptr, u("r"));
            cxwAddText(w, u(""));
            const unsigned char *p = g.put(c.text);
            cxwStatus st = counted ? cxwAddCountedText(w, p, static_cast<int>(c.text.size()))
                                   : cxwAddBoundedText(w, p, g.end());
            EXPECT_EQ(st, c.st);
            EXPECT_EQ(sink.out, std::string("<r>") + c.out);
            finish();
        }
    }
}

// Plain values, and values whose last byte needs work, of every length up
// to 140 (past the room of the attribute's buffer) at every offset from a
// 16-byte boundary, each ending with its NUL where a block of its own ends,
// and right before the guard page: the quick way reads a value a chunk at a
// time and must stop at its NUL, whatever its alignment.
TEST_F(Doc, AttributeValuesAtEveryAlignment) {
    GuardedText g;
    ASSERT_TRUE(g.ok());
    cxwElement r = el(nullptr, "r");
    cxwAttribute a = at(nullptr, "a");
    for (size_t off = 0; off < 16; ++off) {
        for (size_t len = 0; len <= 140; ++len) {
            for (int kind = 0; kind < 4; ++kind) {
                bool amp = kind & 1, guarded = kind & 2;
                if ((amp && !len) || (guarded && off)) continue;
                std::string in(len, 'v');
                for (size_t i = 0; i < len; ++i)
                    in[i] = char('a' + i % 26);
                if (amp) in.back() = '&';
                SCOPED_TRACE((guarded ? std::string("before the guard page, ")
                                      : "offset " + std::to_string(off) + ", ") +
                             cxwtest::quoted(in));
                char *block = nullptr;
                const unsigned char *v;
                if (guarded) {
                    // The NUL is the last byte before the guard page, so the
                    // lengths give every offset.
                    v = g.put(in + std::string(1, '\0'));
                } else {
                    block = static_cast<char *>(std::malloc(off + len + 1));
                    ASSERT_NE(block, nullptr);
                    std::memcpy(block + off, in.c_str(), len + 1);
                    v = u(block + off);
                }
                sink.reset();
                start();
                ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
                EXPECT_EQ(cxwAddAttribute(a, v), CXW_SUCCESS);
                std::free(block);
                finish();
                if (amp) in.replace(len - 1, 1, "&amp;");
                EXPECT_EQ(sink.out, "<r a=\"" + in + "\"></r>");
            }
        }
    }
}

// The bounded and counted attribute values, placed before the guard page as
// the texts above.  A refused value is not written.
TEST_F(Doc, BoundedAttributeValueNeverReadsPastEnd) {
    GuardedText g;
    ASSERT_TRUE(g.ok());
    const struct {
        std::string value;
        cxwStatus st;
        const char *out;
    } cases[] = {
        {"", CXW_SUCCESS, " a=\"\""},
        {"abcdefg", CXW_SUCCESS, " a=\"abcdefg\""},
        {"0123456789abcdef", CXW_SUCCESS, " a=\"0123456789abcdef\""}, // the short-value scan
        {"0123456789abcdefg", CXW_SUCCESS, " a=\"0123456789abcdefg\""},
        {"x\tq\"<&>\r\n", CXW_SUCCESS, " a=\"x&#x9;q&quot;&lt;&amp;>&#xD;&#xA;\""},
        {"\xC3\xA9\xF0\x9F\x98\x80", CXW_SUCCESS, " a=\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"ab\xE2\x82", CXW_BAD_UTF8, ""}, // a character cut by the end
        {"\xC3", CXW_BAD_UTF8, ""},
        {std::string("a\0b", 3), CXW_BAD_UTF8, ""}, // a NUL inside
        {std::string("0123456789abcdefghij\0", 21), CXW_BAD_UTF8, ""},
        {"a\x01", CXW_NON_XML_CHARACTER, ""},
    };
    // Bounded, counted, and both with a prefix (p:a, declared with the value).
    for (int how = 0; how < 4; ++how) {
        const bool counted = how % 2, prefixed = how >= 2;
        for (const auto &c : cases) {
            SCOPED_TRACE(cxwtest::quoted(c.value) + (counted ? " counted" : " bounded") +
                         (prefixed ? " prefixed" : ""));
            sink.reset();
            start();
            cxwStartElementLiteral(w, nullptr, u("r"));
            const unsigned char *p = g.put(c.value);
            const int n = static_cast<int>(c.value.size());
            cxwAttribute a = at(prefixed ? ns("urn:p") : nullptr, "a");
            cxwStatus st = how == 0   ? cxwAddBoundedAttribute(a, p, g.end())
                           : how == 1 ? cxwAddCountedAttribute(a, p, n)
                           : how == 2 ? cxwAddBoundedPrefixedAttribute(a, u("p"), p, g.end())
                                      : cxwAddCountedPrefixedAttribute(a, u("p"), p, n);
            EXPECT_EQ(st, c.st);
            cxwAddText(w, u(""));
            std::string attr = c.out;
            if (prefixed && !attr.empty()) attr = " xmlns:p=\"urn:p\" p:" + attr.substr(1);
            EXPECT_EQ(sink.out, "<r" + attr + ">");
            finish();
        }
    }
}

TEST_F(Doc, BoundedAttributeValueArguments) {
    start();
    cxwAttribute a = at(nullptr, "a");
    const unsigned char *v = u("value");
    EXPECT_EQ(cxwAddBoundedAttribute(a, v, v + 1), CXW_SEQUENCE_ERROR);
    cxwStartElementLiteral(w, nullptr, u("r"));
    EXPECT_EQ(cxwAddCountedAttribute(a, v, 3), CXW_SUCCESS);
    // Refused: the earlier value stays.
    EXPECT_EQ(cxwAddBoundedAttribute(a, nullptr, v), CXW_MISSING_VALUE);
    EXPECT_EQ(cxwAddCountedAttribute(a, nullptr, 1), CXW_MISSING_VALUE);
    EXPECT_EQ(cxwAddBoundedAttribute(a, v, nullptr), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddBoundedAttribute(a, v + 1, v), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddCountedAttribute(a, v, -1), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddCountedAttribute(nullptr, v, 1), CXW_BAD_NAME);
    cxwAttribute xmlns = at(nullptr, "xmlns");
    EXPECT_EQ(cxwAddBoundedAttribute(xmlns, v, v + 1), CXW_BAD_NAME);
    // A value the collector could never hold is refused before it is read
    // through: untouched anonymous memory, zero bytes but for the first.
    const size_t huge = (size_t(1) << 30) + 4096;
    void *m = mmap(nullptr, huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    unsigned char *big = static_cast<unsigned char *>(m);
    big[0] = 'x';
    EXPECT_EQ(cxwAddBoundedAttribute(a, big, big + huge), CXW_ALLOC_FAILED);
    munmap(m, huge);
    EXPECT_EQ(cxwAddCountedAttribute(a, v + 3, 2), CXW_DUPLICATE_ATTRIBUTE);
    // The prefixed forms: the arguments of both kinds refused as above, the
    // value before the prefix.
    cxwAttribute pa = at(ns("urn:p"), "pa");
    EXPECT_EQ(cxwAddBoundedPrefixedAttribute(pa, u("q"), nullptr, v), CXW_MISSING_VALUE);
    EXPECT_EQ(cxwAddBoundedPrefixedAttribute(pa, u(""), v + 1, v), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddCountedPrefixedAttribute(pa, u("q"), v, -1), CXW_BAD_UTF8);
    EXPECT_EQ(cxwAddCountedPrefixedAttribute(pa, u(""), v, 1), CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE);
    EXPECT_EQ(cxwAddBoundedPrefixedAttribute(a, u("q"), v, v + 1), CXW_BAD_NAME); // no namespace
    EXPECT_EQ(cxwAddCountedPrefixedAttribute(pa, u("q"), v, 2), CXW_SUCCESS);
    EXPECT_EQ(cxwAddBoundedPrefixedAttribute(pa, nullptr, v + 2, v + 3), CXW_DUPLICATE_ATTRIBUTE);
    finish();
    EXPECT_EQ(sink.out, "<r xmlns:q=\"urn:p\" a=\"ue\" q:pa=\"l\"></r>");
}

// ---- Literal calls ----------------------------------------------------------

TEST_F(Doc, LiteralCallsGenerateAndReusePrefixes) {
    start();
    ASSERT_EQ(cxwStartElementLiteral(w, u("urn:one"), u("a")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(w, u("urn:two"), u("b")), CXW_SUCCESS);
    // The namespace urn:one is already bound to g1 by the outer element, so the attribute reuses
    // that prefix and b declares only its own g2.
    ASSERT_EQ(cxwAddAttributeLiteral(w, u("urn:one"), u("x"), u("1")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(w, u("urn:one"), u("a")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttributeLiteral(w, nullptr, u("y"), u("2")), CXW_SUCCESS);
    cxwAttribute y = at(nullptr, "y"); // the attribute the literal call declared
    // The status reports the duplicate, yet the new value replaces the old one: the tag is written
    // with y="3" and not with 2.
    EXPECT_EQ(cxwAddAttribute(y, u("3")), CXW_DUPLICATE_ATTRIBUTE);
    finish();
    EXPECT_EQ(sink.out, "<g1:a xmlns:g1=\"urn:one\"><g2:b xmlns:g2=\"urn:two\" g1:x=\"1\">"
                        "<g1:a y=\"3\"></g1:a></g2:b></g1:a>");
}

TEST_F(Doc, LiteralCallsDeclareBeforeTheSequenceCheck) {
    EXPECT_EQ(cxwStartElementLiteral(w, u("urn:early"), u("a")), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwAddAttributeLiteral(w, u("urn:later"), u("x"), u("v")), CXW_SEQUENCE_ERROR);
    start();
    // An empty name is not a way to say no namespace; only null is. The attribute call below would
    // also be out of sequence here, but the bad name is found first, in the declaring step.
    EXPECT_EQ(cxwStartElementLiteral(w, u(""), u("a")), CXW_BAD_NAMESPACE_NAME);
    EXPECT_EQ(cxwAddAttributeLiteral(w, u(""), u("a"), u("v")), CXW_BAD_NAMESPACE_NAME);
    EXPECT_EQ(sink.out, "");
    // The third namespace to be declared gets g3. On its tag xmlns:g2 still comes first, because
    // declarations are sorted by prefix and not by which one the element uses.
    ASSERT_EQ(cxwStartElementLiteral(w, u("urn:new"), u("c")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttributeLiteral(w, u("urn:later"), u("x"), u("v")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElementLiteral(w, u("urn:early"), u("a")), CXW_SUCCESS);
    finish();
    // urn:early took g1 and urn:later g2 although both calls were refused.
    EXPECT_EQ(sink.out, "<g3:c xmlns:g2=\"urn:later\" xmlns:g3=\"urn:new\" g2:x=\"v\">"
                        "<g1:a xmlns:g1=\"urn:early\"></g1:a></g3:c>");
}

// ---- Several documents ------------------------------------------------------

TEST_F(Doc, SecondDocumentDeclaresNamespacesAgain) {
    cxwNamespace n = ns("urn:n", "p");
    cxwElement e = el(n, "e");
    for (int i = 0; i < 2; ++i) {
        sink.reset();
        start();
        // A second start while a document is open is refused and must leave the running one
        // untouched, which the bytes below confirm.
        EXPECT_EQ(cxwStartDocSender(w, sink.sender()), CXW_SEQUENCE_ERROR);
        cxwStartElement(e);
        cxwAddText(w, u("\n"));
        finish();
        // The same bytes both times: the handles outlive a document, but what was in scope does
        // not, so the second one carries its own xmlns:p.
        EXPECT_EQ(sink.out, "<p:e xmlns:p=\"urn:n\">\n</p:e>");
        EXPECT_EQ(sink.flushes, 1);
    }
}

// ---- Memory running out while namespaces are declared automatically -------

// The writer's userData serves both the allocation hooks and the sender.
struct AllocSink : CaptureSink {
    cxw_test::CountingAlloc mem;
    static AllocSink *of(void *ud) {
        return static_cast<AllocSink *>(static_cast<CaptureSink *>(ud));
    }
    static void *alloc(void *ud, int n) { return cxw_test::CountingAlloc::alloc(&of(ud)->mem, n); }
    static void dealloc(void *ud, void *p) { cxw_test::CountingAlloc::dealloc(&of(ud)->mem, p); }
};

// Each allocation made while a nested document is written fails in turn.
// The call that meets the refused allocation reports CXW_ALLOC_FAILED and has
// recorded nothing: made again, it succeeds, and the finished document means
// exactly what the calls said and never holds an undeclared prefix.
TEST(Memory, AllocationFailureDuringAutomaticDeclarations) {
    const std::string longValue(150, 'v');
    for (int k = 1;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of the document refused");
        AllocSink io;
        cxwWriter w =
            cxwNew(&AllocSink::alloc, &AllocSink::dealloc, static_cast<CaptureSink *>(&io));
        ASSERT_NE(w, nullptr);
        cxwStatus st;
        const char *uris[] = {"urn:n0", "urn:n1", "urn:n2"};
        cxwNamespace n[3];
        cxwElement e[3];
        cxwAttribute a[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = cxwDeclareNamespace(w, u(uris[i]), nullptr, &st);
            e[i] = cxwDeclareElement(w, n[i], u("e"), &st);
            a[i] = cxwDeclareAttribute(w, n[i], u("a"), &st);
        }
        ASSERT_EQ(io.start(w), CXW_SUCCESS);
        io.mem.failAt = io.mem.allocs + k;
        ModelBuilder m;
        int refusals = 0;
        auto call = [&](const std::function<cxwStatus()> &f) {
            cxwStatus s = f();
            if (s == CXW_ALLOC_FAILED) {
                ++refusals;
                s = f();
            }
            EXPECT_EQ(s, CXW_SUCCESS) << cxwGetErrorMessage(w, s);
        };
        for (int d = 0; d < 8; ++d) {
            call([&] { return cxwStartElement(e[d % 3]); });
            m.startElement(std::string(uris[d % 3]), "e");
            call([&] { return cxwAddAttribute(a[(d + 1) % 3], u(longValue.c_str())); });
            m.attribute(std::string(uris[(d + 1) % 3]), "a", longValue);
            call([&] { return cxwAddAttributeLiteral(w, u(uris[(d + 2) % 3]), u("b"), u("x")); });
            m.attribute(std::string(uris[(d + 2) % 3]), "b", "x");
        }
        for (int d = 0; d < 8; ++d) {
            call([&] { return cxwEndElement(w); });
            m.endElement();
        }
        bool refused = io.mem.failAt <= io.mem.allocs;
        io.mem.failAt = 0;
        EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(refusals, refused ? 1 : 0);
        EXPECT_TRUE(checkDocument(io.out, m.doc()));
        cxwDispose(w);
        EXPECT_EQ(io.mem.live, 0);
        if (!refused) {
            EXPECT_GT(k, 5) << "the document made almost no allocations";
            break; // the document needed fewer than k allocations
        }
        ASSERT_LT(k, 1000);
    }
}

// A value refused for lack of memory records nothing: the tag still takes
// namespaces, and the same value then goes through.
TEST(Memory, AttributeRefusedForLackOfMemoryLeavesTheTagOpenToNamespaces) {
    AllocSink io;
    cxwWriter w = cxwNew(&AllocSink::alloc, &AllocSink::dealloc, static_cast<CaptureSink *>(&io));
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwNamespace n = cxwDeclareNamespace(w, u("urn:n"), u("p"), &st);
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    const std::string big(300, '&');
    ASSERT_EQ(io.start(w), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    io.mem.exhausted = true;
    EXPECT_EQ(cxwAddAttribute(a, u(big.c_str())), CXW_ALLOC_FAILED);
    io.mem.exhausted = false;
    EXPECT_EQ(cxwAddNamespace(n, nullptr), CXW_SUCCESS);
    EXPECT_EQ(cxwAddAttribute(a, u(big.c_str())), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    std::string amps;
    for (int i = 0; i < 300; ++i)
        amps += "&amp;";
    EXPECT_EQ(io.out, "<e xmlns:p=\"urn:n\" a=\"" + amps + "\"></e>");
    cxwDispose(w);
}

// A child starts under a pending start tag while no memory is left: once the
// stack has to grow, the refused cxwStartElement writes nothing, not even the
// parent's tag, and the parent still takes attributes.
TEST(Memory, RefusedStartElementLeavesPendingTagAsItWas) {
    AllocSink io;
    cxwWriter w = cxwNew(&AllocSink::alloc, &AllocSink::dealloc, static_cast<CaptureSink *>(&io));
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwElement x = cxwDeclareElement(w, nullptr, u("x"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    cxwAttribute b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    ASSERT_EQ(io.start(w), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(x), CXW_SUCCESS);
    // The expected output is built from both sides: expected collects the start tags of the
    // parents and closing their end tags, while the innermost element is added at the end.
    std::string expected, closing;
    int depth = 1;
    bool refused = false;
    // Which depth makes the stack grow is not assumed: every round tries one level deeper without
    // memory, until one is refused. The limit of 50 ends the loop if that does not happen.
    while (!refused && depth < 50) {
        // Gives the innermost tag, still pending, an attribute, so a parent's tag that was lost or
        // written too early can be recognised in the output.
        ASSERT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
        const std::string before = io.out;
        io.mem.exhausted = true;
        cxwStatus s = cxwStartElement(x);
        io.mem.exhausted = false;
        if (s == CXW_ALLOC_FAILED) {
            refused = true;
            EXPECT_EQ(io.out, before);
            // Uses b because a already has a value on this tag. Success shows that the parent's
            // tag is still open, and its b="2" marks the level where the refusal happened.
            EXPECT_EQ(cxwAddAttribute(b, u("2")), CXW_SUCCESS);
            EXPECT_EQ(cxwStartElement(x), CXW_SUCCESS);
            expected += "<x a=\"1\" b=\"2\">";
        } else {
            ASSERT_EQ(s, CXW_SUCCESS);
            expected += "<x a=\"1\">";
        }
        closing += "</x>";
        ++depth;
    }
    // Without a refusal the loop would have checked only ordinary nesting.
    EXPECT_TRUE(refused);
    while (cxwEndElement(w) == CXW_SUCCESS) {
    }
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    // If the second round is refused, for example, this is <x a="1"><x a="1"
    // b="2"><x></x></x></x>: two parents, then the innermost element, which was never given an
    // attribute.
    EXPECT_EQ(io.out, expected + "<x></x>" + closing);
    cxwDispose(w);
}

} // namespace
