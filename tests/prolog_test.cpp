// The prolog: the XML declaration and the document type declaration, their
// bytes on every channel, their order, the checks of the name and the
// identifiers, and the canonical form of what follows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/channels.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;
using cxwtest::Channel;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// A root with an attribute, text, a child in a namespace and a comment and a
// PI on each side of it, so that the canonical form has something to say.
void body(cxwWriter w) {
    cxwStatus st;
    cxwNamespace n = cxwDeclareNamespace(w, u("urn:prolog"), u("p"), &st);
    cxwComment(w, u("first"));
    cxwStartElementLiteral(w, nullptr, u("ZEDA"));
    cxwAddAttributeLiteral(w, nullptr, u("b"), u("1\t\""));
    cxwAddAttributeLiteral(w, nullptr, u("a"), u("2"));
    cxwAddText(w, u("t&<>\r\n"));
    cxwStartElement(cxwDeclareElement(w, n, u("c"), &st));
    cxwEndElement(w);
    cxwEndElement(w);
    cxwPI(w, u("after"), u("x"));
}
const std::string kBody = "<!--first-->\n<ZEDA a=\"2\" b=\"1&#x9;&quot;\">t&amp;&lt;&gt;&#xD;\n"
                          "<p:c xmlns:p=\"urn:prolog\"></p:c></ZEDA>\n<?after x?>";

void expectBody(cxwtest::ModelBuilder &m) {
    m.comment("first");
    m.startElement({}, "ZEDA");
    m.attribute({}, "a", "2");
    m.attribute({}, "b", "1\t\"");
    m.text("t&<>\r\n");
    m.startElement(std::string("urn:prolog"), "c");
    m.endElement();
    m.endElement();
    m.pi("after", "x");
}

