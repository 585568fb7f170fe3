// Writer::writeElement (cxw.hpp) against the element guard with the same
// attributes and text: the same bytes for every kind of value and text, the
// Error of the first call of the sequence that fails, and a refused element
// written not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxw/cxw.hpp"

namespace {

// Each test drives a document that already has its root open, so the elements under test are
// written as children of root. Members initialise in declaration order, so the writer must come
// before the handles it declares. The finished bytes land in the string handed to startDocument,
// and end() closes root and the document before returning them, so it is called once, last. One
// test compares the outputs of two such documents; the other gives each case a fresh one.
struct Doc {
    cxw::Writer w;
    std::string out;
    cxw::Element root = w.declareElement("root"), leaf = w.declareElement("leaf");
    cxw::Namespace ns = w.declareNamespace("urn:x-test:n", "n");
    // Both a and na have the local name a, but na is in a namespace, so one element can carry the
    // two without a duplicate.
    cxw::Attribute a = w.declareAttribute("a"), b = w.declareAttribute("b"),
                   na = w.declareAttribute(ns, "a");
    Doc() {
        w.startDocument(out);
        w.startElement(root);
    }
    std::string end() {
        w.endElement();
        w.endDocument();
        return out;
    }
};

TEST(WriteElementCpp, WritesWhatTheGuardWrites) {
    // Holds characters that need escaping, and is used both as an attribute value and as text.
    const std::string owned = "o&<\"wned";
    // A raw tab in an attribute value would be normalised to a space by an XML parser, so this
    // value depends on escaping too.
    const char *cstr = "c\tstr";
    // Each form once with writeElement, once with the guard.
    auto whole = [&](Doc &d) {
        d.w.writeElement(d.leaf);
        // The view's length is 1, so the value is just v and the NUL lies outside it.
        d.w.writeElement(d.leaf, {{d.b, "2"}, {d.na, std::string_view("v\0w", 1)}, {d.a, 1.5}});
        d.w.writeElement(d.leaf, {{d.a, owned}, {d.b, cstr}}, "t < u");
        d.w.writeElement(d.leaf, {{d.a, true}}, std::string_view("x]]>y"));
        d.w.writeElement(d.leaf, {{d.a, -7}}, owned);
        d.w.writeElement(d.leaf, {}, 1e21);
        d.w.writeElementList(d.leaf, {{d.a, 0.0}}, {0.0, -0.0, 0.1});
        d.w.writeElementList(d.leaf, {}, std::vector<int>{1, 2, 3});
        d.w.writeElement(d.leaf, {}, "");
    };
    // Must keep the order of the calls above, since the two documents are compared as a whole.
    auto guards = [&](Doc &d) {
        d.w.element(d.leaf, [] {});
        d.w.element(d.leaf, [&] {
            d.w.addAttribute(d.b, "2");
            d.w.addAttribute(d.na, "v");
            d.w.addAttribute(d.a, 1.5);
        });
        d.w.element(d.leaf, [&] {
            d.w.addAttribute(d.a, owned);
            d.w.addAttribute(d.b, cstr);
            d.w.addText("t < u");
        });
        d.w.element(d.leaf, [&] {
            d.w.addAttribute(d.a, true);
            d.w.addText("x]]>y");
        });
        d.w.element(d.leaf, [&] {
            d.w.addAttribute(d.a, -7);
            d.w.addText(owned);
        });
        d.w.element(d.leaf, [&] { d.w.addText(1e21); });
        d.w.element(d.leaf, [&] {
            d.w.addAttribute(d.a, 0.0);
            d.w.addTextList({0.0, -0.0, 0.1});
        });
        d.w.element(d.leaf, [&] { d.w.addTextList(std::vector<int>{1, 2, 3}); });
        d.w.element(d.leaf, [] {});
    };
    Doc x, y;
    whole(x);
    guards(y);
    EXPECT_EQ(x.end(), y.end());
}

TEST(WriteElementCpp, ARefusedElementIsNotWritten) {
    struct Case {
        const char *what;
        cxwStatus status;
        void (*call)(Doc &);
    };
    const Case cases[] = {
        {"a NUL in a value", CXW_BAD_UTF8,
         [](Doc &d) {
             // The explicit length 3 keeps the NUL inside the value; a plain C string would end at
             // x.
             d.w.writeElement(d.leaf, {{d.a, std::string_view("x\0y", 3)}});
         }},
        {"a bad value after a good one", CXW_NON_XML_CHARACTER,
         [](Doc &d) {
             d.w.writeElement(d.leaf, {{d.a, "ok"}, {d.b, "\x01"}});
         }},
        {"an attribute twice", CXW_DUPLICATE_ATTRIBUTE,
         [](Doc &d) {
             d.w.writeElement(d.leaf, {{d.a, "1"}, {d.a, "2"}});
         }},
        {"a null value", CXW_MISSING_VALUE,
         [](Doc &d) {
             d.w.writeElement(d.leaf, {{d.a, static_cast<const char *>(nullptr)}});
         }},
        {"null text", CXW_BAD_UTF8,
         [](Doc &d) { d.w.writeElement(d.leaf, {}, static_cast<const char *>(nullptr)); }},
        {"bad text", CXW_BAD_UTF8,
         [](Doc &d) {
             // 0xC3 opens a two-byte UTF-8 sequence, cut here after one byte. The attribute is
             // good, yet must not appear either.
             d.w.writeElement(d.leaf, {{d.a, "1"}}, std::string_view("\xC3", 1));
         }},
        {"no element", CXW_BAD_NAME, [](Doc &d) { d.w.writeElement(cxw::Element(), {}); }},
    };
    for (const Case &c : cases) {
        Doc d;
        try {
            c.call(d);
            // Reached only when nothing was thrown; it is not fatal, so the checks below still
            // run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const cxw::Error &e) {
            EXPECT_EQ(e.status(), c.status) << c.what;
        }
        // The writer must still be usable after the refusal, and any trace of the refused element
        // would show up beside this one.
        d.w.writeElement(d.leaf, {{d.a, "after"}});
        EXPECT_EQ(d.end(), "<root><leaf a=\"after\"></leaf></root>") << c.what;
    }
}

} // namespace
