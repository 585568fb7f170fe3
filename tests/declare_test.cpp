// Declarations of namespaces, element types and attributes: handles, prefixes,
// their failures, and the canonical attribute order they set up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
std::string str(const unsigned char *s) {
    return s ? reinterpret_cast<const char *>(s) : "(null)";
}

const char *kXmlNs = "http://www.w3.org/XML/1998/namespace";

class Declare : public ::testing::Test {
  protected:
    void SetUp() override {
        w = cxwNew(nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { cxwDispose(w); }

    cxwNamespace ns(const char *uri, const char *prefix) {
        cxwStatus st = CXW_INTERNAL_ERROR;
        cxwNamespace n = cxwDeclareNamespace(w, u(uri), prefix ? u(prefix) : nullptr, &st);
        EXPECT_EQ(st, CXW_SUCCESS) << uri << " " << (prefix ? prefix : "(null)");
        EXPECT_NE(n, nullptr);
        return n;
    }
    cxwElement elem(cxwNamespace n, const char *name) {
        cxwStatus st = CXW_INTERNAL_ERROR;
        cxwElement e = cxwDeclareElement(w, n, u(name), &st);
        EXPECT_EQ(st, CXW_SUCCESS) << name;
        return e;
    }
    cxwAttribute attr(cxwNamespace n, const char *name) {
        cxwStatus st = CXW_INTERNAL_ERROR;
        cxwAttribute a = cxwDeclareAttribute(w, n, u(name), &st);
        EXPECT_EQ(st, CXW_SUCCESS) << name;
        return a;
    }
    // Status of a namespace declaration expected to fail; checks the null
    // handle and that the status reached the writer.
    cxwStatus failedNs(const unsigned char *uri, const unsigned char *prefix) {
        cxwStatus st = CXW_SUCCESS;
        EXPECT_EQ(cxwDeclareNamespace(w, uri, prefix, &st), nullptr);
        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, st));
        return st;
    }

    // A whole document of one element with the given attributes.
    std::string document(cxwElement e,
                         const std::vector<std::pair<cxwAttribute, const char *>> &attrs = {}) {
        sink.reset();
        EXPECT_EQ(sink.start(w), CXW_SUCCESS);
        EXPECT_EQ(cxwStartElement(e), CXW_SUCCESS);
        for (const auto &a : attrs)
            EXPECT_EQ(cxwAddAttribute(a.first, u(a.second)), CXW_SUCCESS);
        EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
        EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        return sink.out;
    }

    // Namespace name of the root element of a namespace-well-formed document.
    std::string rootNamespace(const std::string &doc) {
        cxwtest::XDoc model;
        EXPECT_TRUE(cxwtest::parseModel(doc, &model));
        for (const cxwtest::XNode &n : model.nodes)
            if (n.kind == cxwtest::XNode::Kind::Element) return n.ns.value_or("(none)");
        return "(no root)";
    }

    cxwtest::CaptureSink sink;
    cxwWriter w = nullptr;
};

TEST_F(Declare, RepeatedDeclarationsReturnTheSameHandle) {
    cxwNamespace a = ns("urn:a", "pa");
    EXPECT_EQ(ns("urn:a", "pa"), a);
    EXPECT_EQ(ns("urn:a", nullptr), a);
    cxwNamespace b = ns("urn:b", nullptr);
    EXPECT_EQ(ns("urn:b", nullptr), b);
    EXPECT_NE(a, b);
    cxwNamespace d = ns("urn:d", "");
    EXPECT_EQ(ns("urn:d", ""), d);

    cxwElement plain = elem(nullptr, "e");
    EXPECT_EQ(elem(nullptr, "e"), plain);
    cxwElement inA = elem(a, "e"), inB = elem(b, "e");
    EXPECT_EQ(elem(a, "e"), inA);
    EXPECT_NE(plain, inA);
    EXPECT_NE(inA, inB);

    cxwAttribute x = attr(nullptr, "x"), xa = attr(a, "x");
    EXPECT_EQ(attr(nullptr, "x"), x);
    EXPECT_EQ(attr(a, "x"), xa);
    EXPECT_NE(x, xa);
    EXPECT_NE(attr(b, "x"), xa);

    cxwAttribute xmlns = attr(nullptr, "xmlns");
    EXPECT_EQ(attr(nullptr, "xmlns"), xmlns);
}