// Every combination of the two declarations, on every channel: the exact
// prolog, a document that means what its calls said (libxml2 reads the same
// declarations back), and the canonical form of the whole equal to the bytes
// after the prolog.
TEST(Prolog, BytesMeaningAndCanonicalFormOnEveryChannel) {
    struct Row {
        int xmlDecl; // -1: none, else the standalone argument
        const char *name, *publicId, *systemId;
        const char *prolog;
    };
    const Row rows[] = {
        {-1, nullptr, nullptr, nullptr, ""},
        {0, nullptr, nullptr, nullptr, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
        {1, nullptr, nullptr, nullptr,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"},
        {-1, "ZEDA", nullptr, "zeda.dtd", "<!DOCTYPE ZEDA SYSTEM \"zeda.dtd\">\n"},
        {0, "ZEDA", "-//cxw//DTD ZEDA 1.0//EN", "http://example.org/zeda.dtd",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE ZEDA PUBLIC \"-//cxw//DTD ZEDA 1.0//EN\" \"http://example.org/zeda.dtd\">\n"},
        // A quotation mark in the system literal: apostrophes around it.
        {1, "p:ZEDA", "a'b", "say \"x\".dtd",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<!DOCTYPE p:ZEDA PUBLIC \"a'b\" 'say \"x\".dtd'>\n"},
        // Every public-identifier character there is.
        {-1, "ZEDA", "azAZ09 -'()+,./:=?;!*#@$_%", "",
         "<!DOCTYPE ZEDA PUBLIC \"azAZ09 -'()+,./:=?;!*#@$_%\" \"\">\n"},
    };
    for (const Row &r : rows) {
        for (Channel c : cxwtest::kAllChannels) {
            SCOPED_TRACE(std::string(cxwtest::channelName(c)) + ", prolog " + r.prolog);
            cxwtest::ChannelRun run = cxwtest::writeThrough(c, [&](cxwWriter w) {
                if (r.xmlDecl >= 0) {
                    EXPECT_EQ(cxwXmlDeclaration(w, r.xmlDecl), CXW_SUCCESS);
                }
                if (r.name) {
                    EXPECT_EQ(cxwDocumentType(w, u(r.name), r.publicId ? u(r.publicId) : nullptr,
                                              u(r.systemId)),
                              CXW_SUCCESS);
                }
                body(w);
            });
            ASSERT_EQ(run.end, CXW_SUCCESS);
            EXPECT_EQ(run.out, r.prolog + kBody);
            cxwtest::ModelBuilder m;
            if (r.xmlDecl >= 0) m.xmlDeclaration(r.xmlDecl != 0);
            if (r.name) m.doctype(r.name, r.publicId, r.systemId);
            expectBody(m);
            EXPECT_TRUE(cxwtest::meansModel(run.out, m.doc()));
            EXPECT_TRUE(cxwtest::isCanonicalFrom(run.out, std::string(r.prolog).size()));
        }
    }
}

// Only the order XML declaration, document type declaration, then the rest;
// each once; only in PRE_DOC.  A refused call writes nothing, and the
// document goes on as if it had not been made.
TEST(Prolog, OrderAndStates) {
    auto decl = [](cxwWriter w) { return cxwXmlDeclaration(w, 0); };
    auto doctype = [](cxwWriter w) { return cxwDocumentType(w, u("r"), nullptr, u("r.dtd")); };
    struct Row {
        const char *what;
        std::function<void(cxwWriter)> before; // brings the writer to the state
        bool declOk, doctypeOk;
    };
    const std::vector<Row> rows = {
        {"at the start", [](cxwWriter) {}, true, true},
        {"after the XML declaration", [&](cxwWriter w) { decl(w); }, false, true},
        {"after the document type", [&](cxwWriter w) { doctype(w); }, false, false},
        {"after both", [&](cxwWriter w) { decl(w), doctype(w); }, false, false},
        {"after a comment", [](cxwWriter w) { cxwComment(w, u("c")); }, false, false},
        {"after a PI", [](cxwWriter w) { cxwPI(w, u("p"), u("")); }, false, false},
        {"after the XML declaration and a PI",
         [&](cxwWriter w) { decl(w), cxwPI(w, u("p"), u("")); }, false, false},
        {"a start tag pending", [](cxwWriter w) { cxwStartElementLiteral(w, nullptr, u("r")); },
         false, false},
        {"in content",
         [](cxwWriter w) { cxwStartElementLiteral(w, nullptr, u("r")), cxwAddText(w, u("")); },
         false, false},
        {"after the root",
         [](cxwWriter w) { cxwStartElementLiteral(w, nullptr, u("r")), cxwEndElement(w); }, false,
         false},
    };
    for (const Row &r : rows) {
        for (int which = 0; which < 2; ++which) {
            bool ok = which == 0 ? r.declOk : r.doctypeOk;
            SCOPED_TRACE(std::string(which == 0 ? "XML declaration " : "document type ") + r.what);
            std::string without, with;
            for (int make = 0; make < 2; ++make) {
                cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
                CaptureSink sink;
                ASSERT_EQ(sink.start(w), CXW_SUCCESS);
                r.before(w);
                if (make) {
                    cxwStatus st = which == 0 ? decl(w) : doctype(w);
                    EXPECT_EQ(st, ok ? CXW_SUCCESS : CXW_SEQUENCE_ERROR);
                }
                while (cxwEndElement(w) == CXW_SUCCESS) {
                }
                if (cxwEndDocument(w) != CXW_SUCCESS) {
                    cxwStartElementLiteral(w, nullptr, u("r"));
                    cxwEndElement(w);
                    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
                }
                (make ? with : without) = sink.out;
                cxwDispose(w);
            }
            if (ok) {
                EXPECT_NE(with, without);
                EXPECT_TRUE(cxwtest::isCanonical(with)) << with; // after the prolog
            } else {
                EXPECT_EQ(with, without);
            }
        }
    }
    // No document at all.
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    EXPECT_EQ(decl(w), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(doctype(w), CXW_SEQUENCE_ERROR);
    EXPECT_STREQ(cxwLastErrorMessage(w), "Call out of sequence");
    cxwDispose(w);
    EXPECT_EQ(cxwXmlDeclaration(nullptr, 0), CXW_SEQUENCE_ERROR);
    EXPECT_EQ(cxwDocumentType(nullptr, u("r"), nullptr, u("r.dtd")), CXW_SEQUENCE_ERROR);
}

// What goes into the document type declaration is checked before anything is
// written; a refused one leaves the prolog open, so a correct one may follow.
TEST(Prolog, DocumentTypeChecks) {
    struct Row {
        const char *name, *publicId, *systemId;
        cxwStatus expected;
    };
    const Row rows[] = {
        {nullptr, nullptr, "s", CXW_BAD_NAME},
        {"", nullptr, "s", CXW_BAD_NAME},
        {"1r", nullptr, "s", CXW_BAD_NAME},
        {":r", nullptr, "s", CXW_BAD_NAME},
        {"p:", nullptr, "s", CXW_BAD_NAME},
        {"p:q:r", nullptr, "s", CXW_BAD_NAME},
        {"p::r", nullptr, "s", CXW_BAD_NAME},
        {"r s", nullptr, "s", CXW_BAD_NAME},
        {"r\xC3", nullptr, "s", CXW_BAD_UTF8},
        {"p:\x80r", nullptr, "s", CXW_BAD_NAME}, // malformed at the start of a part
        {"p:r\x80", nullptr, "s", CXW_BAD_UTF8},
        {"r", nullptr, nullptr, CXW_BAD_EXTERNAL_ID},
        {"r", "p", nullptr, CXW_BAD_EXTERNAL_ID},
        {"r", nullptr, "both \" and '", CXW_BAD_EXTERNAL_ID},
        {"r", "with \"", "s", CXW_BAD_EXTERNAL_ID},
        {"r", "tab\t", "s", CXW_BAD_EXTERNAL_ID},
        {"r", "<", "s", CXW_BAD_EXTERNAL_ID},
        {"r", "[", "s", CXW_BAD_EXTERNAL_ID},
        {"r", "\xC3\xA9", "s", CXW_BAD_EXTERNAL_ID},
        {"r", nullptr, "s\xC3", CXW_BAD_UTF8},
        {"r", nullptr, "s\x01", CXW_NON_XML_CHARACTER},
        // A carriage return, which a parser reads back as a line feed.
        {"r", "a\r\nb", "s", CXW_BAD_EXTERNAL_ID},
        {"r", "a\rb", "s", CXW_BAD_EXTERNAL_ID},
        {"r", nullptr, "a\rb.dtd", CXW_BAD_EXTERNAL_ID},
        {"r", "p", "a.dtd\r", CXW_BAD_EXTERNAL_ID},
        // Accepted: non-ASCII names and system literals, LF in either.
        {"\xC3\xA9l\xC3\xA9ment", nullptr, "\xC3\xA9.dtd", CXW_SUCCESS},
        {"r", "a\nb", "s", CXW_SUCCESS},
        {"r", nullptr, "a\nb.dtd", CXW_SUCCESS},
    };
    for (const Row &r : rows) {
        for (Channel c : {Channel::Sender, Channel::Stream}) {
            SCOPED_TRACE(std::string(cxwtest::channelName(c)) + ": " +
                         cxwtest::quoted(r.name ? r.name : "(null)") + " " +
                         cxwtest::quoted(r.publicId ? r.publicId : "(null)") + " " +
                         cxwtest::quoted(r.systemId ? r.systemId : "(null)"));
            cxwtest::ChannelRun run = cxwtest::writeThrough(c, [&](cxwWriter w) {
                cxwStatus st = cxwDocumentType(w, r.name ? u(r.name) : nullptr,
                                               r.publicId ? u(r.publicId) : nullptr,
                                               r.systemId ? u(r.systemId) : nullptr);
                EXPECT_EQ(st, r.expected);
                if (st != CXW_SUCCESS) {
                    EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, r.expected));
                    // Nothing written: the prolog is still open.
                    EXPECT_EQ(cxwDocumentType(w, u("ok"), nullptr, u("ok.dtd")), CXW_SUCCESS);
                }
                cxwStartElementLiteral(w, nullptr, u("r"));
                cxwEndElement(w);
            });
            ASSERT_EQ(run.end, CXW_SUCCESS);
            if (r.expected != CXW_SUCCESS) {
                EXPECT_EQ(run.out, "<!DOCTYPE ok SYSTEM \"ok.dtd\">\n<r></r>");
            } else {
                cxwtest::ModelBuilder m;
                m.doctype(r.name, r.publicId, r.systemId);
                m.startElement({}, "r");
                EXPECT_TRUE(cxwtest::meansModel(run.out, m.doc()));
            }
        }
    }
}

// No identifier can open an internal subset: text that would declare an
// entity and an attribute default stays inside the literal, and the parser
// finds no declaration at all.
TEST(Prolog, IdentifiersCannotOpenAnInternalSubset) {
    const char *system = "x.dtd\" [<!ENTITY e \"boom\"><!ATTLIST r a CDATA \"dflt\">]>";
    cxwtest::ChannelRun run = cxwtest::writeThrough(Channel::Sender, [&](cxwWriter w) {
        EXPECT_EQ(cxwDocumentType(w, u("r"), nullptr, u(system)), CXW_SUCCESS);
        cxwStartElementLiteral(w, nullptr, u("r"));
        cxwEndElement(w);
    });
    EXPECT_EQ(run.out, std::string("<!DOCTYPE r SYSTEM '") + system + "'>\n<r></r>");
    cxwtest::ModelBuilder m;
    m.doctype("r", nullptr, system);
    m.startElement({}, "r"); // no defaulted attribute a
    EXPECT_TRUE(cxwtest::meansModel(run.out, m.doc()));
    EXPECT_TRUE(cxwtest::isCanonicalFrom(run.out, run.out.find('\n') + 1));
    // And a public identifier with a quotation mark is refused outright.
    run = cxwtest::writeThrough(Channel::Sender, [&](cxwWriter w) {
        EXPECT_EQ(cxwDocumentType(w, u("r"), u("x\" [<!ENTITY e 'b'>]"), u("s")),
                  CXW_BAD_EXTERNAL_ID);
        cxwStartElementLiteral(w, nullptr, u("r"));
        cxwEndElement(w);
    });
    EXPECT_EQ(run.out, "<r></r>");
}

// Each declaration reaches a sender as one write; when that write fails the
// prolog is as it was, and the same call made again gives the clean bytes.
TEST(Prolog, FailedWriteLeavesThePrologAsItWas) {
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        CaptureSink sink;
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        sink.failWrite(k);
        cxwStatus st = cxwXmlDeclaration(w, 1);
        if (st != CXW_SUCCESS) {
            EXPECT_EQ(st, CXW_IO_ERROR);
            EXPECT_EQ(cxwXmlDeclaration(w, 1), CXW_SUCCESS);
        }
        st = cxwDocumentType(w, u("r"), u("p"), u("s"));
        if (st != CXW_SUCCESS) {
            EXPECT_EQ(st, CXW_IO_ERROR);
            EXPECT_EQ(cxwDocumentType(w, u("r"), u("p"), u("s")), CXW_SUCCESS);
        }
        EXPECT_EQ(sink.failedWrites, 1);
        cxwStartElementLiteral(w, nullptr, u("r"));
        cxwEndElement(w);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(sink.out, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<!DOCTYPE r PUBLIC \"p\" \"s\">\n<r></r>");
        ASSERT_GE(sink.chunks.size(), 2u);
        EXPECT_EQ(sink.chunks[0],
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
        EXPECT_EQ(sink.chunks[1], "<!DOCTYPE r PUBLIC \"p\" \"s\">\n");
        cxwDispose(w);
    }
}

// A new document starts with an open prolog again.
TEST(Prolog, EveryDocumentHasItsOwn) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    CaptureSink sink;
    for (int doc = 0; doc < 2; ++doc) {
        sink.reset();
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        EXPECT_EQ(cxwXmlDeclaration(w, 0), CXW_SUCCESS);
        EXPECT_EQ(cxwDocumentType(w, u("r"), nullptr, u("s")), CXW_SUCCESS);
        cxwStartElementLiteral(w, nullptr, u("r"));
        cxwEndElement(w);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(sink.out,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r SYSTEM \"s\">\n<r></r>");
    }
    cxwDispose(w);
}

} // namespace
