// Real documents that Debian packages install (tests/data/real, see its
// README), read with libxml2's reader and replayed into cxw calls: every
// namespace declaration the document makes, names with the document's own
// prefixes, attributes, text, comments and PIs.  What cxw writes must be
// libxml2's C14N of the original, byte for byte.  CXW_REAL_DOCUMENTS may name
// more files (separated by colons) to replay the same way.
#include <gtest/gtest.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/sink.h"

namespace {

// Compares two renderings of the same bytes: canonical() parses them into a tree that libxml2
// serializes, while Replay walks them with the streaming reader and turns the nodes into calls on
// one writer, whose output lands in a CaptureSink. In Replay, run() drives event(), which hands
// start tags to element(). Statuses go through check(), which keeps the first failure in failure_,
// and a failure there stops run() before the next node. A Replay serves one document, since
// neither the sink nor failure_ is cleared between runs.
constUtf8 u(const xmlChar *s) {
    return reinterpret_cast<constUtf8>(s);
}
constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
// The reader returns null for an absent prefix or value, and a std::string must not be built from
// null.
const char *c(const xmlChar *s) {
    return s ? reinterpret_cast<const char *>(s) : "";
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened adds nothing to the stream, so the result is an empty string,
    // which the test rejects.
    s << in.rdbuf();
    return s.str();
}

// libxml2's canonical form (C14N 1.0 with comments) of the document.
std::string canonical(const std::string &bytes) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), "doc.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!doc) return "(not well-formed)";
    xmlChar *out = nullptr;
    // The null node set selects the whole document and the 1 keeps comments. The buffer is
    // allocated by libxml2 and has to be released with xmlFree; a negative result means failure.
    int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 1, &out);
    std::string r = n < 0 ? "(no canonical form)" : std::string(c(out), size_t(n));
    xmlFree(out);
    xmlFreeDoc(doc);
    return r;
}

// Replays the reader's events into a writer; the first refused call ends the
// replay with its description in *failure.
class Replay {
  public:
    Replay() : w_(cxwNew(nullptr, nullptr, nullptr)) {}
    ~Replay() { cxwDispose(w_); }

