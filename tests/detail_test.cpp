// The detail of a failure (cxwLastErrorDetail): a table of refused calls
// with their status and exact detail, and a property over random call
// sequences, with failing writes and allocations, that every failure leaves
// a short, printable, well-formed detail naming the call that failed.
#include <gtest/gtest.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "cxw/cxw.hpp"
#include "support/alloc.h"
#include "support/allocSink.h"
#include "support/sink.h"

namespace {

using namespace std::string_literals;

// Recasts the pointer without copying or checking a byte, so malformed UTF-8 reaches the library
// as written and NULL stays NULL.
constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
// The pointer borrows the string's storage. A temporary passed here lives to the end of the full
// expression, long enough for a call made in that expression, but the result must not be kept
// beyond it. A NUL inside the string ends the value early for a callee that reads up to a NUL.
constUtf8 u(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

// A writer on a capturing sender with a few names declared, in the state a
// case's steps leave it.
struct Fixture {
    // Members are initialized in the order they are declared, and the handles below are made from
    // w, report into st and, for two attributes, use ns or dflt. Moving one above what it uses
    // would read an uninitialized member.
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwtest::CaptureSink sink;
    // Every declaration below overwrites this, and nothing here checks it. The declaring cases
    // pass it again and return it as their result.
    cxwStatus st = CXW_SUCCESS;
    cxwNamespace ns = cxwDeclareNamespace(w, u("urn:n"), u("n"), &st);
    // The empty prefix makes this a default namespace. An unprefixed attribute is in no namespace,
    // so dfltAttr below cannot be written through this binding alone, which the default namespace
    // cases depend on.
    cxwNamespace dflt = cxwDeclareNamespace(w, u("urn:d"), u(""), &st);
    cxwElement r = cxwDeclareElement(w, nullptr, u("r"), &st);
    cxwElement item = cxwDeclareElement(w, nullptr, u("item"), &st);
    cxwAttribute id = cxwDeclareAttribute(w, nullptr, u("id"), &st);
    // Has the same local name as dfltAttr but a namespace with a usable prefix, so the two differ
    // only in how their namespace can be bound.
    cxwAttribute nsAttr = cxwDeclareAttribute(w, ns, u("a"), &st);
    cxwAttribute dfltAttr = cxwDeclareAttribute(w, dflt, u("a"), &st);
    Fixture() = default;
    // The destructor disposes of w, so a copy would dispose of the same writer twice.
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
    // The destructor body runs before the members are destroyed, so the sink still exists while
    // the writer is disposed of.
    ~Fixture() { cxwDispose(w); }
    // A document started, the root element open.
    void inRoot() {
        // ASSERT_EQ can only be used in a function returning void, and on failure it leaves inRoot
        // alone: the calling case goes on and then fails on its own status.
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        // The start tag is held back until a later call needs it out. Cases use this: an attribute
        // can still be added, and a refused write of the tag shows up in the next call under that
        // call's name.
        ASSERT_EQ(cxwStartElement(r), CXW_SUCCESS);
    }
};

struct Case {
    const char *name;
    // A step before the last may fail unnoticed unless it is checked inside the function, since
    // only the returned status and the detail left at the end are compared.
    std::function<cxwStatus(Fixture &)> run; // the last call is the one refused
    cxwStatus status;
    // A std::string, so that comparing it with the C string from the library compares characters
    // and not addresses.
    std::string detail;
};

TEST(Detail, EachRefusalNamesTheCallAndWhatWasWrong) {
    // Longer than a whole detail may be (the tests below hold details to 255 bytes), so quoting it
    // must cut it. One row captures it by reference, so it has to outlive the table.
    const std::string longValue(300, 'v');
    const std::vector<Case> cases = {
        // Names.
        {"element type not an NCName",
         [](Fixture &f) { return cxwDeclareElement(f.w, nullptr, u("1item"), &f.st), f.st; },
         CXW_BAD_NAME,
         R"(cxwDeclareElement: element type "1item" is not an NCName: it begins with "1")"},
        {"a colon in an NCName",
         [](Fixture &f) { return cxwDeclareAttribute(f.w, nullptr, u("p:q"), &f.st), f.st; },
         CXW_BAD_NAME,
         R"(cxwDeclareAttribute: attribute name "p:q" is not an NCName: it holds ":")"},
        {"no name",
         [](Fixture &f) { return cxwDeclareElement(f.w, nullptr, nullptr, &f.st), f.st; },
         CXW_BAD_NAME, "cxwDeclareElement: no element type (NULL)"},
        {"the caller's bytes escaped",
         [](Fixture &f) {
             // The bytes a, ", b, \, c and the line feed take offsets 0 to 5, and U+202E takes 6
             // to 8, so the stray 0xFF is at 9. U+202E is well formed but reverses the direction
             // of displayed text, and is expected as an escape too.
             return cxwDeclareElement(f.w, nullptr, u("a\"b\\c\n\xE2\x80\xAE\xFF"), &f.st), f.st;
         },
         CXW_BAD_NAME,
         R"(cxwDeclareElement: element type: malformed UTF-8 at byte offset 9: "a\"b\\c\n\u{202E}\xFF")"},
        {"not a URI reference",
         [](Fixture &f) { return cxwDeclareNamespace(f.w, u("a b"), nullptr, &f.st), f.st; },
         CXW_BAD_NAMESPACE_NAME,
         R"(cxwDeclareNamespace: namespace name "a b" is not a URI reference)"},
        {"a prefix taken",
         [](Fixture &f) { return cxwDeclareNamespace(f.w, u("urn:m"), u("n"), &f.st), f.st; },
         CXW_DUPLICATE_PREFIX, R"(cxwDeclareNamespace: prefix "n" is used by another namespace)"},
        {"a literal call names itself",
         [](Fixture &f) {
             f.inRoot();
             return cxwStartElementLiteral(f.w, nullptr, u("1x"));
         },
         CXW_BAD_NAME,
         R"(cxwStartElementLiteral: element type "1x" is not an NCName: it begins with "1")"},
        // Sequence.
        {"attribute after content",
         [](Fixture &f) {
             f.inRoot();
             // Text forces the pending start tag out, after which no attribute can join it.
             cxwAddText(f.w, u("t"));
             return cxwAddAttribute(f.id, u("1"));
         },
         CXW_SEQUENCE_ERROR,
         R"(cxwAddAttribute: attribute "id" after content (the start tag of "r" is written))"},
        {"end of a document with its root open",
         [](Fixture &f) {
             f.inRoot();
             return cxwEndDocument(f.w);
         },
         CXW_SEQUENCE_ERROR, R"(cxwEndDocument: element "r" is still open)"},
        {"end of a document with two elements open",
         [](Fixture &f) {
             f.inRoot();
             // With a second element open the detail names the innermost one and adds the count,
             // which the row above, with one open, does not have.
             cxwStartElement(f.item);
             return cxwEndDocument(f.w);
         },
         CXW_SEQUENCE_ERROR,
         R"(cxwEndDocument: element "item" is still open (2 elements are open))"},
        {"text before a document", [](Fixture &f) { return cxwAddText(f.w, u("t")); },
         CXW_SEQUENCE_ERROR, "cxwAddText: text with no document started"},
        {"a second document",
         [](Fixture &f) {
             f.inRoot();
             return cxwStartDocFile(f.w, stdout);
         },
         CXW_SEQUENCE_ERROR,
         "cxwStartDocFile: a document is in progress (end or abandon it first)"},
        {"a namespace after an attribute",
         [](Fixture &f) {
             f.inRoot();
             cxwAddAttribute(f.id, u("1"));
             return cxwAddNamespace(f.ns, nullptr);
         },
         CXW_SEQUENCE_ERROR, R"(cxwAddNamespace: namespace "urn:n" after an attribute of "r")"},
        {"an end tag after the root",
         [](Fixture &f) {
             f.inRoot();
             // This closes the root, so the next call finds nothing open. The detail tells that
             // state from one where no root was ever started.
             cxwEndElement(f.w);
             return cxwEndElement(f.w);
         },
         CXW_SEQUENCE_ERROR, "cxwEndElement: no element is open (after the root element ended)"},
        {"the XML declaration late",
         [](Fixture &f) {
             f.inRoot();
             return cxwXmlDeclaration(f.w, 0);
         },
         CXW_SEQUENCE_ERROR, "cxwXmlDeclaration: too late: the root element has started"},
        {"a document type after a comment",
         [](Fixture &f) {
             // EXPECT_EQ and not ASSERT_EQ, because the lambda returns a status and ASSERT_EQ
             // would need it to return void.
             EXPECT_EQ(f.sink.start(f.w), CXW_SUCCESS);
             cxwComment(f.w, u("c"));
             return cxwDocumentType(f.w, u("r"), nullptr, u("r.dtd"));
         },
         CXW_SEQUENCE_ERROR,
         "cxwDocumentType: too late: something other than the prolog is written already"},
        {"text after the root",
         [](Fixture &f) {
             f.inRoot();
             cxwEndElement(f.w);
             return cxwAddText(f.w, u("t"));
         },
         CXW_SEQUENCE_ERROR, "cxwAddText: text after the root element ended"},
        {"no document to take", [](Fixture &f) { return cxwTakeDocument(f.w, nullptr, nullptr); },
         CXW_SEQUENCE_ERROR,
         "cxwTakeDocument: no ended memory document is waiting (none was written, or it was "
         "taken)"},
        // Values and text.
        {"a control character in text",
         [](Fixture &f) {
             f.inRoot();
             // The literal is split because a \x escape takes in every hex digit after it:
             // unsplit, the c and d would become part of the escape.
             return cxwAddText(f.w, u("ab\x01"
                                      "cd"));
         },
         CXW_NON_XML_CHARACTER,
         R"(cxwAddText: text: U+0001, not an XML character, at byte offset 2: "ab\x01cd")"},
        {"a character cut by the end",
         [](Fixture &f) {
             f.inRoot();
             const char *t = "ab\xC3\xA9";
             // The end falls between the two bytes of the last character: offsets 0 to 2 are a, b
             // and 0xC3, and the 0xA9 that completes it lies outside. Both pointers must come from
             // the same array.
             return cxwAddBoundedText(f.w, u(t), u(t) + 3);
         },
         CXW_BAD_UTF8,
         R"(cxwAddBoundedText: text: a character cut short by the end at byte offset 2: "ab\xC3")"},
        {"a negative count",
         [](Fixture &f) {
             f.inRoot();
             return cxwAddCountedText(f.w, u("x"), -1);
         },
         CXW_BAD_UTF8, "cxwAddCountedText: a negative byte count"},
        {"no code point",
         [](Fixture &f) {
             f.inRoot();
             // A negative number cannot be written in U+ form, so the detail gives it in decimal,
             // unlike the noncharacter in the next row.
             return cxwAddCharacter(f.w, -5);
         },
         CXW_NON_XML_CHARACTER, "cxwAddCharacter: -5 is no code point"},
        {"a noncharacter",
         [](Fixture &f) {
             f.inRoot();
             // A valid code point, but XML's character range stops at U+FFFD and resumes at
             // U+10000.
             return cxwAddCharacter(f.w, 0xFFFE);
         },
         CXW_NON_XML_CHARACTER, "cxwAddCharacter: U+FFFE is not an XML character"},
        {"a long value cut around its bad character",
         [&](Fixture &f) {
             f.inRoot();
             // The bad byte follows 300 v's, hence offset 300 in a value of 601 bytes. The detail
             // quotes only a stretch around it, with dots on both sides to show that both ends
             // were cut.
             return cxwAddAttribute(f.id, u(longValue + "\x02" + longValue));
         },
         CXW_NON_XML_CHARACTER,
         R"(cxwAddAttribute: value of attribute "id": U+0002, not an XML character, at byte offset 300: ..."vvvvvvvvvvvvvvvvvvvvvvvv\x02vvvvvvvvvvvvvvvvvvvvvvv"...)"},
        {"a value given twice",
         [](Fixture &f) {
             f.inRoot();
             cxwAddAttribute(f.id, u("1"));
             // The status is a failure although, as the detail says, the second value takes the
             // place of the first.
             return cxwAddAttribute(f.id, u("2"));
         },
         CXW_DUPLICATE_ATTRIBUTE,
         R"(cxwAddAttribute: attribute "id" given again on the tag of "r" (the new value replaces the first))"},
        {"no value",
         [](Fixture &f) {
             f.inRoot();
             return cxwAddBoundedAttribute(f.id, nullptr, nullptr);
         },
         CXW_MISSING_VALUE, R"(cxwAddBoundedAttribute: no value (NULL) for attribute "id")"},
        {"the empty prefix for an attribute",
         [](Fixture &f) {
             f.inRoot();
             // nsAttr has a usable prefix of its own, so the refusal comes from the empty prefix
             // asked for in this call.
             return cxwAddPrefixedAttribute(f.nsAttr, u(""), u("1"));
         },
         CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE,
         R"(cxwAddPrefixedAttribute: the empty prefix for attribute "a": an attribute cannot be in the default namespace)"},
        {"an attribute in the default namespace",
         [](Fixture &f) {
             f.inRoot();
             return cxwAddAttribute(f.dfltAttr, u("1"));
         },
         CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE,
         R"(cxwAddAttribute: namespace "urn:d" has the empty default prefix and no prefixed binding in effect: an attribute cannot be in the default namespace)"},
        {"the prefix xml for another namespace",
         [](Fixture &f) {
             f.inRoot();
             return cxwAddNamespace(f.ns, u("xml"));
         },
         CXW_DUPLICATE_PREFIX,
         R"(cxwAddNamespace: the prefix "xml" is the xml namespace's, not "urn:n"'s)"},
        {"a comment with --",
         [](Fixture &f) {
             f.inRoot();
             return cxwComment(f.w, u("a--b"));
         },
         CXW_MALFORMED_COMMENT, R"(cxwComment: text "a--b" holds "--")"},
        {"a reserved PI target",
         [](Fixture &f) {
             f.inRoot();
             // XML reserves the target in any mix of upper and lower case.
             return cxwPI(f.w, u("XmL"), u(""));
         },
         CXW_XML_PI_TARGET, R"(cxwPI: target "XmL" is reserved)"},
        {"a bad public identifier",
         [](Fixture &f) {
             EXPECT_EQ(f.sink.start(f.w), CXW_SUCCESS);
             return cxwDocumentType(f.w, u("r"), u("a{b"), u("r.dtd"));
         },
         CXW_BAD_EXTERNAL_ID,
         R"(cxwDocumentType: public identifier "a{b" holds "{", not a public identifier character)"},
        {"a whole element names itself",
         [](Fixture &f) {
             f.inRoot();
             const cxwAttribute attributes[] = {f.id};
             const constUtf8 values[] = {u("\x01")};
             // The whole-element call reports a bad value under its own name, not under that of a
             // single-attribute call. The NULL text with count 0 gives the element no content.
             return cxwWriteElement(f.item, 1, attributes, values, nullptr, nullptr, 0);
         },
         CXW_NON_XML_CHARACTER,
         R"(cxwWriteElement: value of attribute "id": U+0001, not an XML character, at byte offset 0: "\x01")"},
        {"a whole element refused by a call of its sequence",
         [](Fixture &f) {
             f.inRoot();
             const cxwAttribute attributes[] = {f.dfltAttr};
             const constUtf8 values[] = {u("1")};
             return cxwWriteElement(f.item, 1, attributes, values, nullptr, u("t"),
                                    CXW_NUL_TERMINATED);
         },
         CXW_ATTRIBUTE_IN_DEFAULT_NAMESPACE,
         R"(cxwWriteElement: namespace "urn:d" has the empty default prefix and no prefixed binding in effect: an attribute cannot be in the default namespace)"},
        // A whole element with an attribute given twice writes neither value.
        {"a whole element with an attribute given twice",
         [](Fixture &f) {
             f.inRoot();
             const cxwAttribute attributes[] = {f.id, f.id};
             const constUtf8 values[] = {u("1"), u("2")};
             return cxwWriteElement(f.item, 2, attributes, values, nullptr, nullptr, 0);
         },
         CXW_DUPLICATE_ATTRIBUTE, R"(cxwWriteElement: attribute "id" given twice)"},
        {"the same, with an attribute whose binding the tag makes",
         [](Fixture &f) {
             f.inRoot();
             // nsAttr comes first and needs its prefix bound on the new tag, so the duplicate has
             // to be found, and named, with a binding pending as well.
             const cxwAttribute attributes[] = {f.nsAttr, f.id, f.id};
             const constUtf8 values[] = {u("1"), u("2"), u("3")};
             return cxwWriteElement(f.item, 3, attributes, values, nullptr, nullptr, 0);
         },
         CXW_DUPLICATE_ATTRIBUTE, R"(cxwWriteElement: attribute "id" given twice)"},
        {"a whole element the sender refuses",
         [](Fixture &f) {
             f.inRoot();
             // Empty text adds no characters but pushes out the root's start tag. That uses up
             // write 0, so the failure set next meets the element itself.
             cxwAddText(f.w, u(""));
             // Writes are counted from 0 for the sink: 0 was the root's tag and 1 is the whole
             // element, sent in one piece. The sender's own status, 33, comes back unchanged as
             // the result of the call.
             f.sink.failWrite(1, 33);
             const cxwAttribute attributes[] = {f.id};
             const constUtf8 values[] = {u("1")};
             return cxwWriteElement(f.item, 1, attributes, values, nullptr, u("t"),
                                    CXW_NUL_TERMINATED);
         },
         33, "cxwWriteElement: writing the element: the sender refused it (status 33)"},
        // Its start tag went out, its text's first run is refused: the
        // document has failed, and the detail says so.
        {"a whole element whose text the sender refuses",
         [](Fixture &f) {
             f.inRoot();
             cxwAddText(f.w, u(""));
             // Write 0 was the root's tag, 1 is the tag of item and 2 is the "a" before the
             // ampersand. Part of the element is out by then, so the document counts as failed,
             // unlike in the row above, where nothing of the element was sent.
             f.sink.failWrite(2);
             return cxwWriteElement(f.item, 0, nullptr, nullptr, nullptr, u("a&b"),
                                    CXW_NUL_TERMINATED);
         },
         CXW_IO_ERROR,
         "cxwWriteElement: writing text: the sender refused it (status 10) (the document has "
         "failed)"},
        {"the parent's tag written by a whole element",
         [](Fixture &f) {
             f.inRoot();
             // No empty text comes first here, so write 0 is still the root's pending tag. The
             // detail blames the parent's tag, though the call was for a child.
             f.sink.failWrite(0);
             return cxwWriteElement(f.item, 0, nullptr, nullptr, nullptr, nullptr, 0);
         },
         CXW_IO_ERROR,
         R"(cxwWriteElement: writing the start tag of "r": the sender refused it (status 10))"},
        {"a carriage return in a system identifier",
         [](Fixture &f) {
             EXPECT_EQ(f.sink.start(f.w), CXW_SUCCESS);
             return cxwDocumentType(f.w, u("r"), nullptr, u("a\rb.dtd"));
         },
         CXW_BAD_EXTERNAL_ID,
         R"(cxwDocumentType: system identifier "a\rb.dtd" holds a carriage return, which a parser reads as a line feed)"},
        // Indentation.
        {"a bad indentation unit", [](Fixture &f) { return cxwSetIndent(f.w, u("--")); },
         CXW_BAD_INDENT, R"(cxwSetIndent: unit "--" holds "-": only spaces and tabs indent)"},
        {"text in element-only content",
         [](Fixture &f) {
             cxwSetIndent(f.w, u(" "));
             // The mark is set on the declared element before inRoot opens it, so it is in force
             // when the text arrives.
             cxwSetElementOnly(f.r, 1);
             f.inRoot();
             // The leading space alone would pass as white space; the x makes the text content.
             return cxwAddText(f.w, u(" x"));
         },
         CXW_TEXT_IN_ELEMENT_CONTENT,
         R"(cxwAddText: text " x" in element-only "r" is not white space)"},
        // Output.
        {"a start tag the sender refuses, written by the next call",
         [](Fixture &f) {
             f.inRoot();
             f.sink.failWrite(0, CXW_IO_ERROR);
             return cxwEndElement(f.w);
         },
         CXW_IO_ERROR,
         R"(cxwEndElement: writing the start tag of "r": the sender refused it (status 10))"},
        {"text cut after its first piece",
         [](Fixture &f) {
             f.inRoot();
             cxwAddText(f.w, u(""));
             // Write 0 was the root's tag, 1 is the "a" and 2 is the escaped ampersand. One text
             // thus takes several writes, and a refusal after the first leaves it half written.
             f.sink.failWrite(2, 77);
             return cxwAddText(f.w, u("a&b"));
         },
         77,
         "cxwAddText: writing text: the sender refused it (status 77) (the document has failed)"},
        {"a failed document refuses the next call",
         [](Fixture &f) {
             f.inRoot();
             cxwAddText(f.w, u(""));
             f.sink.failWrite(2);
             // Its failure is not checked here. It only puts the document in the failed state that
             // the comment, itself well formed, then runs into.
             cxwAddText(f.w, u("a&b"));
             return cxwComment(f.w, u("c"));
         },
         CXW_IO_ERROR,
         "cxwComment: called in a document that failed on a write error (only "
         "cxwAbandonDocument is accepted)"},
        {"a flush the sender refuses",
         [](Fixture &f) {
             f.inRoot();
             cxwEndElement(f.w);
             f.sink.failFlush(1);
             return cxwEndDocument(f.w);
         },
         CXW_IO_ERROR, "cxwEndDocument: the sender's flush refused (status 10)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each row, so no refusal, pending failure or open element carries over
        // into the next.
        Fixture f;
        cxwStatus st = c.run(f);
        EXPECT_EQ(st, c.status);
        // Read before any other failing call, since the next failure replaces the detail.
        EXPECT_EQ(cxwLastErrorDetail(f.w), c.detail);
        // The fixed message is the status's, as before.
        EXPECT_STREQ(cxwLastErrorMessage(f.w), cxwGetErrorMessage(f.w, c.status));
    }
}

// The detail stays until the next failure, whatever succeeds in between;
// none before the first, and none for NULL.
TEST(Detail, LastsUntilTheNextFailure) {
    Fixture f;
    // Before the first failure the result is an empty string and not NULL, so a caller can print
    // it without a test.
    EXPECT_STREQ(cxwLastErrorDetail(f.w), "");
    EXPECT_STREQ(cxwLastErrorDetail(nullptr), "");
    EXPECT_EQ(cxwAddText(f.w, u("t")), CXW_SEQUENCE_ERROR);
    // Copied into a string, so the later comparisons are with the text as it was now, not with a
    // pointer whose contents may have changed.
    std::string first = cxwLastErrorDetail(f.w);
    f.inRoot();
    EXPECT_NE(cxwDeclareElement(f.w, nullptr, u("e"), &f.st), nullptr);
    EXPECT_EQ(cxwAddText(f.w, u("t")), CXW_SUCCESS);
    EXPECT_EQ(cxwLastErrorDetail(f.w), first);
    // A call given a NULL handle has no writer and records nothing.
    EXPECT_EQ(cxwAddAttribute(nullptr, u("1")), CXW_BAD_NAME);
    EXPECT_EQ(cxwLastErrorDetail(f.w), first);
    // A comment ending in a hyphen would close as "--->", which XML forbids, so this fails without
    // a double hyphen in the text.
    EXPECT_EQ(cxwComment(f.w, u("-")), CXW_MALFORMED_COMMENT);
    EXPECT_STREQ(cxwLastErrorDetail(f.w), R"(cxwComment: text "-" ends with "-")");
}

// A refused write of a whole element, its detail not read at once, then
// the document given up and others started on other channels: the detail
// still says the channel and the state of the write that failed.
TEST(Detail, AWholeElementsRefusedWriteKeepsItsChannel) {
    const std::string sent =
        "cxwWriteElement: writing the element: the sender refused it (status 10)";
    // (The whole way's text run, or the quick way's one write.)
    const std::string streamed = ": the stream failed (the document has failed)";
    // On the sender the whole detail is known. On the stream only the beginning and the end are
    // compared, as the middle depends on which way the element was written. The size test comes
    // first because the subtraction after it would wrap around on a shorter detail.
    auto says = [&](cxwWriter w, bool onStream) {
        std::string d = cxwLastErrorDetail(w);
        return onStream
                   ? d.rfind("cxwWriteElement: writing ", 0) == 0 && d.size() > streamed.size() &&
                         d.compare(d.size() - streamed.size(), streamed.size(), streamed) == 0
                   : d == sent;
    };
    // Declared outside the loop because the stream uses it until fclose, which comes at the end of
    // the pass.
    char buffer[128];
    const std::string longText(40, 't');
    for (bool onStream : {false, true}) {
        SCOPED_TRACE(onStream ? "stream" : "sender");
        Fixture f;
        // This device opens normally and fails every write that reaches it for lack of space.
        FILE *full = onStream ? fopen("/dev/full", "w") : nullptr;
        if (onStream) {
            ASSERT_NE(full, nullptr);
            // The root and a text fill the buffer; the element then goes
            // out in one write, which fails.
            setvbuf(full, buffer, _IOFBF, sizeof buffer);
            ASSERT_EQ(cxwStartDocFile(f.w, full), CXW_SUCCESS);
            ASSERT_EQ(cxwStartElement(f.r), CXW_SUCCESS);
            ASSERT_EQ(cxwAddText(f.w, u(std::string(100, 'x'))), CXW_SUCCESS);
            ASSERT_EQ(cxwWriteElement(f.item, 0, nullptr, nullptr, nullptr, u(longText), -1),
                      CXW_IO_ERROR);
        } else {
            f.inRoot();
            // Sends the root's tag as write 0, so that write 1, set to fail next, is the whole
            // element.
            ASSERT_EQ(cxwAddText(f.w, u("")), CXW_SUCCESS);
            f.sink.failWrite(1);
            ASSERT_EQ(cxwWriteElement(f.item, 0, nullptr, nullptr, nullptr, u("t"), -1),
                      CXW_IO_ERROR);
        }
        ASSERT_EQ(cxwAbandonDocument(f.w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartDocMemory(f.w), CXW_SUCCESS);
        // The first read of the detail, after the channel has changed to memory. A text put
        // together only now from the writer's current state would describe the wrong channel.
        EXPECT_TRUE(says(f.w, onStream)) << cxwLastErrorDetail(f.w);
        ASSERT_EQ(cxwAbandonDocument(f.w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartDocFile(f.w, stdout), CXW_SUCCESS);
        EXPECT_TRUE(says(f.w, onStream)) << cxwLastErrorDetail(f.w);
        ASSERT_EQ(cxwAbandonDocument(f.w), CXW_SUCCESS);
        // Closed only after the writer has abandoned its document on the stream. In the sender
        // pass the pointer is NULL, which fclose does not accept.
        if (full) fclose(full);
    }
}

// A call refused for lack of memory records its detail without memory.
TEST(Detail, AllocationFailuresHaveADetail) {
    // Declared before the writer and disposed of after it, since the writer's allocation hooks
    // work on this object.
    cxw_test::CountingAlloc mem;
    cxwWriter w = cxwNew(cxw_test::CountingAlloc::alloc, cxw_test::CountingAlloc::dealloc, &mem);
    ASSERT_NE(w, nullptr);
    // Set only once the writer exists, so that creating it cannot fail.
    mem.exhausted = true;
    cxwStatus st;
    // A valid name, so only the lack of memory can refuse it, and far too long to be quoted whole.
    std::string big(5000, 'e');
    EXPECT_EQ(cxwDeclareElement(w, nullptr, u(big), &st), nullptr);
    EXPECT_EQ(st, CXW_ALLOC_FAILED);
    std::string d = cxwLastErrorDetail(w);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(d.rfind(R"(cxwDeclareElement: out of memory for element type "eeeee)", 0), 0u) << d;
    // The last four characters are the closing quote and three dots: the name was cut, but its
    // quotation was still closed.
    EXPECT_EQ(d.substr(d.size() - 4), "\"...") << d;
    EXPECT_LE(d.size(), 255u);
    mem.exhausted = false;
    cxwDispose(w);
}

// What cxw::Error says: the status's message, then the detail.
TEST(Detail, CxxErrorsCarryTheDetail) {
    cxw::Writer w;
    try {
        w.declareElement("1item");
        // Reached only if nothing was thrown; without it the test would pass when the call wrongly
        // succeeds.
        ADD_FAILURE() << "no error";
    } catch (const cxw::Error &e) {
        EXPECT_EQ(e.status(), CXW_BAD_NAME);
        EXPECT_STREQ(
            e.what(),
            R"(Bad NAME: cxwDeclareElement: element type "1item" is not an NCName: it begins with "1")");
    }
    try {
        // The s suffix keeps all three characters. As a C string this would end at the NUL and
        // read as the valid name "a", so the wrapper has to refuse it itself, and the message
        // names declareElement without the cxw prefix.
        w.declareElement("a\0b"s);
        ADD_FAILURE() << "no error";
    } catch (const cxw::Error &e) {
        EXPECT_EQ(e.status(), CXW_BAD_NAME);
        EXPECT_STREQ(e.what(), "Bad NAME: declareElement: the type holds a NUL byte");
    }
    try {
        w.setIndent("-");
        ADD_FAILURE() << "no error";
    } catch (const cxw::Error &e) {
        EXPECT_EQ(e.status(), CXW_BAD_INDENT);
        EXPECT_STREQ(
            e.what(),
            R"(Bad indentation unit: cxwSetIndent: unit "-" holds "-": only spaces and tabs indent)");
    }
}

// ---- Property: random call sequences ----------------------------------------

// Safe to print: well-formed UTF-8 (libxml2's check), no control character.
bool printable(const std::string &d) {
    if (!xmlCheckUTF8(reinterpret_cast<const xmlChar *>(d.c_str()))) return false;
    // Read as unsigned because a plain char may be signed: the bytes of a multibyte character
    // would then be negative, count as below 0x20 and fail a good detail.
    for (unsigned char c : d)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

TEST(Detail, EveryFailureOfRandomCallsNamesItsCall) {
    // A fixed seed, and a generator whose output the standard defines, let a failing sequence be
    // repeated.
    std::mt19937 rng(20270103);
    // Valid names stand beside malformed UTF-8, control characters and reserved words. The long
    // entries press on the length limit: 200 lone 0xC3 bytes, each growing when escaped, and
    // U+FFFE after 90 a's, well-formed UTF-8 but no XML character. The vector must outlive the
    // loop, since text() hands out pointers into it.
    const std::vector<std::string> texts = {"a",
                                            "1x",
                                            "",
                                            "a:b",
                                            "x\xFFy",
                                            "\xC3\xA9t\xC3\xA9",
                                            "\"q\\",
                                            "\x01",
                                            "a--",
                                            "-",
                                            "urn:x",
                                            "a b",
                                            "\xE2\x80\xAE",
                                            "xml",
                                            "xmlns",
                                            "?>",
                                            " t",
                                            "\r",
                                            std::string(400, 'z'),
                                            std::string(200, '\xC3') + "x",
                                            std::string(90, 'a') + "\xEF\xBF\xBE"};
    // Gives 0 to n - 1. n must not be 0, so lists that may be empty are tested before a draw from
    // them.
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    auto text = [&]() -> const char * {
        return pick(12) == 0 ? nullptr : texts[pick(texts.size())].c_str();
    };
    long failures = 0;
    for (int run = 0; run < 4000; ++run) {
        cxwtest::AllocSink sink;
        cxw_test::CountingAlloc &mem = sink;
        // One user pointer serves both the allocation hooks and the sender. It loses its type on
        // the way, so the cast fixes which base it points to: with several bases their addresses
        // can differ.
        cxwWriter w = cxwNew(cxwtest::AllocSink::allocHook, cxwtest::AllocSink::deallocHook,
                             static_cast<cxwtest::CaptureSink *>(&sink));
        ASSERT_NE(w, nullptr);
        // Gives 1, 21 or 41. The last two make one allocation in 21 or 41 fail on average, and
        // also allow failing writes below.
        int failEvery = 1 + int(pick(3)) * 20; // 1: no failures
        // Installed after cxwNew, so the writer itself is always made. It draws from the same
        // generator as the steps, so each allocation also shifts what is drawn next.
        mem.failIf = [&](int) { return failEvery > 1 && pick(size_t(failEvery)) == 0; };
        // Starts with NULL, standing for no namespace, so a draw from this list never meets an
        // empty one.
        std::vector<cxwNamespace> nss = {nullptr};
        std::vector<cxwElement> elements;
        std::vector<cxwAttribute> attributes;
        cxwStatus st;
        // Most sequences write a document, some indented.
        cxwElement r = cxwDeclareElement(w, nullptr, u("r"), &st);
        // Even this first declaration may run out of memory, so the element list can stay empty
        // and the steps allow for that.
        if (r) elements.push_back(r);
        if (r && pick(3) == 0) {
            cxwSetIndent(w, u(" "));
            cxwSetElementOnly(r, 1);
        }
        // One sequence in five starts with no document, to meet the refusals of calls made too
        // early.
        if (pick(5)) {
            ASSERT_EQ(pick(2) ? sink.start(w) : cxwStartDocMemory(w), CXW_SUCCESS);
        }
        for (int step = 0; step < 40; ++step) {
            std::string call;
            cxwStatus got = CXW_SUCCESS;
            constUtf8 a = u(text()), b = u(text());
            cxwNamespace ns = nss[pick(nss.size())];
            cxwElement e = elements.empty() ? nullptr : elements[pick(elements.size())];
            cxwAttribute at = attributes.empty() ? nullptr : attributes[pick(attributes.size())];
            if (failEvery > 1 && pick(15) == 0) sink.failWrite(int(pick(3)), CXW_IO_ERROR);
            // Draws 0 to 28, where 28 falls to the default. Declaring and starting elements have
            // two numbers each, so they come up twice as often. A continue in a case leaves the
            // switch and goes to the next step, skipping the checks below.
            switch (pick(29)) {
            case 0:
                call = "cxwDeclareNamespace";
                // A refused declaration returns NULL, which is not kept, so only usable handles
                // are added.
                if (cxwNamespace n = cxwDeclareNamespace(w, a, pick(2) ? b : nullptr, &st))
                    nss.push_back(n);
                got = st;
                break;
            case 1:
            case 2:
                call = "cxwDeclareElement";
                // Two draws in three use a valid name. With random text alone few elements would
                // exist, and the calls needing one would mostly be skipped.
                if (cxwElement n = cxwDeclareElement(w, ns, pick(3) ? u("e") : a, &st))
                    elements.push_back(n);
                got = st;
                break;
            case 3:
                call = "cxwDeclareAttribute";
                if (cxwAttribute n = cxwDeclareAttribute(w, ns, pick(3) ? u("t") : a, &st))
                    attributes.push_back(n);
                got = st;
                break;
            case 4:
                call = pick(2) ? "cxwStartDocSender" : "cxwStartDocMemory";
                // The name drawn decides the call, so the two cannot disagree. Later cases with
                // two possible calls do the same.
                got = call == "cxwStartDocMemory" ? cxwStartDocMemory(w) : sink.start(w);
                break;
            case 5:
            case 6:
                // A call on a NULL handle has no writer to record into, so the detail would be
                // that of an earlier failure.
                if (!e) continue;
                call = "cxwStartElement";
                got = cxwStartElement(e);
                break;
            case 7:
                call = "cxwEndElement";
                got = cxwEndElement(w);
                break;
            case 8:
                if (!at) continue;
                call = "cxwAddAttribute";
                got = cxwAddAttribute(at, a);
                break;
            case 9:
                if (!at) continue;
                call = "cxwAddPrefixedAttribute";
                got = cxwAddPrefixedAttribute(at, a, b);
                break;
            case 10:
                if (!at) continue;
                // The counts run from -1 to 2 and stay below the value's length: "a:b" with a draw
                // of 3 gives min(3, 3) - 1 = 2, and an empty value gives -1.
                call = "cxwAddCountedAttribute";
                // A count within the value, or a negative one.
                got = cxwAddCountedAttribute(
                    at, a, a ? int(std::min<size_t>(strlen((const char *)a), pick(4))) - 1 : 0);
                break;
            case 11:
                call = "cxwAddText";
                got = cxwAddText(w, a);
                break;
            case 12:
                call = "cxwAddBoundedText";
                // The end is the value's terminating NUL, or NULL along with a NULL start, since
                // strlen must not be given NULL.
                got = cxwAddBoundedText(w, a, a ? a + strlen((const char *)a) : nullptr);
                break;
            case 13:
                call = "cxwAddCharacter";
                // Runs from -0x80 to 0x11007F, so it passes both ends of the code point range 0 to
                // 0x10FFFF by 128 values.
                got = cxwAddCharacter(w, int(rng() % 0x110100) - 0x80);
                break;
            case 14:
                call = "cxwComment";
                got = cxwComment(w, a);
                break;
            case 15:
                call = "cxwPI";
                got = cxwPI(w, a, b);
                break;
            case 16:
                if (ns == nullptr) continue;
                call = "cxwAddNamespace";
                got = cxwAddNamespace(ns, a);
                break;
            case 17:
                call = "cxwEndDocument";
                got = cxwEndDocument(w);
                break;
            case 18:
                call = "cxwStartElementLiteral";
                got = cxwStartElementLiteral(w, pick(2) ? a : nullptr, b);
                break;
            case 19:
                call = "cxwAddAttributeLiteral";
                got = cxwAddAttributeLiteral(w, pick(2) ? a : nullptr, b, u("v"));
                break;
            case 20:
                call = pick(2) ? "cxwSetIndent" : "cxwUnsetDefaultNamespace";
                got = call == "cxwSetIndent" ? cxwSetIndent(w, a) : cxwUnsetDefaultNamespace(w);
                break;
            case 21: {
                if (!e) continue;
                call = "cxwWriteElement";
                // Either handle may be NULL, and both may be the same one, which makes duplicates.
                // The element is not NULL, so there is still a writer to record the failure.
                cxwAttribute two[] = {at, attributes.empty() ? nullptr : attributes[0]};
                const constUtf8 values[] = {a, b};
                // The second count runs from -2 to 1, so it is sometimes negative but never
                // reaches past the terminating NUL, even of an empty value.
                const int counts[] = {CXW_NUL_TERMINATED, int(pick(4)) - 2};
                got = cxwWriteElement(e, int(pick(3)), two, values, pick(2) ? counts : nullptr, b,
                                      CXW_NUL_TERMINATED);
                break;
            }
            case 22:
                call = "cxwXmlDeclaration";
                got = cxwXmlDeclaration(w, int(pick(2)));
                break;
            case 23:
                call = "cxwDocumentType";
                got = cxwDocumentType(w, a, pick(2) ? b : nullptr, pick(4) ? u("d.dtd") : a);
                break;
            case 24: {
                if (!at) continue;
                call =
                    pick(2) ? "cxwAddBoundedPrefixedAttribute" : "cxwAddCountedPrefixedAttribute";
                size_t n = b ? strlen((const char *)b) : 0;
                // The count is the whole length or one less, so an empty or NULL value sometimes
                // gets -1, and a value ending in a multibyte character is sometimes cut inside it.
                got = call == "cxwAddCountedPrefixedAttribute"
                          ? cxwAddCountedPrefixedAttribute(at, a, b, int(n) - int(pick(2)))
                          : cxwAddBoundedPrefixedAttribute(at, a, b, b ? b + n : nullptr);
                break;
            }
            case 25:
                if (!e) continue;
                call = "cxwSetElementOnly";
                got = cxwSetElementOnly(e, int(pick(2)));
                break;
            case 26:
                call = "cxwTakeDocument";
                {
                    utf8 bytes = nullptr;
                    got = cxwTakeDocument(w, &bytes, nullptr);
                    // Runs after a refused take too, and before the detail is read below, so
                    // releasing must not replace the detail.
                    cxwReleaseDocument(w, bytes);
                }
                break;
            case 27:
                call = "cxwAddCountedText";
                got = cxwAddCountedText(w, a, a ? int(strlen((const char *)a)) - int(pick(2)) : 0);
                break;
            default:
                call = pick(2) ? "cxwFlush" : "cxwAbandonDocument";
                got = call == "cxwFlush" ? cxwFlush(w) : cxwAbandonDocument(w);
                break;
            }
            if (got == CXW_SUCCESS) continue;
            ++failures;
            std::string d = cxwLastErrorDetail(w);
            // Takes the name and the ": " after it, 7 characters for "cxwPI". A failure that
            // recorded nothing would leave the detail of an earlier call, which this catches
            // whenever that call had another name.
            ASSERT_EQ(d.substr(0, call.size() + 2), call + ": ") << d;
            // The name alone is not enough: something must follow it.
            ASSERT_GT(d.size(), call.size() + 2) << d;
            ASSERT_LE(d.size(), 255u) << d;
            ASSERT_TRUE(printable(d)) << d;
        }
        // The function refers to variables of this run, so it is removed before they go, and the
        // writer is disposed of with no allocation refused.
        mem.failIf = nullptr;
        cxwDispose(w);
    }
    // The sequences meet plenty of failures.
    EXPECT_GT(failures, 40000);
}

} // namespace