TEST_F(Declare, GeneratedPrefixesAppearOnceUsed) {
    cxwNamespace one = ns("urn:one", nullptr), two = ns("urn:two", nullptr);
    EXPECT_EQ(cxwGetNamespacePrefix(one), nullptr);
    EXPECT_EQ(document(elem(one, "e")), "<g1:e xmlns:g1=\"urn:one\"></g1:e>");
    EXPECT_EQ(str(cxwGetNamespacePrefix(one)), "g1");
    EXPECT_EQ(cxwGetNamespacePrefix(two), nullptr);
    EXPECT_EQ(document(elem(two, "e")), "<g2:e xmlns:g2=\"urn:two\"></g2:e>");
    EXPECT_EQ(str(cxwGetNamespacePrefix(two)), "g2");

    // The predeclared namespace of "xml" keeps its prefix and is never declared.
    cxwNamespace xml = ns(kXmlNs, nullptr);
    EXPECT_EQ(ns(kXmlNs, "xml"), xml);
    EXPECT_EQ(str(cxwGetNamespacePrefix(xml)), "xml");
    EXPECT_EQ(document(elem(nullptr, "r"), {{attr(xml, "lang"), "en"}}), "<r xml:lang=\"en\"></r>");

    cxwNamespace d = ns("urn:d", "");
    EXPECT_EQ(document(elem(d, "e")), "<e xmlns=\"urn:d\"></e>");
    EXPECT_EQ(str(cxwGetNamespacePrefix(d)), "");
}

// A namespace declared without a preference never fails on a prefix the
// caller took: the generated name skips it.
TEST_F(Declare, GeneratedPrefixSkipsTakenNames) {
    ns("urn:mine", "g1");
    cxwNamespace other = ns("urn:other", nullptr);
    EXPECT_EQ(document(elem(other, "e")), "<g2:e xmlns:g2=\"urn:other\"></g2:e>");
}

TEST_F(Declare, RebindingTheDefaultPrefix) {
    cxwNamespace a = ns("urn:a", "p");
    EXPECT_EQ(ns("urn:a", "q"), a);
    EXPECT_EQ(failedNs(u("urn:a"), u("p")), CXW_DUPLICATE_PREFIX) << "a former prefix stays taken";
    EXPECT_EQ(document(elem(a, "e")), "<q:e xmlns:q=\"urn:a\"></q:e>");
}

