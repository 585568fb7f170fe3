// Every check that refuses what a caller gives, each reason at least once:
// names, namespace names, attribute values, character data, comments and
// PIs; and every call given a NULL handle.  A refusal returns its status,
// records it as the writer's last, writes nothing, and leaves the document
// to end as it would have without the call.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;

// Only the pointer's type changes: no byte is copied, so the result lives as long as the literal
// behind it.
constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// The pointer leads into the string's own buffer, so the string must outlive the call it is passed
// to. The calls in the table meet this by holding their string inside the lambda. A reader that
// stops at a NUL sees less than size() bytes if the string holds one.
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

// Namespaces in XML binds this name to the prefix xml. The table checks that it is refused under
// another prefix or as the default; the test's own setup declares it with no prefix asked for,
// which must succeed.
const char kXmlNs[] = "http://www.w3.org/XML/1998/namespace";

// The input is a std::string so that it can carry a NUL in the middle and give its byte count to
// the bounded and counted calls.
struct Case {
    std::string in;
    cxwStatus st;
};

// Malformed UTF-8 and characters outside XML, refused alike by every check
// of text: attribute values, character data, comment and PI bodies,
// namespace names.  Each stands where a scan meets it differently: first,
// after ASCII, after multi-byte characters, past a whole word of plain bytes.
const std::vector<Case> kBadText = {
    {"\x80", CXW_BAD_UTF8},                          // a lone continuation byte
    {"ab\xBF", CXW_BAD_UTF8},                        // ... after ASCII
    {"\xC0\xAF", CXW_BAD_UTF8},                      // overlong, two bytes
    {"\xC1\xBF", CXW_BAD_UTF8},                      // overlong, two bytes
    {"\xE0\x9F\xBF", CXW_BAD_UTF8},                  // overlong, three bytes
    {"\xF0\x8F\xBF\xBF", CXW_BAD_UTF8},              // overlong, four bytes
    {"\xED\xA0\x80", CXW_BAD_UTF8},                  // a surrogate
    {"\xC3\xA9\xED\xBF\xBF", CXW_BAD_UTF8},          // ... after a character
    {"\xF4\x90\x80\x80", CXW_BAD_UTF8},              // above U+10FFFF
    {"\xF5\x80\x80\x80", CXW_BAD_UTF8},              // no such lead byte
    {"\xFF", CXW_BAD_UTF8},                          // no such lead byte
    {"ab\xC3", CXW_BAD_UTF8},                        // cut by the end
    {"\xE2\x82x", CXW_BAD_UTF8},                     // cut by ASCII
    {"\xF0\x9F\x98", CXW_BAD_UTF8},                  // cut by the end
    {"\xE2\x82\xAC\xC3(", CXW_BAD_UTF8},             // cut, after a character
    {"plain words, then \x80", CXW_BAD_UTF8},        // past a word
    {"\x01", CXW_NON_XML_CHARACTER},                 // a control character
    {"a\x0B", CXW_NON_XML_CHARACTER},                // ... after ASCII
    {"\x1F", CXW_NON_XML_CHARACTER},                 // the last control character
    {"\xEF\xBF\xBE", CXW_NON_XML_CHARACTER},         // U+FFFE
    {"\xC3\xA9\xEF\xBF\xBF", CXW_NON_XML_CHARACTER}, // U+FFFF after a character
    {"plain words, then \x0C", CXW_NON_XML_CHARACTER},
    {"plain words, then \xEF\xBF\xBE", CXW_NON_XML_CHARACTER},
};

