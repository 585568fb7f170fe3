// Indentation of element-only elements: the exact layout on every channel,
// the refusal of text that is not white space, comments and PIs, the setting
// calls, and a property over random documents: the indented document means
// exactly its calls plus the indentation inside marked elements, is
// canonical, and a writer without a unit writes the bytes of a writer that
// never heard of indentation.
#include <gtest/gtest.h>

#include <random>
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
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

cxwElement element(cxwWriter w, const char *type, bool elementOnly) {
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u(type), &st);
    EXPECT_EQ(cxwSetElementOnly(e, elementOnly), CXW_SUCCESS);
    return e;
}

// A condition document: ZEDA and condition hold elements only, paramVector
// holds text, and a comment and a PI stand among the children.
void condition(cxwWriter w) {
    cxwElement zeda = element(w, "ZEDA", true);
    cxwElement cond = element(w, "condition", true);
    cxwElement pv = element(w, "paramVector", false);
    cxwStatus st;
    cxwAttribute name = cxwDeclareAttribute(w, nullptr, u("name"), &st);
    cxwStartElement(zeda);
    cxwComment(w, u("alignment"));
    cxwStartElement(cond);
    cxwAddAttribute(name, u("a"));
    cxwStartElement(pv);
    cxwAddAttribute(name, u("dPosXYZ"));
    cxwAddText(w, u("0 0 0"));
    cxwEndElement(w);
    cxwStartElement(pv);
    cxwEndElement(w);
    cxwPI(w, u("check"), u("x"));
    cxwEndElement(w);
    cxwStartElement(cond); // empty: no line before its end tag
    cxwEndElement(w);
    cxwEndElement(w);
}

const char *const kIndented = "<ZEDA>\n"
                              "  <!--alignment-->\n"
                              "  <condition name=\"a\">\n"
                              "    <paramVector name=\"dPosXYZ\">0 0 0</paramVector>\n"
                              "    <paramVector></paramVector>\n"
                              "    <?check x?>\n"
                              "  </condition>\n"
                              "  <condition></condition>\n"
                              "</ZEDA>";
const char *const kFlat = "<ZEDA><!--alignment--><condition name=\"a\"><paramVector "
                          "name=\"dPosXYZ\">0 0 0</paramVector><paramVector></paramVector>"
                          "<?check x?></condition><condition></condition></ZEDA>";

TEST(Indent, ConditionDocumentOnEveryChannel) {
    for (Channel c : cxwtest::kAllChannels) {
        SCOPED_TRACE(cxwtest::channelName(c));
        auto indented = cxwtest::writeThrough(
            c, condition, [](cxwWriter w) { ASSERT_EQ(cxwSetIndent(w, u("  ")), CXW_SUCCESS); });
        ASSERT_EQ(indented.end, CXW_SUCCESS);
        EXPECT_EQ(indented.out, kIndented);
        EXPECT_TRUE(cxwtest::isCanonical(indented.out));
        // Marks without a unit, and a unit turned off again: the flat bytes.
        EXPECT_EQ(cxwtest::writeThrough(c, condition).out, kFlat);
        EXPECT_EQ(cxwtest::writeThrough(c, condition,
                                        [](cxwWriter w) {
                                            cxwSetIndent(w, u("\t"));
                                            cxwSetIndent(w, nullptr);
                                        })
                      .out,
                  kFlat);
        // A tab as the unit.
        std::string tabs = kIndented;
        for (size_t i = 0; (i = tabs.find("  ", i)) != std::string::npos;)
            tabs.replace(i, 2, "\t");
        EXPECT_EQ(
            cxwtest::writeThrough(c, condition, [](cxwWriter w) { cxwSetIndent(w, u("\t")); }).out,
            tabs);
    }
}