TEST_F(Declare, PrefixConflicts) {
    ns("urn:a", "p");
    EXPECT_EQ(failedNs(u("urn:b"), u("p")), CXW_DUPLICATE_PREFIX);
    EXPECT_EQ(failedNs(u("urn:b"), u("xml")), CXW_DUPLICATE_PREFIX);
    ns("urn:d1", "");
    EXPECT_EQ(failedNs(u("urn:d2"), u("")), CXW_DUPLICATE_PREFIX);
    // A prefix bound on a start tag is taken for good.
    cxwNamespace a = ns("urn:a", nullptr);
    sink.reset();
    ASSERT_EQ(sink.start(w), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(elem(a, "e")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(a, u("q")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(failedNs(u("urn:b"), u("q")), CXW_DUPLICATE_PREFIX);
    // A success after a failure reports success to the writer too.
    ns("urn:b", "p2");
    EXPECT_STREQ(cxwLastErrorMessage(w), "Success");
}

TEST_F(Declare, BadNamespaceNamesAndPrefixes) {
    struct Case {
        const char *uri;
        const char *prefix;
        cxwStatus want;
    } cases[] = {
        {nullptr, nullptr, CXW_BAD_NAMESPACE_NAME},
        {"", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"", "p", CXW_BAD_NAMESPACE_NAME},
        {"urn:\xC3", nullptr, CXW_BAD_UTF8},
        {"urn:\xED\xA0\x80", "p", CXW_BAD_UTF8},
        {"urn:\x01", nullptr, CXW_NON_XML_CHARACTER},
        {"urn:\xEF\xBF\xBE", nullptr, CXW_NON_XML_CHARACTER},
        {"urn:ok", "1p", CXW_BAD_NAME},
        {"urn:ok", "p:q", CXW_BAD_NAME},
        {"urn:ok", "p\xC3", CXW_BAD_UTF8},
        {"urn:ok", "\xC3p", CXW_BAD_NAME},
        // Not URI references.
        {"urn:a b", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a<b", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a\"b", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a\tb", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/{y}", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/a\\b", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/a^b|c`", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a%2", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a%g0", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a#b#c", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"1urn:a", nullptr, CXW_BAD_NAMESPACE_NAME},
        {":a", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::1", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::g]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[1::2::3]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[1:1.2.3.4]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::1.2.3.04]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://host:8o/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://a[b]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/a[b]", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/\xC2\x80", nullptr, CXW_BAD_NAMESPACE_NAME},     // a C1 control
        {"http://x/\xEF\xB7\x90", nullptr, CXW_BAD_NAMESPACE_NAME}, // U+FDD0
        {"http://x/\xEE\x80\x80", nullptr, CXW_BAD_NAMESPACE_NAME}, // private use outside a query
        {"http://x/\xF3\xA0\x80\x81", nullptr, CXW_BAD_NAMESPACE_NAME}, // U+E0001, a tag character
        {"http://x/\xF0\x9F\xBF\xBE", nullptr, CXW_BAD_NAMESPACE_NAME}, // U+1FFFE
        // Each refusal of the scheme, authority and address checks.
        {"a_b:c", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"urn:a%", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://x/a\x7F", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://u s@h/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://h:12x/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[:1::]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[1::2:]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[12345::]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[1:2:3:4:5:6:7]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::1:2:3:4:5:6:7:8]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::1.2.3]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[::256.1.1.1]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[v.x]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[v1x]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[v1.]/", nullptr, CXW_BAD_NAMESPACE_NAME},
        {"http://[v1.a/b]/", nullptr, CXW_BAD_NAMESPACE_NAME},
    };
    for (const Case &k : cases)
        EXPECT_EQ(failedNs(k.uri ? u(k.uri) : nullptr, k.prefix ? u(k.prefix) : nullptr), k.want)
            << (k.uri ? k.uri : "(null)") << " " << (k.prefix ? k.prefix : "(null)");
    // The namespace of xmlns and the prefix xmlns are reserved.
    EXPECT_NE(failedNs(u("urn:ok"), u("xmlns")), CXW_SUCCESS);
    EXPECT_NE(failedNs(u("http://www.w3.org/2000/xmlns/"), nullptr), CXW_SUCCESS);
    // None of the failures above left "urn:ok" half-declared.
    cxwNamespace ok = ns("urn:ok", nullptr);
    EXPECT_EQ(rootNamespace(document(elem(ok, "e"))), "urn:ok");
}

// Namespace names are URI references: absolute or relative, with IRI
// characters beyond ASCII.
TEST_F(Declare, NamespaceNamesThatAreUriReferences) {
    for (const char *uri : {"urn:a:b",
                            "a:b/c:d#e",
                            "foo",
                            "../x/y",
                            "#frag",
                            "?q=1",
                            "//host/p",
                            "http://u:p@h.example:8080/p;q?k=v&w=1#f",
                            "http://x/%C3%A9%2f",
                            "mailto:a@b.example",
                            "file:///tmp/x",
                            "http://[::1]:80/",
                            "http://[1:2:3:4:5:6:1.2.3.4]/",
                            "http://[v1.a:b]/",
                            "tag:x,2000:y!$'()*+",
                            "http://\xE4\xBE\x8B\xE3\x81\x88.jp/\xC3\xBC",
                            "http://x/\xC2\xA0",
                            "http://x/?\xEE\x80\x80",
                            "http://x/\xF0\x9F\x98\x80",
                            "http://x/\xF3\xA1\x80\x80",
                            "a+b-c.d:x",
                            "http://[::]/",
                            "http://[1:2:3:4:5:6:7:8]/",
                            "http://[::ffff:1.2.3.4]/",
                            "http://[V1F.x~:+]/",
                            "http://h:/p",
                            "//%41@h/?a/b?c#d/e?f"}) {
        cxwStatus st = CXW_INTERNAL_ERROR;
        EXPECT_NE(cxwDeclareNamespace(w, u(uri), nullptr, &st), nullptr) << uri;
        EXPECT_EQ(st, CXW_SUCCESS) << uri;
    }
}

// An attribute may be declared in a namespace whose default prefix is empty:
// it is written through a prefixed binding of that namespace.
TEST_F(Declare, AttributeInDefaultNamespaceDeclared) {
    cxwNamespace d = ns("urn:d", "");
    cxwAttribute a = attr(d, "a");
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(attr(d, "a"), a);
}

// Every name that is not an NCName is refused, whatever the writer holds: its
// own records of namespace declarations are not attributes to declare.
TEST_F(Declare, AttributeNameCheckedBeforeLookup) {
    ns("urn:p", "p");
    for (const char *name : {"xmlns:xml", "xmlns:p", "xmlns:", "a:b", ""}) {
        cxwStatus st = CXW_SUCCESS;
        EXPECT_EQ(cxwDeclareAttribute(w, nullptr, u(name), &st), nullptr) << name;
        EXPECT_EQ(st, CXW_BAD_NAME) << name;
    }
    EXPECT_NE(attr(nullptr, "xmlns"), nullptr); // the default-namespace declaration
}

TEST_F(Declare, LongPrefixes) {
    for (size_t len : {1017u, 1018u, 5000u}) {
        std::string prefix(len, 'p'), uri = "urn:long" + std::to_string(len);
        cxwNamespace n = ns(uri.c_str(), prefix.c_str());
        std::string want =
            "<" + prefix + ":e xmlns:" + prefix + "=\"" + uri + "\"></" + prefix + ":e>";
        EXPECT_EQ(document(elem(n, "e")), want) << "prefix of " << len << " bytes";
        EXPECT_EQ(str(cxwGetNamespacePrefix(n)), prefix);
    }
}

// A namespace whose first declaration failed at the prefix step can still be
// declared, and is then written with a declared prefix.
TEST_F(Declare, NamespaceAfterFailedPrefixStep) {
    EXPECT_EQ(failedNs(u("urn:a"), u("xml")), CXW_DUPLICATE_PREFIX);
    cxwNamespace a = ns("urn:a", nullptr);
    EXPECT_EQ(rootNamespace(document(elem(a, "e"))), "urn:a") << sink.out;

    ns("urn:d1", "");
    EXPECT_EQ(failedNs(u("urn:d2"), u("")), CXW_DUPLICATE_PREFIX);
    cxwNamespace d2 = ns("urn:d2", nullptr);
    EXPECT_EQ(rootNamespace(document(elem(d2, "e"))), "urn:d2") << sink.out;

    EXPECT_EQ(failedNs(u("urn:c"), u("xml")), CXW_DUPLICATE_PREFIX);
    cxwNamespace c = ns("urn:c", "pc");
    EXPECT_EQ(document(elem(c, "e")), "<pc:e xmlns:pc=\"urn:c\"></pc:e>");
}

// Attributes come out in canonical order whatever the order of declaration and
// of addition: namespace declarations (default first, then by prefix), then
// attributes in no namespace by name, then by namespace name and local name.
// Prefixes and local names are chosen against the namespace-name order.
TEST_F(Declare, CanonicalAttributeOrder) {
    cxwNamespace d = ns("urn:d", ""), y = ns("urn:y", "pa"), x = ns("urn:x", "pz");
    cxwElement e = elem(d, "e");
    cxwAttribute b = attr(nullptr, "b"), a = attr(nullptr, "a");
    cxwAttribute ya = attr(y, "a1"), xz = attr(x, "z9"), xa = attr(x, "b");
    // Only "xmlns" and "xmlns:..." are namespace declarations; "xmlnsx" is a
    // plain attribute and sorts by name.
    cxwAttribute xmlnsx = attr(nullptr, "xmlnsx");
    std::string doc =
        document(e, {{xmlnsx, "6"}, {b, "1"}, {a, "2"}, {ya, "3"}, {xz, "4"}, {xa, "5"}});
    EXPECT_EQ(doc, "<e xmlns=\"urn:d\" xmlns:pa=\"urn:y\" xmlns:pz=\"urn:x\" a=\"2\" b=\"1\" "
                   "xmlnsx=\"6\" pz:b=\"5\" pz:z9=\"4\" pa:a1=\"3\"></e>");
    EXPECT_TRUE(cxwtest::isCanonical(doc));
}

// Namespaces whose names share their first bytes are told apart by rank once
// they have been compared often enough; one declared after the ranking sorts
// among them by its name, before and after the next ranking.
TEST_F(Declare, CanonicalOrderOfNamespacesDeclaredAfterRanking) {
    cxwNamespace b = ns("urn:order:b", "pb"), d = ns("urn:order:d", "pd");
    cxwElement e = elem(nullptr, "e");
    cxwAttribute bx = attr(b, "x"), dx = attr(d, "x");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(
            document(e, {{dx, "d"}, {bx, "b"}}),
            "<e xmlns:pb=\"urn:order:b\" xmlns:pd=\"urn:order:d\" pb:x=\"b\" pd:x=\"d\"></e>");
    cxwNamespace a = ns("urn:order:a", "pa"), c = ns("urn:order:c", "pc"),
                 f = ns("urn:order:f", "pf");
    cxwAttribute ax = attr(a, "x"), cx = attr(c, "x"), fx = attr(f, "x");
    const std::string expected =
        "<e xmlns:pa=\"urn:order:a\" xmlns:pb=\"urn:order:b\" xmlns:pc=\"urn:order:c\" "
        "xmlns:pd=\"urn:order:d\" xmlns:pf=\"urn:order:f\" pa:x=\"a\" pb:x=\"b\" pc:x=\"c\" "
        "pd:x=\"d\" pf:x=\"f\"></e>";
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(document(e, {{fx, "f"}, {dx, "d"}, {cx, "c"}, {bx, "b"}, {ax, "a"}}), expected)
            << "document " << i;
        ASSERT_EQ(document(e, {{ax, "a"}, {bx, "b"}, {cx, "c"}, {dx, "d"}, {fx, "f"}}), expected)
            << "document " << i;
        ASSERT_EQ(document(e, {{cx, "c"}, {fx, "f"}, {ax, "a"}, {dx, "d"}, {bx, "b"}}), expected)
            << "document " << i;
    }
    EXPECT_TRUE(cxwtest::isCanonical(expected));
}

// Past the attributes that are put in their place as they come, the list is
// sorted when the tag is written: a declaration the writer adds after them
// still goes first.
TEST_F(Declare, CanonicalOrderOfManyAttributesOutOfOrder) {
    cxwNamespace p = ns("urn:many", "p");
    cxwElement e = elem(nullptr, "e");
    std::vector<std::pair<cxwAttribute, const char *>> attrs;
    std::string expected = "<e xmlns:p=\"urn:many\"";
    for (int i = 0; i < 24; ++i) {
        std::string name = "a" + std::to_string(10 + i);
        expected += " " + name + "=\"v\"";
        attrs.insert(attrs.begin(), {attr(nullptr, name.c_str()), "v"});
    }
    attrs.push_back({attr(p, "x"), "w"});
    expected += " p:x=\"w\"></e>";
    EXPECT_EQ(document(e, attrs), expected);
}

// Names are written with the prefix of their namespace when they were
// declared, or with another binding: a prefix asked for, the default
// namespace (not for attributes), a generated prefix, the namespace's new
// default prefix.  Start and end tag agree on both kinds of output.
TEST_F(Declare, NamesWrittenWithAnotherBindingThanWhenDeclared) {
    cxwNamespace a = ns("urn:a", "p"), b = ns("urn:b", "s");
    cxwElement e = elem(a, "e"), leaf = elem(a, "leaf");
    cxwAttribute x = attr(a, "x"), y = attr(nullptr, "y");
    // Each case: the calls after cxwStartElement(e), then x and y, then a
    // child leaf holding text (written with the binding asked for last: the
    // writer asks for the one it declares for x).
    struct Case {
        const char *name;
        std::function<void()> onTag;
        const char *doc;
    };
    const std::vector<Case> cases = {
        {"as declared", [] {}, "<p:e xmlns:p=\"urn:a\" y=\"2\" p:x=\"1\"><p:leaf>t</p:leaf></p:e>"},
        {"asked prefix", [&] { EXPECT_EQ(cxwAddNamespace(a, u("r")), CXW_SUCCESS); },
         "<r:e xmlns:r=\"urn:a\" y=\"2\" r:x=\"1\"><r:leaf>t</r:leaf></r:e>"},
        {"default namespace", [&] { EXPECT_EQ(cxwAddNamespace(a, u("")), CXW_SUCCESS); },
         "<e xmlns=\"urn:a\" xmlns:p=\"urn:a\" y=\"2\" p:x=\"1\"><p:leaf>t</p:leaf></e>"},
        {"prefix taken on the tag", [&] { EXPECT_EQ(cxwAddNamespace(b, u("p")), CXW_SUCCESS); },
         "<g1:e xmlns:g1=\"urn:a\" xmlns:p=\"urn:b\" y=\"2\" "
         "g1:x=\"1\"><g1:leaf>t</g1:leaf></g1:e>"},
    };
    for (bool toFile : {false, true}) {
        for (const Case &c : cases) {
            char *buf = nullptr;
            size_t len = 0;
            FILE *f = toFile ? open_memstream(&buf, &len) : nullptr;
            sink.reset();
            ASSERT_EQ(toFile ? cxwStartDocFile(w, f) : sink.start(w), CXW_SUCCESS);
            ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
            c.onTag();
            ASSERT_EQ(cxwAddAttribute(x, u("1")), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(y, u("2")), CXW_SUCCESS);
            ASSERT_EQ(cxwStartElement(leaf), CXW_SUCCESS);
            ASSERT_EQ(cxwAddText(w, u("t")), CXW_SUCCESS);
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
            std::string out = sink.out;
            if (toFile) {
                fclose(f);
                out.assign(buf, len);
                free(buf);
            }
            // A generated prefix is used up: the second pass gets the next.
            std::string doc = c.doc;
            for (size_t i; toFile && (i = doc.find("g1")) != std::string::npos;)
                doc[i + 1] = '2';
            EXPECT_EQ(out, doc) << c.name << (toFile ? " (stream)" : " (sender)");
        }
    }
    // A new default prefix, given after the names were declared.
    EXPECT_EQ(ns("urn:a", "n"), a);
    EXPECT_EQ(document(e, {{x, "3"}}), "<n:e xmlns:n=\"urn:a\" n:x=\"3\"></n:e>");
}

} // namespace