// What the name check refuses (element types, attribute names, prefixes).
const std::vector<Case> kBadNames = {
    {"", CXW_BAD_NAME},
    {":a", CXW_BAD_NAME},
    {"a:b", CXW_BAD_NAME},
    {"a:", CXW_BAD_NAME},
    {"1a", CXW_BAD_NAME},
    {"-a", CXW_BAD_NAME},
    {".a", CXW_BAD_NAME},
    {"\xC2\xB7"
     "a",
     CXW_BAD_NAME},                      // U+00B7, a name character only
    {"\xCC\x80", CXW_BAD_NAME},          // U+0300, a combining character
    {"\xE2\x82\xAC", CXW_BAD_NAME},      // U+20AC, no name character
    {"a b", CXW_BAD_NAME},               // a space
    {"a\xF0\x90\x80\x80", CXW_BAD_NAME}, // above U+FFFF
    {"a\xE2\x82\xAC", CXW_BAD_NAME},     // U+20AC after a letter
    {"a\x01", CXW_BAD_NAME},             // not a name character
    {"\x80"
     "a",
     CXW_BAD_NAME},                  // malformed first character
    {"\xC3", CXW_BAD_NAME},          // ... cut
    {"a\x80", CXW_BAD_UTF8},         // malformed later character
    {"a\xC3", CXW_BAD_UTF8},         // ... cut
    {"a\xED\xA0\x80", CXW_BAD_UTF8}, // ... a surrogate
};

// Where a refused call is made: on the pending start tag of <r>, or in its
// content after the text "x".
enum Where { ON_TAG, IN_CONTENT };

// The handles belong to one writer, and each row of the table gets a new writer. They are
// therefore handed to the call when it runs and must not be kept in a row.
struct Names {
    cxwElement r;
    cxwAttribute a;     // in no namespace
    cxwAttribute xmlns; // the default namespace's declaration
    cxwNamespace ns;    // urn:n, default prefix n
    cxwNamespace xml;   // the namespace of the prefix xml
};

// One row: a call held back until the test has a writer for it. The status st is checked twice, as
// the value returned and, through its message, as the writer's last status. The text in what names
// the row in a failure.
struct Refusal {
    std::string what;
    Where where;
    std::function<cxwStatus(cxwWriter, const Names &)> call;
    cxwStatus st;
};