// The indentation of a child goes out with its start tag in one write, so a
// start tag that failed is written again whole, indentation included.
TEST(Indent, ChildStartTagIsOneWriteWithItsIndentation) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_EQ(cxwSetIndent(w, u("  ")), CXW_SUCCESS);
    cxwElement list = element(w, "list", true);
    cxwElement item = element(w, "item", false);
    cxwStatus st;
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    CaptureSink sink;
    ASSERT_EQ(sink.start(w), CXW_SUCCESS);
    cxwStartElement(list);
    cxwStartElement(item);
    cxwAddAttribute(a, u("1"));
    sink.failWrite(sink.writes); // the item's tag, after the list's
    EXPECT_EQ(cxwAddText(w, u("x")), CXW_IO_ERROR);
    EXPECT_EQ(cxwAddText(w, u("x")), CXW_SUCCESS);
    cxwEndElement(w);
    cxwEndElement(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<list>\n  <item a=\"1\">x</item>\n</list>");
    ASSERT_GE(sink.chunks.size(), 2u);
    EXPECT_EQ(sink.chunks[1], "\n  <item a=\"1\">");
    cxwDispose(w);
}

// Text in an element-only element: white space is written as given, besides
// the indentation; anything else is refused with a status of its own, after
// the pending start tag was written and before any of the text.
TEST(Indent, TextThatIsNotWhiteSpaceIsRefused) {
    using TextCall = cxwStatus (*)(cxwWriter, const std::string &);
    struct Form {
        const char *name;
        TextCall call;
    };
    const Form forms[] = {
        {"cxwAddText", [](cxwWriter w, const std::string &t) { return cxwAddText(w, u(t)); }},
        {"cxwAddBoundedText",
         [](cxwWriter w, const std::string &t) {
             return cxwAddBoundedText(w, u(t), u(t) + t.size());
         }},
        {"cxwAddCountedText",
         [](cxwWriter w, const std::string &t) {
             return cxwAddCountedText(w, u(t), int(t.size()));
         }},
        {"cxwAddCharacter",
         [](cxwWriter w, const std::string &t) {
             cxwStatus st = CXW_SUCCESS;
             for (unsigned char c : t)
                 if (st == CXW_SUCCESS) st = cxwAddCharacter(w, c);
             return st;
         }},
    };
    struct Row {
        std::string text;
        bool accepted;
        const char *written;
    };
    const Row rows[] = {
        {" \t\n", true, " \t\n"},
        {"", true, ""},
        {"x", false, ""},
        {"  x  ", false, ""},
        {"&", false, ""},
        {"\xC2\xA0", false, ""}, // no-break space is not white space in XML
        // Written as &#xD;, a reference, which is not white space in
        // element content.
        {"\r", false, ""},
        {"\n\r\n", false, ""},
    };
    for (const Form &f : forms) {
        for (const Row &r : rows) {
            // One character at a time, white space before the refused one
            // would be written.
            if (f.call == forms[3].call &&
                (r.text.empty() || r.text == "  x  " || r.text == "\n\r\n"))
                continue;
            SCOPED_TRACE(std::string(f.name) + " " + cxwtest::quoted(r.text));
            for (bool pending : {true, false}) {
                cxwtest::ChannelRun run = cxwtest::writeThrough(
                    Channel::Sender,
                    [&](cxwWriter w) {
                        cxwElement list = element(w, "list", true);
                        cxwElement item = element(w, "item", false);
                        cxwStartElement(list);
                        if (!pending) cxwStartElement(item), cxwEndElement(w);
                        cxwStatus st = f.call(w, r.text);
                        if (r.accepted) {
                            EXPECT_EQ(st, CXW_SUCCESS);
                        } else {
                            EXPECT_EQ(st, CXW_TEXT_IN_ELEMENT_CONTENT);
                            EXPECT_STREQ(cxwLastErrorMessage(w), "Text in element-only content");
                        }
                        // The element goes on: a child after the text.
                        cxwStartElement(item);
                        cxwAddText(w, u("mixed, not refused"));
                        cxwEndElement(w);
                        cxwEndElement(w);
                    },
                    [](cxwWriter w) { cxwSetIndent(w, u(" ")); });
                std::string first = pending ? "" : "\n <item></item>";
                EXPECT_EQ(run.out, "<list>" + first + r.written +
                                       "\n <item>mixed, not refused</item>\n</list>");
                EXPECT_TRUE(cxwtest::isCanonical(run.out));
            }
        }
    }
}