    std::string run(const std::string &bytes, std::string *failure) {
        xmlTextReaderPtr r =
            xmlReaderForMemory(bytes.data(), int(bytes.size()), "doc.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
        if (!r) {
            *failure = "no reader";
            return "";
        }
        check("start document", sink_.start(w_));
        int ret;
        // The failure is tested first, so nothing more is read after a refused call. A result of 1
        // means a node was read; the end (0) and a parse error (-1) both leave the loop.
        while (failure_.empty() && (ret = xmlTextReaderRead(r)) == 1)
            event(r);
        if (failure_.empty()) check("end document", cxwEndDocument(w_));
        xmlFreeTextReader(r);
        *failure = failure_;
        return sink_.out;
    }

  private:
    void check(const std::string &what, cxwStatus st) {
        // Only the first failure is kept, because element() goes on with its remaining calls after
        // a refusal and their errors could be mere consequences.
        if (st != CXW_SUCCESS && failure_.empty())
            failure_ = what + ": " + cxwGetErrorMessage(w_, st);
    }
    cxwNamespace ns(const xmlChar *uri) {
        cxwStatus st;
        // Declaring a known name again gives the same handle, so no table of namespaces is kept
        // here. No prefix is proposed; the document's own prefixes are asked for in element().
        cxwNamespace n = cxwDeclareNamespace(w_, u(uri), nullptr, &st);
        check(std::string("declare namespace ") + c(uri), st);
        return n;
    }

    void event(xmlTextReaderPtr r) {
        int depth = xmlTextReaderDepth(r);
        switch (xmlTextReaderNodeType(r)) {
        case XML_READER_TYPE_ELEMENT:
            element(r);
            break;
        case XML_READER_TYPE_END_ELEMENT:
            check("end element", cxwEndElement(w_));
            break;
        case XML_READER_TYPE_TEXT:
        // Canonical XML replaces CDATA sections by their character content, so they are replayed
        // as plain text.
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            check("text", cxwAddText(w_, u(xmlTextReaderConstValue(r))));
            break;
        case XML_READER_TYPE_WHITESPACE: // outside the root element: not part of the document
            if (depth > 0) check("text", cxwAddText(w_, u(xmlTextReaderConstValue(r))));
            break;
        case XML_READER_TYPE_COMMENT:
            check("comment", cxwComment(w_, u(xmlTextReaderConstValue(r))));
            break;
        case XML_READER_TYPE_PROCESSING_INSTRUCTION: {
            const xmlChar *v = xmlTextReaderConstValue(r);
            // A PI without data has a null value, which is passed on as empty text.
            check("pi", cxwPI(w_, u(xmlTextReaderConstLocalName(r)), v ? u(v) : u("")));
            break;
        }
        // Other nodes, such as the document type declaration, have no place in the canonical form
        // and are dropped.
        default:
            break;
        }
    }

    void element(xmlTextReaderPtr r) {
        const xmlChar *uri = xmlTextReaderConstNamespaceUri(r);
        std::string prefix = c(xmlTextReaderConstPrefix(r));
        cxwNamespace n = uri ? ns(uri) : nullptr;
        cxwStatus st;
        cxwElement e = cxwDeclareElement(w_, n, u(xmlTextReaderConstLocalName(r)), &st);
        check("declare element", st);
        if (!e) return;
        check("start element", cxwStartElement(e));
        // Asked while the reader still stands on the element; on one of its attributes the answer
        // would be 0.
        bool empty = xmlTextReaderIsEmptyElement(r) == 1;
        struct Attr {
            cxwAttribute a;
            std::string prefix, value;
        };
        // Attributes are held back until the tag's declarations are made, since they ask for
        // prefixes that those declarations bind. The strings are copies, as the reader's own value
        // may not outlive its next move.
        std::vector<Attr> attrs;
        // The declarations first, in document order, then the element's own
        // binding asked for again so that it decides the element's prefix.
        while (xmlTextReaderMoveToNextAttribute(r) == 1) {
            std::string name = c(xmlTextReaderConstName(r));
            std::string value = c(xmlTextReaderConstValue(r));
            if (xmlTextReaderIsNamespaceDecl(r) == 1) {
                // The plain name xmlns has 5 characters and gives the empty prefix, that is the
                // default namespace; xmlns:svg is cut after 6 and gives svg.
                std::string p = name.size() > 5 ? name.substr(6) : "";
                if (value.empty())
                    check("unset default", cxwUnsetDefaultNamespace(w_));
                else
                    check("add namespace " + name,
                          cxwAddNamespace(ns(u(value.c_str())), u(p.c_str())));
                continue;
            }
            // Null for an attribute without a prefix, even where a default namespace is in scope,
            // because defaults do not apply to attributes.
            const xmlChar *auri = xmlTextReaderConstNamespaceUri(r);
            cxwAttribute a = cxwDeclareAttribute(w_, auri ? ns(auri) : nullptr,
                                                 u(xmlTextReaderConstLocalName(r)), &st);
            check("declare attribute " + name, st);
            if (a) attrs.push_back({a, c(xmlTextReaderConstPrefix(r)), value});
        }
        xmlTextReaderMoveToElement(r);
        // With a:e declaring both a and b for one namespace, b was asked for last; asking for a
        // again makes the element come out as a:e. An element in no namespace has nothing to
        // choose.
        if (n) check("choose the element's prefix", cxwAddNamespace(n, u(prefix.c_str())));
        for (const Attr &a : attrs)
            check("attribute",
                  cxwAddPrefixedAttribute(a.a, a.prefix.empty() ? nullptr : u(a.prefix.c_str()),
                                          u(a.value.c_str())));
        // The reader reports no end node for a tag written as <e/>, so the element is closed here;
        // <e></e> does get one and is closed in event().
        if (empty) check("end element", cxwEndElement(w_));
    }

    cxwWriter w_;
    cxwtest::CaptureSink sink_;
    std::string failure_;
};

std::vector<std::string> documents() {
    std::vector<std::string> paths;
    for (const char *name : {"docbook-draft.svg", "adwaita-parental-controls-symbolic.svg",
                             "docbook-profile-eclipse.xsl", "docbook-html-ebnf.xsl",
                             "docbook-xhtml5-profile-docbook.xsl", "mime-application-xml.xml"})
        paths.push_back(std::string(CXW_TEST_DATA_DIR) + "/real/" + name);
    if (const char *more = std::getenv("CXW_REAL_DOCUMENTS")) {
        std::stringstream list(more);
        for (std::string p; std::getline(list, p, ':');)
            if (!p.empty()) paths.push_back(p);
    }
    return paths;
}

TEST(RealDocuments, ReplayedDocumentIsTheCanonicalFormOfTheOriginal) {
    int replayed = 0;
    for (const std::string &path : documents()) {
        SCOPED_TRACE(path);
        std::string bytes = readFile(path);
        ASSERT_FALSE(bytes.empty());
        std::string want = canonical(bytes);
        // The two placeholder texts of canonical() begin with a parenthesis, while a canonical
        // document begins with a less-than sign. Only files from the environment may be skipped; a
        // bundled one goes on and fails the comparison.
        if (want[0] == '(' && path.find(CXW_TEST_DATA_DIR) != 0)
            continue; // not one libxml2 canonicalizes
        std::string failure;
        // The temporary gives each document its own writer, and the returned string is a copy that
        // outlives it.
        std::string got = Replay().run(bytes, &failure);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(got, want);
        ++replayed;
    }
    // Six is the number of bundled documents, so skipped extra files cannot make the test pass
    // without them.
    EXPECT_GE(replayed, 6);
}

} // namespace