// Builds the rows without calling the writer. Strings that vary by row are captured by value,
// because the loop variables and local vectors are gone when the rows run; the arrays v and nul
// are static, so lambdas use them without a capture. Wherever a row tests one argument, the others
// are kept good, so that the expected status can come only from the argument under test.
std::vector<Refusal> refusals() {
    std::vector<Refusal> t;
    auto add = [&t](std::string what, Where where,
                    std::function<cxwStatus(cxwWriter, const Names &)> call, cxwStatus st) {
        t.push_back({std::move(what), where, std::move(call), st});
    };
    // Makes a row's bytes printable: anything outside 0x20 to 0x7E becomes \x and two hex digits,
    // so the bytes 61 0B show as "a\x0B". The loop variable must be unsigned: a plain char may be
    // negative, and 0x80 would then print as more than two digits.
    auto quoted = [](const std::string &s) {
        std::string q = "\"";
        for (unsigned char c : s) {
            char b[8];
            std::snprintf(b, sizeof b, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
            q += b;
        }
        return q + "\"";
    };

    // Attribute values, in the three forms of the call.
    auto values = [&](const Case &c, bool terminated = true) {
        // A copy, since c may be a temporary, as in the two single calls below the loop. Each
        // lambda then takes its own copy of s.
        const std::string s = c.in;
        // The terminated form stops at the first NUL, so it would see "a\0b" as a plain "a" and
        // have nothing to refuse. Such a case passes false and gets only the two forms that carry
        // a length.
        if (terminated)
            add(
                "cxwAddAttribute " + quoted(s), ON_TAG,
                [s](cxwWriter, const Names &n) { return cxwAddAttribute(n.a, u(s)); }, c.st);
        add(
            "cxwAddBoundedAttribute " + quoted(s), ON_TAG,
            [s](cxwWriter, const Names &n) {
                // The end points one past the last byte. Both pointers come from the same captured
                // string, as the range needs.
                return cxwAddBoundedAttribute(n.a, u(s), u(s) + s.size());
            },
            c.st);
        add(
            "cxwAddCountedAttribute " + quoted(s), ON_TAG,
            [s](cxwWriter, const Names &n) {
                // The count is in bytes, not characters: the case E2 82 78 passes 3.
                return cxwAddCountedAttribute(n.a, u(s), int(s.size()));
            },
            c.st);
    };
    for (const Case &c : kBadText)
        values(c);
    // The explicit length 3 keeps the NUL and the b; built from the literal alone, the string
    // would end after the a.
    values({std::string("a\0b", 3), CXW_BAD_UTF8}, false); // a NUL within the bounds
    // The defect comes first here and a long run of plain bytes follows, the reverse of the "plain
    // words, then" cases.
    values({"\x01longer than a word", CXW_NON_XML_CHARACTER});
    // Seven bytes and the NUL: the last character takes offsets 5 and 6. An end of v + 6 therefore
    // keeps C3 and leaves out A9, which is how the "cut by the end" rows split a character.
    static const char v[] = "value\xC3\xA9";
    add(
        "cxwAddAttribute NULL", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddAttribute(n.a, nullptr); }, CXW_MISSING_VALUE);
    // A NULL start means that there is no value, even with an end given. The next rows differ:
    // with a start present, a bad end counts as bad text.
    add(
        "cxwAddBoundedAttribute NULL start", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddBoundedAttribute(n.a, nullptr, u(v)); },
        CXW_MISSING_VALUE);
    add(
        "cxwAddBoundedAttribute NULL end", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddBoundedAttribute(n.a, u(v), nullptr); },
        CXW_BAD_UTF8);
    // The bytes at v are good and end in a NUL, so a scan that ignored the order of the bounds
    // could run to that NUL and accept them.
    add(
        "cxwAddBoundedAttribute end before start", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddBoundedAttribute(n.a, u(v) + 1, u(v)); },
        CXW_BAD_UTF8);
    add(
        "cxwAddBoundedAttribute character cut by the end", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddBoundedAttribute(n.a, u(v), u(v) + 6); },
        CXW_BAD_UTF8);
    add(
        "cxwAddCountedAttribute NULL", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddCountedAttribute(n.a, nullptr, 1); },
        CXW_MISSING_VALUE);
    // A negative count puts the end before the start, and the expected status is the same as for
    // reversed bounds.
    add(
        "cxwAddCountedAttribute count -1", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddCountedAttribute(n.a, u(v), -1); },
        CXW_BAD_UTF8);
    // The value is good; it is the attribute that is refused. The name xmlns can be declared as an
    // attribute, as the test's setup does, but a namespace declaration cannot be written through
    // it.
    add(
        "cxwAddAttribute to a namespace declaration", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddAttribute(n.xmlns, u("urn:x")); },
        CXW_BAD_NAME);

    // Character data, in the three forms of the call, and by code point.
    for (const Case &c : kBadText) {
        const std::string s = c.in;
        add(
            "cxwAddText " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwAddText(w, u(s)); }, c.st);
        add(
            "cxwAddBoundedText " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwAddBoundedText(w, u(s), u(s) + s.size()); },
            c.st);
        add(
            "cxwAddCountedText " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwAddCountedText(w, u(s), int(s.size())); },
            c.st);
    }
    // Four bytes: a, NUL, b and the closing NUL. A length of 3 takes in the inner NUL. The
    // terminated form has no row, since it would end after the a.
    static const char nul[] = "a\0b";
    add(
        "cxwAddBoundedText NUL within the bounds", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddBoundedText(w, u(nul), u(nul) + 3); },
        CXW_BAD_UTF8);
    add(
        "cxwAddCountedText NUL within the count", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddCountedText(w, u(nul), 3); }, CXW_BAD_UTF8);
    add(
        "cxwAddBoundedText character cut by the end", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddBoundedText(w, u(v), u(v) + 6); },
        CXW_BAD_UTF8);
    // NULL character data is reported as bad UTF-8, whereas a NULL attribute value is a missing
    // value. The statuses for the two kinds of call are not interchangeable.
    add(
        "cxwAddText NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddText(w, nullptr); }, CXW_BAD_UTF8);
    add(
        "cxwAddBoundedText NULL start", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddBoundedText(w, nullptr, u(v)); },
        CXW_BAD_UTF8);
    add(
        "cxwAddBoundedText NULL end", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddBoundedText(w, u(v), nullptr); },
        CXW_BAD_UTF8);
    add(
        "cxwAddBoundedText end before start", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddBoundedText(w, u(v) + 1, u(v)); },
        CXW_BAD_UTF8);
    add(
        "cxwAddCountedText NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddCountedText(w, nullptr, 1); }, CXW_BAD_UTF8);
    add(
        "cxwAddCountedText count -1", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwAddCountedText(w, u(v), -1); }, CXW_BAD_UTF8);
    // The values sit at the edges of what XML allows: the ends of int, zero, control characters,
    // both ends of the surrogates, the two noncharacters, and 0x110000, one past the last code
    // point. A surrogate is a non-XML character here, while its three-byte form ED A0 80 in a
    // string is bad UTF-8.
    for (int c : {INT_MIN, -1, 0, 1, 0x0B, 0x1F, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x110000, INT_MAX})
        add(
            "cxwAddCharacter " + std::to_string(c), IN_CONTENT,
            [c](cxwWriter w, const Names &) { return cxwAddCharacter(w, c); },
            CXW_NON_XML_CHARACTER);

    // Comments.
    std::vector<Case> comments = kBadText;
    // XML forbids "--" inside a comment and "-" as its last character, since either would run into
    // the closing mark. A carriage return is refused too: a parser turns a literal one into a line
    // feed, and a comment cannot hold a character reference in its place.
    for (const char *s : {"-", "--", "-a-", "a-", "a--b", "a\rb", "\r"})
        comments.push_back({s, CXW_MALFORMED_COMMENT});
    for (const Case &c : comments) {
        const std::string s = c.in;
        add(
            "cxwComment " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwComment(w, u(s)); }, c.st);
    }
    add(
        "cxwComment NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwComment(w, nullptr); }, CXW_BAD_UTF8);

    // PIs: the body, then the target, which is checked as text first.
    std::vector<Case> bodies = kBadText;
    // "?>" would end the instruction early. White space at the front would be read as part of the
    // gap after the target, and a carriage return would come back as a line feed, so the body
    // would not survive a parse.
    for (const char *s : {"?>", "a?>b", "a ?>", " a", "\ta", "\na", "a\rb"})
        bodies.push_back({s, CXW_MALFORMED_PI});
    for (const Case &c : bodies) {
        const std::string s = c.in;
        add(
            "cxwPI body " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwPI(w, u("t"), u(s)); }, c.st);
    }
    // The text cases come first with their own statuses. A malformed first character is
    // CXW_BAD_UTF8 in a target, though the name check alone calls it CXW_BAD_NAME.
    std::vector<Case> targets = kBadText;
    // Only names that pass the text check can still be refused as names, so rows holding the bytes
    // 01, 80 or C3 are left out. The filter looks at bytes, not characters: CC 80 goes as well,
    // although it is well-formed, while E2 82 AC stays.
    for (const Case &c : kBadNames)
        if (c.st == CXW_BAD_NAME && c.in.find_first_of("\x01\x80\xC3") == std::string::npos)
            targets.push_back(c);
    // XML reserves this target in every mix of upper and lower case. These are four of the eight
    // spellings, with the middle letter and the last varied apart from the first.
    for (const char *s : {"xml", "XML", "xMl", "XmL"})
        targets.push_back({s, CXW_XML_PI_TARGET});
    for (const Case &c : targets) {
        const std::string s = c.in;
        add(
            "cxwPI target " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwPI(w, u(s), u("d")); }, c.st);
    }
    add(
        "cxwPI NULL target", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwPI(w, nullptr, u("d")); }, CXW_BAD_NAME);
    add(
        "cxwPI NULL body", IN_CONTENT,
        [](cxwWriter w, const Names &) { return cxwPI(w, u("t"), nullptr); }, CXW_BAD_UTF8);

    // Names: element types, attribute names and prefixes, declared and
    // literal.
    for (const Case &c : kBadNames) {
        const std::string s = c.in;
        add(
            "cxwDeclareElement " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) {
                // Starting from success makes two failures visible. A call that returns a handle
                // gives CXW_SUCCESS, and so does one that returns NULL without setting st; neither
                // matches the refusal expected. The other declaring rows use the same pattern.
                cxwStatus st = CXW_SUCCESS;
                return cxwDeclareElement(w, nullptr, u(s), &st) ? CXW_SUCCESS : st;
            },
            c.st);
        add(
            "cxwDeclareAttribute " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &n) {
                // The attribute is declared in the namespace urn:n, the element above in none, so
                // the name check is met both with and without a namespace.
                cxwStatus st = CXW_SUCCESS;
                return cxwDeclareAttribute(w, n.ns, u(s), &st) ? CXW_SUCCESS : st;
            },
            c.st);
        add(
            "cxwStartElementLiteral " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwStartElementLiteral(w, u("urn:l"), u(s)); },
            c.st);
        add(
            "cxwAddAttributeLiteral " + quoted(s), ON_TAG,
            [s](cxwWriter w, const Names &) {
                return cxwAddAttributeLiteral(w, nullptr, u(s), u("v"));
            },
            c.st);
        // The rows above this line must stay above it: an empty string is a bad name for an
        // element or attribute, and is tested there. Below it, the string serves as a prefix.
        if (s.empty()) continue; // an empty prefix asks for the default namespace
        add(
            "cxwDeclareNamespace prefix " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) {
                cxwStatus st = CXW_SUCCESS;
                return cxwDeclareNamespace(w, u("urn:p"), u(s), &st) ? CXW_SUCCESS : st;
            },
            c.st);
        // The namespace already has the default prefix n. The prefix given here would replace it
        // on this tag, so it must pass the name check for itself.
        add(
            "cxwAddNamespace prefix " + quoted(s), ON_TAG,
            [s](cxwWriter, const Names &n) { return cxwAddNamespace(n.ns, u(s)); }, c.st);
    }
    add(
        "cxwDeclareElement NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareElement(w, nullptr, nullptr, &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAME);
    add(
        "cxwDeclareAttribute NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareAttribute(w, nullptr, nullptr, &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAME);
    // The prefix xmlns is a well-formed name, but Namespaces in XML reserves it, so the expected
    // status is the one for a bad name.
    add(
        "cxwDeclareNamespace prefix xmlns", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareNamespace(w, u("urn:p"), u("xmlns"), &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAME);
    // The prefix xml is also reserved, but it belongs to a namespace that may be used. Asking for
    // it with urn:p is thus a clash of prefixes, not a bad name.
    add(
        "cxwDeclareNamespace prefix xml", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareNamespace(w, u("urn:p"), u("xml"), &st) ? CXW_SUCCESS : st;
        },
        CXW_DUPLICATE_PREFIX);
    add(
        "cxwAddNamespace prefix xmlns", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddNamespace(n.ns, u("xmlns")); }, CXW_BAD_NAME);
    add(
        "cxwAddNamespace prefix xml", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddNamespace(n.ns, u("xml")); },
        CXW_DUPLICATE_PREFIX);
    // The prefix x would be good for any other namespace. The status blames the namespace, because
    // this one may appear only under xml.
    add(
        "cxwAddNamespace the xml namespace with prefix x", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddNamespace(n.xml, u("x")); },
        CXW_BAD_NAMESPACE_NAME);
    add(
        "cxwAddNamespace the xml namespace as the default", ON_TAG,
        [](cxwWriter, const Names &n) { return cxwAddNamespace(n.xml, u("")); },
        CXW_BAD_NAMESPACE_NAME);

    // Namespace names, declared and literal.
    std::vector<Case> uris = kBadText;
    // An empty name is refused in the literal calls as well. Those calls take NULL, not "", to
    // mean no namespace, as the rows for bad literal attribute names do.
    uris.push_back({"", CXW_BAD_NAMESPACE_NAME});
    // Namespaces in XML keeps this name for the prefix xmlns and forbids declaring it.
    uris.push_back({"http://www.w3.org/2000/xmlns/", CXW_BAD_NAMESPACE_NAME});
    for (const Case &c : uris) {
        const std::string s = c.in;
        add(
            "cxwDeclareNamespace " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) {
                cxwStatus st = CXW_SUCCESS;
                return cxwDeclareNamespace(w, u(s), u("p"), &st) ? CXW_SUCCESS : st;
            },
            c.st);
        // The same names without a prefix, to show that the refusal does not hang on one being
        // asked for.
        add(
            "cxwDeclareNamespace, no prefix, " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) {
                cxwStatus st = CXW_SUCCESS;
                return cxwDeclareNamespace(w, u(s), nullptr, &st) ? CXW_SUCCESS : st;
            },
            c.st);
        add(
            "cxwStartElementLiteral namespace " + quoted(s), IN_CONTENT,
            [s](cxwWriter w, const Names &) { return cxwStartElementLiteral(w, u(s), u("e")); },
            c.st);
        add(
            "cxwAddAttributeLiteral namespace " + quoted(s), ON_TAG,
            [s](cxwWriter w, const Names &) {
                return cxwAddAttributeLiteral(w, u(s), u("e"), u("v"));
            },
            c.st);
    }
    add(
        "cxwDeclareNamespace NULL", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareNamespace(w, nullptr, u("p"), &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAMESPACE_NAME);
    add(
        "cxwDeclareNamespace the xml namespace with prefix x", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareNamespace(w, u(kXmlNs), u("x"), &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAMESPACE_NAME);
    // Here "" asks for the default namespace and is refused, whereas NULL leaves the prefix open
    // and is accepted for the same name in the test's setup.
    add(
        "cxwDeclareNamespace the xml namespace as the default", IN_CONTENT,
        [](cxwWriter w, const Names &) {
            cxwStatus st = CXW_SUCCESS;
            return cxwDeclareNamespace(w, u(kXmlNs), u(""), &st) ? CXW_SUCCESS : st;
        },
        CXW_BAD_NAMESPACE_NAME);
    return t;
}

// Each refusal in a fresh writer: the status returned and recorded, no byte
// written, and the document, ended, the same as one without the call.
TEST(Validate, EveryRefusalWritesNothingAndLeavesTheDocumentWhole) {
    // A new writer for each row keeps a row's outcome from depending on those before it, so rows
    // can be added or moved freely.
    for (const Refusal &r : refusals()) {
        SCOPED_TRACE(r.what);
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        cxwStatus st;
        Names n;
        // Each declaration overwrites st, which is not looked at here. A failed one shows as a
        // NULL handle in the single assertion after them.
        n.r = cxwDeclareElement(w, nullptr, u("r"), &st);
        n.a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
        n.xmlns = cxwDeclareAttribute(w, nullptr, u("xmlns"), &st);
        n.ns = cxwDeclareNamespace(w, u("urn:n"), u("n"), &st);
        n.xml = cxwDeclareNamespace(w, u(kXmlNs), nullptr, &st);
        ASSERT_TRUE(n.r && n.a && n.xmlns && n.ns && n.xml);
        CaptureSink sink;
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(n.r), CXW_SUCCESS);
        // The text closes the start tag and puts the call in the content of r. Rows that add
        // attributes or namespaces to the tag skip this step, as the tag must still be open for
        // them.
        if (r.where == IN_CONTENT) {
            ASSERT_EQ(cxwAddText(w, u("x")), CXW_SUCCESS);
        }
        // A copy, because sink.out goes on growing. It is compared before the element is ended,
        // when the refused call is the only one that could have added bytes.
        const std::string before = sink.out;

        EXPECT_EQ(r.call(w, n), r.st);
        // Asked straight after the call, before the ending calls can come between. The status is
        // compared by its message, which the same writer supplies for r.st.
        EXPECT_STREQ(cxwLastErrorMessage(w), cxwGetErrorMessage(w, r.st));
        EXPECT_EQ(sink.out, before);

        // Both endings must succeed: a refusal concerns its own call and must not leave the writer
        // in a failed state. The full output then shows that nothing was held back and written
        // later, such as an attribute kept with the pending tag.
        EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
        EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_EQ(sink.out, r.where == IN_CONTENT ? "<r>x</r>" : "<r></r>");
        cxwDispose(w);
    }
}