// Marked elements inside mixed content, unmarked ones inside marked ones:
// only the content of marked elements changes, and a marked element in
// mixed content is not indented itself.
TEST(Indent, OnlyMarkedContentChanges) {
    auto run = cxwtest::writeThrough(
        Channel::Sender,
        [](cxwWriter w) {
            cxwElement doc = element(w, "doc", true);
            cxwElement p = element(w, "p", false);
            cxwElement list = element(w, "list", true);
            cxwElement b = element(w, "b", false);
            cxwStartElement(doc);
            cxwStartElement(p);
            cxwAddText(w, u("a "));
            cxwStartElement(list);
            cxwStartElement(b);
            cxwAddText(w, u("one"));
            cxwStartElement(b);
            cxwEndElement(w);
            cxwEndElement(w);
            cxwComment(w, u("c"));
            cxwEndElement(w);
            cxwAddText(w, u(" z"));
            cxwEndElement(w);
            cxwEndElement(w);
        },
        [](cxwWriter w) { cxwSetIndent(w, u("  ")); });
    EXPECT_EQ(run.out, "<doc>\n  <p>a <list>\n      <b>one<b></b></b>\n      <!--c-->\n    </list> "
                       "z</p>\n</doc>");
    EXPECT_TRUE(cxwtest::isCanonical(run.out));
}

TEST(Indent, SettingCalls) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwElement r = element(w, "r", true);
    cxwElement c = element(w, "c", false);
    EXPECT_EQ(cxwSetElementOnly(nullptr, 1), CXW_BAD_NAME);
    EXPECT_EQ(cxwSetIndent(nullptr, u(" ")), CXW_SEQUENCE_ERROR);
    ASSERT_EQ(cxwSetIndent(w, u("  ")), CXW_SUCCESS);
    // Anything but spaces and tabs is refused, and the unit stays.
    for (const char *bad : {"x", " \n", "\r", " .", "\xC2\xA0"}) {
        EXPECT_EQ(cxwSetIndent(w, u(bad)), CXW_BAD_INDENT) << cxwtest::quoted(bad);
    }
    CaptureSink sink;
    ASSERT_EQ(sink.start(w), CXW_SUCCESS);
    EXPECT_EQ(cxwSetIndent(w, u("\t")), CXW_SEQUENCE_ERROR); // not during a document
    cxwStartElement(r);
    cxwStartElement(c); // writes r's start tag
    // A mark changed once an element's start tag is written: that element
    // keeps the mark it had.
    EXPECT_EQ(cxwSetElementOnly(r, 0), CXW_SUCCESS);
    cxwEndElement(w);
    cxwStartElement(r); // unmarked now
    cxwStartElement(c);
    cxwEndElement(w);
    cxwEndElement(w);
    cxwEndElement(w);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(sink.out, "<r>\n  <c></c>\n  <r><c></c></r>\n</r>");
    cxwDispose(w);
}

// ---- Property: random documents ---------------------------------------------

struct Node {
    enum Kind { Element, Text, Comment, PI } kind;
    int type = 0;
    std::string text;
    std::vector<Node> kids;
};

const int kTypes = 6;
bool marked(int type) {
    return type < 3;
}
const char *const kWhite[] = {" ", "\n", "\t ", " \n\t"};
const char *const kTexts[] = {"a", "x & y", "<z>", " b ", "\n"};

Node randomElement(std::mt19937 &rng, int depth) {
    Node e{Node::Element, int(rng() % kTypes), "", {}};
    int kids = depth > 5 ? 0 : int(rng() % 5);
    for (int i = 0; i < kids; ++i) {
        switch (rng() % 6) {
        case 0:
            e.kids.push_back(
                {Node::Text, 0, marked(e.type) ? kWhite[rng() % 4] : kTexts[rng() % 5], {}});
            break;
        case 1:
            e.kids.push_back({Node::Comment, 0, "c" + std::to_string(i), {}});
            break;
        case 2:
            e.kids.push_back({Node::PI, 0, i % 2 ? "" : "d", {}});
            break;
        default:
            e.kids.push_back(randomElement(rng, depth + 1));
        }
    }
    return e;
}

struct Handles {
    cxwElement el[kTypes];
    cxwAttribute at;
};

Handles declare(cxwWriter w, bool mark) {
    Handles h;
    cxwStatus st;
    cxwNamespace n = cxwDeclareNamespace(w, u("urn:indent"), u("i"), &st);
    for (int t = 0; t < kTypes; ++t) {
        std::string type = "e" + std::to_string(t);
        h.el[t] = cxwDeclareElement(w, t == 4 ? n : nullptr, u(type), &st);
        if (mark) cxwSetElementOnly(h.el[t], marked(t));
    }
    h.at = cxwDeclareAttribute(w, n, u("at"), &st);
    return h;
}

void emit(cxwWriter w, const Handles &h, const Node &e) {
    EXPECT_EQ(cxwStartElement(h.el[e.type]), CXW_SUCCESS);
    if (e.type % 2) cxwAddAttribute(h.at, u("v"));
    for (const Node &k : e.kids) {
        switch (k.kind) {
        case Node::Element:
            emit(w, h, k);
            break;
        case Node::Text:
            EXPECT_EQ(cxwAddText(w, u(k.text)), CXW_SUCCESS);
            break;
        case Node::Comment:
            EXPECT_EQ(cxwComment(w, u(k.text)), CXW_SUCCESS);
            break;
        case Node::PI:
            EXPECT_EQ(cxwPI(w, u("p"), u(k.text)), CXW_SUCCESS);
            break;
        }
    }
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
}

// The meaning of the indented document: the calls, plus a line feed and
// depth units before every child of a marked element that is not text, and
// before the end tag of a marked element with such a child.
void expect(cxwtest::ModelBuilder &m, const Node &e, int depth, const std::string &unit) {
    m.startElement(e.type == 4 ? cxwtest::NsName("urn:indent") : cxwtest::NsName(),
                   "e" + std::to_string(e.type));
    if (e.type % 2) m.attribute(std::string("urn:indent"), "at", "v");
    std::string pad = "\n";
    for (int i = 0; i <= depth; ++i)
        pad += unit;
    bool hadChild = false;
    for (const Node &k : e.kids) {
        if (marked(e.type) && k.kind != Node::Text) {
            m.text(pad);
            hadChild = true;
        }
        switch (k.kind) {
        case Node::Element:
            expect(m, k, depth + 1, unit);
            break;
        case Node::Text:
            m.text(k.text);
            break;
        case Node::Comment:
            m.comment(k.text);
            break;
        case Node::PI:
            m.pi("p", k.text);
            break;
        }
    }
    if (hadChild) m.text(pad.substr(0, pad.size() - unit.size()));
    m.endElement();
}

TEST(Indent, RandomDocuments) {
    std::mt19937 rng(1313);
    const char *const units[] = {"  ", "\t", " \t", "    "};
    for (int i = 0; i < 2000; ++i) {
        Node root = randomElement(rng, 0);
        std::string unit = units[i % 4];
        auto plain = cxwtest::writeThrough(Channel::Sender,
                                           [&](cxwWriter w) { emit(w, declare(w, false), root); });
        // Marks without a unit, and a unit without marks: not one byte changes.
        auto marksOnly = cxwtest::writeThrough(
            Channel::Sender, [&](cxwWriter w) { emit(w, declare(w, true), root); });
        auto unitOnly = cxwtest::writeThrough(
            Channel::Sender, [&](cxwWriter w) { emit(w, declare(w, false), root); },
            [&](cxwWriter w) { cxwSetIndent(w, u(unit)); });
        auto indented = cxwtest::writeThrough(
            Channel::Sender, [&](cxwWriter w) { emit(w, declare(w, true), root); },
            [&](cxwWriter w) { cxwSetIndent(w, u(unit)); });
        ASSERT_EQ(indented.end, CXW_SUCCESS);
        ASSERT_EQ(marksOnly.out, plain.out) << "document " << i;
        ASSERT_EQ(unitOnly.out, plain.out) << "document " << i;
        cxwtest::ModelBuilder m;
        expect(m, root, 0, unit);
        ASSERT_TRUE(cxwtest::checkDocument(indented.out, m.doc())) << "document " << i;
    }
}

} // namespace