// Every call given a NULL handle touches no writer and answers as the
// interface says.
TEST(Validate, NullHandles) {
    // Shared by the three declaring rows of the table below, each of which overwrites it.
    cxwStatus st = CXW_SUCCESS;
    const constUtf8 s = u("s");
    unsigned char out[4];
    // The calls run while this array is being initialised, from top to bottom. In the declaring
    // rows the comma makes the call finish before st is read, so each row copies its own status
    // before the next one changes it. The loop afterwards only compares.
    const struct {
        const char *call;
        cxwStatus got, want;
    } calls[] = {
        {"cxwStartDocFile", cxwStartDocFile(nullptr, stdout), CXW_SEQUENCE_ERROR},
        {"cxwStartDocSender", cxwStartDocSender(nullptr, nullptr), CXW_SEQUENCE_ERROR},
        {"cxwEndDocument", cxwEndDocument(nullptr), CXW_SEQUENCE_ERROR},
        {"cxwAbandonDocument", cxwAbandonDocument(nullptr), CXW_SEQUENCE_ERROR},
        {"cxwStartElement", cxwStartElement(nullptr), CXW_BAD_NAME},
        {"cxwEndElement", cxwEndElement(nullptr), CXW_SEQUENCE_ERROR},
        {"cxwAddNamespace", cxwAddNamespace(nullptr, s), CXW_BAD_NAMESPACE_NAME},
        {"cxwUnsetDefaultNamespace", cxwUnsetDefaultNamespace(nullptr), CXW_SEQUENCE_ERROR},
        {"cxwAddAttribute", cxwAddAttribute(nullptr, s), CXW_BAD_NAME},
        {"cxwAddBoundedAttribute", cxwAddBoundedAttribute(nullptr, s, s + 1), CXW_BAD_NAME},
        {"cxwAddCountedAttribute", cxwAddCountedAttribute(nullptr, s, 1), CXW_BAD_NAME},
        {"cxwAddText", cxwAddText(nullptr, s), CXW_SEQUENCE_ERROR},
        {"cxwAddBoundedText", cxwAddBoundedText(nullptr, s, s + 1), CXW_SEQUENCE_ERROR},
        {"cxwAddCountedText", cxwAddCountedText(nullptr, s, 1), CXW_SEQUENCE_ERROR},
        {"cxwAddCharacter", cxwAddCharacter(nullptr, 'a'), CXW_SEQUENCE_ERROR},
        {"cxwComment", cxwComment(nullptr, s), CXW_SEQUENCE_ERROR},
        {"cxwPI", cxwPI(nullptr, s, s), CXW_SEQUENCE_ERROR},
        {"cxwStartElementLiteral", cxwStartElementLiteral(nullptr, nullptr, s), CXW_SEQUENCE_ERROR},
        {"cxwAddAttributeLiteral", cxwAddAttributeLiteral(nullptr, nullptr, s, s),
         CXW_SEQUENCE_ERROR},
        {"cxwCheckText", cxwCheckText(nullptr, s), CXW_BAD_UTF8},
        {"cxwDeclareNamespace", (cxwDeclareNamespace(nullptr, s, s, &st), st),
         CXW_BAD_NAMESPACE_NAME},
        {"cxwDeclareElement", (cxwDeclareElement(nullptr, nullptr, s, &st), st), CXW_BAD_NAME},
        {"cxwDeclareAttribute", (cxwDeclareAttribute(nullptr, nullptr, s, &st), st), CXW_BAD_NAME},
    };
    for (const auto &c : calls)
        EXPECT_EQ(c.got, c.want) << c.call;
    // With the status pointer NULL as well, the NULL result is the only answer a caller gets, and
    // the call must not write through that pointer.
    EXPECT_EQ(cxwDeclareNamespace(nullptr, s, s, nullptr), nullptr);
    EXPECT_EQ(cxwDeclareElement(nullptr, nullptr, s, nullptr), nullptr);
    EXPECT_EQ(cxwDeclareAttribute(nullptr, nullptr, s, nullptr), nullptr);
    EXPECT_EQ(cxwGetNamespacePrefix(nullptr), nullptr);
    // Nothing is removed, so the count is 0. The buffer out is never filled here, and its contents
    // must not be read after this call.
    EXPECT_EQ(cxwScrubText(nullptr, s, out), 0);
    EXPECT_EQ(cxwCharClass(nullptr, 'a'), 0);
    EXPECT_EQ(cxwGetUserData(nullptr), nullptr);
    EXPECT_EQ(cxwGetAlloc(nullptr), nullptr);
    EXPECT_EQ(cxwGetDealloc(nullptr), nullptr);
    EXPECT_STREQ(cxwLastErrorMessage(nullptr), "Unknown status");
    // Messages for known statuses do not need a writer. A number that is no status gets the same
    // text as asking a missing writer for its last one.
    EXPECT_STREQ(cxwGetErrorMessage(nullptr, CXW_BAD_NAME), "Bad NAME");
    EXPECT_STREQ(cxwGetErrorMessage(nullptr, cxwStatus(99)), "Unknown status");
    // These five return nothing to compare; the test is that they come back at all.
    cxwSetUserData(nullptr, out);
    cxwSetAlloc(nullptr, nullptr);
    cxwSetDealloc(nullptr, nullptr);
    cxwDispose(nullptr);
    cxwSetCharProps(nullptr);

    // A document needs a stream, or a sender with all three callbacks.
    cxwWriter d = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    CaptureSink sink;
    cxwSetUserData(d, &sink);
    // With a live writer, a missing stream or sender is an I/O error. The table above passes a
    // NULL writer and a NULL sender together and expects a sequence error, so the writer is looked
    // at first.
    EXPECT_EQ(cxwStartDocFile(d, nullptr), CXW_IO_ERROR);
    EXPECT_EQ(cxwStartDocSender(d, nullptr), CXW_IO_ERROR);
    for (int hole = 0; hole < 3; ++hole) {
        // A fresh copy of the complete sender each time, so that exactly one callback is missing:
        // send, then sendBounded, then flush. Without the copy the holes would add up and the
        // later rounds would prove nothing new.
        cxwSender partial = *sink.sender();
        if (hole == 0) partial.send = nullptr;
        if (hole == 1) partial.sendBounded = nullptr;
        if (hole == 2) partial.flush = nullptr;
        EXPECT_EQ(cxwStartDocSender(d, &partial), CXW_IO_ERROR) << hole;
    }
    // Refused, the writer still has no document.
    EXPECT_EQ(cxwStartElementLiteral(d, nullptr, u("r")), CXW_SEQUENCE_ERROR);
    cxwDispose(d);

    // The checks of a live writer given NULL text.
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cxwCheckText(w, nullptr), CXW_BAD_UTF8);
    // Input and output are left out in turn. Both give 0, the same count as for text with nothing
    // to remove, so the result alone does not tell a caller that a pointer was NULL.
    EXPECT_EQ(cxwScrubText(w, nullptr, out), 0);
    EXPECT_EQ(cxwScrubText(w, s, nullptr), 0);
    // Two different NULLs: first no pointer to advance at all, then a pointer that is there but
    // holds NULL. Both answer -1, the value that malformed input gives.
    constUtf8 *none = nullptr;
    EXPECT_EQ(cxwNextUnicodeChar(none), -1);
    constUtf8 nothing = nullptr;
    EXPECT_EQ(cxwNextUnicodeChar(&nothing), -1);
    cxwDispose(w);
}

} // namespace
