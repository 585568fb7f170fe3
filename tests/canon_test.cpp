// cxwcanon, the canonicalizer, against libxml2's own canonical XML 1.0: real
// documents installed by Debian packages (a few dozen copied into
// tests/data/canon/real, and with CXW_CANON_INSTALLED=1 every SVG, XML and
// XSL file under /usr/share and every other file there that begins with an
// XML declaration), documents of the property test's generator,
// and hostile input, which must be refused with one line that says where
// and why.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <iconv.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "canon.h"
#include "support/canonRun.h"
#include "support/cookie.h"
#include "support/oracle.h"
#include "support/session.h"

namespace fs = std::filesystem;

namespace {

using cxwtest::Canon;

// Runs the canonicalizer in-process on bytes, named "doc" in messages.
Canon canonicalize(const std::string &bytes, bool comments = true) {
    canon::Options options;
    options.comments = comments;
    return cxwtest::canonicalizeBytes(bytes, options);
}

// Where a document was cut, for messages.
std::string entry(const std::string &doc, size_t cut) {
    return "cut at byte " + std::to_string(cut) + " of " + cxwtest::quoted(doc.substr(0, 60));
}

using cxwtest::readFile;

// The canonicalizer's output equals libxml2's canonical form, with comments
// and without.
::testing::AssertionResult sameAsLibxml2(const std::string &bytes) {
    for (bool comments : {true, false}) {
        std::string expected;
        auto lib = cxwtest::libxml2Canonical(bytes, comments, &expected);
        if (!lib) return lib;
        Canon c = canonicalize(bytes, comments);
        if (!c.ok)
            return ::testing::AssertionFailure()
                   << "refused a document libxml2 canonicalizes: " << c.error;
        if (c.out != expected) {
            size_t i = 0;
            while (i < c.out.size() && i < expected.size() && c.out[i] == expected[i])
                ++i;
            size_t from = i > 40 ? i - 40 : 0;
            return ::testing::AssertionFailure()
                   << (comments ? "" : "without comments: ") << "first difference at byte " << i
                   << "\n  cxwcanon: ..." << cxwtest::quoted(c.out.substr(from, 100))
                   << "\n  libxml2:  ..." << cxwtest::quoted(expected.substr(from, 100));
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- What canonical XML changes ---------------------------------------------

TEST(Canon, RewritesTheDocumentIntoItsCanonicalForm) {
    struct Case {
        const char *what, *in, *out;
    };
    const Case cases[] = {
        {"XML declaration, DTD and white space outside the root go; comments and PIs around "
         "the root are separated by line feeds",
         "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<!DOCTYPE r>\n\n<!--a-->  "
         "<?p x?>\n<r/>\n\n<!--b-->\n",
         "<!--a-->\n<?p x?>\n<r></r>\n<!--b-->"},
        {"attributes sorted, double quotes, values escaped and normalised",
         "<r z='1' a=\"x\ty\" b='&quot;&lt;&gt;&#9;&#10;&#13;' c='a\nb'/>",
         "<r a=\"x y\" b=\"&quot;&lt;>&#x9;&#xA;&#xD;\" c=\"a b\" z=\"1\"></r>"},
        {"text escaped, CDATA sections become text, character references resolved",
         "<r>&#65;&#x42; a&gt;b <![CDATA[<&>]]> &#13;\r\n</r>",
         "<r>AB a&gt;b &lt;&amp;&gt; &#xD;\n</r>"},
        {"internal entities expanded, attribute defaults applied",
         "<!DOCTYPE r [<!ENTITY e 'x<i>&amp;</i>y'><!ATTLIST i k CDATA 'v' n NMTOKENS ' a  b '>"
         "<!-- in the DTD --><?dtd pi?>]><r>&e;<i n='  c   d '/></r>",
         "<r>x<i k=\"v\" n=\"a b\">&amp;</i>y<i k=\"v\" n=\"c d\"></i></r>"},
        {"namespace declarations first, by prefix; unused ones kept, repeated ones dropped",
         "<p:r xmlns:z='urn:z' b:x='1' xmlns:p='urn:p' a='2' xmlns:b='urn:b' xmlns='urn:d'>"
         "<e xmlns:p='urn:p' xmlns='urn:d'><f xmlns=''/></e></p:r>",
         "<p:r xmlns=\"urn:d\" xmlns:b=\"urn:b\" xmlns:p=\"urn:p\" xmlns:z=\"urn:z\" a=\"2\" "
         "b:x=\"1\"><e><f xmlns=\"\"></f></e></p:r>"},
        {"names keep their prefixes where one namespace is bound through several",
         "<svg xmlns='urn:s' xmlns:svg='urn:s'><svg:g a='1' svg:b='2'/><g xmlns:x='urn:s' "
         "x:c='3' svg:d='4'><svg:h/></g></svg>",
         "<svg xmlns=\"urn:s\" xmlns:svg=\"urn:s\"><svg:g a=\"1\" svg:b=\"2\"></svg:g><g "
         "xmlns:x=\"urn:s\" x:c=\"3\" svg:d=\"4\"><svg:h></svg:h></g></svg>"},
        {"a namespace bound through a second prefix only further on",
         "<r xmlns:a='urn:u'><a:e a:x='1'/><f xmlns:b='urn:u'><a:g b:y='2' a:z='3'/><b:h/></f>"
         "<a:i/></r>",
         "<r xmlns:a=\"urn:u\"><a:e a:x=\"1\"></a:e><f xmlns:b=\"urn:u\"><a:g b:y=\"2\" "
         "a:z=\"3\"></a:g><b:h></b:h></f><a:i></a:i></r>"},
        {"the xml prefix, never declared", "<xml:r xml:lang='en'><e xml:space='preserve'/></xml:r>",
         "<xml:r xml:lang=\"en\"><e xml:space=\"preserve\"></e></xml:r>"},
        {"a needless xmlns=\"\" is dropped; PI data keeps its inner white space",
         "<r><e xmlns=''><?t  a  b ?></e></r>", "<r><e><?t a  b ?></e></r>"},
        {"other encodings come out as UTF-8",
         "<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9'>\xE0\xFF</r>",
         "<r a=\"\xC3\xA9\">\xC3\xA0\xC3\xBF</r>"},
        {"single-byte encodings expat does not know itself",
         "<?xml version='1.0' encoding='windows-1252'?><r>\x80\x9F</r>",
         "<r>\xE2\x82\xAC\xC5\xB8</r>"},
        {"ASCII under another name", "<?xml version='1.0' encoding='ASCII'?><r>a</r>", "<r>a</r>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Canon r = canonicalize(c.in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(sameAsLibxml2(c.in));
    }
}

// A character reference in an entity's value puts its character into the
// replacement text, where no line-end handling reaches it: in text a
// carriage return stays one (libxml2 makes it a line feed); in an attribute
// value it is white space, which normalisation makes a space.
TEST(Canon, CarriageReturnOfAnEntityValueStays) {
    Canon r = canonicalize("<!DOCTYPE r [<!ENTITY e 'b&#13;c'>]><r a='&e;'>&e;</r>");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "<r a=\"b c\">b&#xD;c</r>");
}

TEST(Canon, WithoutCommentsDropsEveryComment) {
    Canon r = canonicalize("<!--a--><r><!--b-->t<?p?></r><!--c-->", false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "<r>t<?p?></r>");
}

// UTF-16LE with a byte order mark, of ASCII text and code units.
std::string utf16le(const std::string &ascii, std::vector<unsigned short> units = {}) {
    std::string le = "\xFF\xFE";
    for (char c : ascii)
        le += std::string{c, '\0'};
    for (unsigned short unit : units)
        le += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return le;
}

// The same code units big-endian, with or without the byte order mark.
std::string utf16be(const std::string &le, bool mark = true) {
    std::string be;
    for (size_t i = mark ? 0 : 2; i + 1 < le.size(); i += 2)
        be += std::string{le[i + 1], le[i]};
    return be;
}

TEST(Canon, Utf16Input) {
    const std::string text = "<r a=\"\xE2\x82\xAC\">\xF0\x9F\x98\x80</r>";
    std::string le = utf16le("<r a=\"", {0x20AC}) + utf16le("\">", {0xD83D, 0xDE00}).substr(2) +
                     utf16le("</r>").substr(2);
    // Without the mark, named in the XML declaration.
    std::string declared =
        utf16be(utf16le("<?xml version='1.0' encoding='UTF-16BE'?>") + le.substr(2), false);
    for (const std::string &in : {le, utf16be(le), declared}) {
        SCOPED_TRACE(cxwtest::quoted(in.substr(0, 8)));
        Canon r = canonicalize(in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, text);
        EXPECT_TRUE(sameAsLibxml2(in));
    }
}

// ---- The DTD, entities and encodings as XML asks --------------------------

// What the parser includes and what it must pass over: internal parameter
// entities are included; after an external one, never read, declarations
// are not processed (unless the document is standalone), and what depends
// on them is refused; references are checked where an entity is used, in
// text and attribute values alike.  `out` empty: refused with `error`.
TEST(Canon, DeclarationsAsAProcessorThatReadsNothingExternal) {
    struct Case {
        const char *what;
        std::string in, out, error;
        bool libxml2; // libxml2 agrees
    };
    const Case cases[] = {
        {"an internal parameter entity, then an attribute list",
         "<!DOCTYPE r [<!ENTITY % p ''> %p; <!ATTLIST r a CDATA 'd'>]><r/>", "<r a=\"d\"></r>", "",
         true},
        {"an attribute list in a parameter entity",
         "<!DOCTYPE r [<!ENTITY % a \"<!ATTLIST r x CDATA 'dv'>\"> %a;]><r/>", "<r x=\"dv\"></r>",
         "", true},
        {"an entity declared in a parameter entity",
         "<!DOCTYPE r [<!ENTITY % d \"<!ENTITY e 'v'>\"> %d;]><r>&e;</r>", "<r>v</r>", "", true},
        {"a name outside ASCII, declarations complete",
         "<!DOCTYPE r [<!ENTITY % p ''><!ENTITY \xC3\xA9 'v'>]><r a='&\xC3\xA9;'/>",
         "<r a=\"v\"></r>", "", true},
        {"a name outside ASCII, checked by its bytes",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY \xE6\x97\xA5 'v'>]><r a='&\xE6\x97\xA5;'/>",
         "<r a=\"v\"></r>", "", true},
        {"a name outside ASCII, checked by its bytes, ISO-8859-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?><!DOCTYPE r SYSTEM 'r.dtd' "
         "[<!ENTITY \xE9 'v'>]><r a='&\xE9;'/>",
         "<r a=\"v\"></r>", "", true},
        {"a name outside ASCII, checked by its bytes, UTF-16",
         utf16le("<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY ", {0x65E5}) +
             utf16le(" 'v'>]><r a='&", {0x65E5}).substr(2) + utf16le(";'/>").substr(2),
         "<r a=\"v\"></r>", "", true},
        {"a name outside ASCII, checked by its bytes, transcoded",
         "<?xml version='1.0' encoding='windows-1251'?><!DOCTYPE r SYSTEM 'r.dtd' "
         "[<!ENTITY \xE6 'v'>]><r a='&\xE6;'/>",
         "<r a=\"v\"></r>", "", true},
        {"an entity never used may refer to one not declared",
         "<!DOCTYPE r [<!ENTITY % p ''><!ENTITY a '&b;'>]><r/>", "<r></r>", "", true},
        {"after an external parameter entity, no attribute list is processed",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'> %p; <!ATTLIST r a CDATA 'd'>]><r/>", "<r></r>",
         "", false},
        {"after an undeclared parameter entity neither",
         "<!DOCTYPE r [%p; <!ATTLIST r a CDATA 'd'>]><r/>", "<r></r>", "", false},
        {"before it, declarations are processed",
         "<!DOCTYPE r [<!ATTLIST r a CDATA 'd'><!ENTITY e 'v'><!ENTITY % p SYSTEM 'p.ent'> %p;]>"
         "<r>&e;</r>",
         "<r a=\"d\">v</r>", "", true},
        {"in a standalone document they are",
         "<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'> %p; "
         "<!ATTLIST r a CDATA 'd'>]><r/>",
         "<r a=\"d\"></r>", "", true},
        {"an entity declared after an external parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'> %p; <!ENTITY e 'v'>]><r>&e;</r>", "",
         "doc:1:67: entity \"e\" is not declared in the document (external declarations are not "
         "read)",
         false},
        {"an undeclared entity in an attribute value after an internal parameter entity",
         "<!DOCTYPE r [<!ENTITY % p ''> %p;]><r a='x&u;y'/>", "",
         "doc:1:36: entity \"u\" is not declared in the document", false},
        {"... and in text, where no declaration is unread",
         "<!DOCTYPE r [<!ENTITY % p ''> %p;]><r>&u;</r>", "",
         "doc:1:39: entity \"u\" is not declared in the document", false},
        {"an undeclared entity in an attribute value, as in text",
         "<!DOCTYPE r [%p;]><r a='x&u;y'/>", "",
         "doc:1:19: entity \"u\" is not declared in the document (external declarations are not "
         "read)",
         false},
        {"an undeclared entity in the value of an entity used in an attribute",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY a 'x&b;'><!ENTITY b '&u;'>]><r c='&a;'/>", "",
         "entity \"u\" is not declared in the document", false},
        {"an undeclared entity in a default value, where the default is taken",
         "<!DOCTYPE r [<!ENTITY % p ''> %p; <!ATTLIST r b CDATA 'ok' a CDATA 'x&u;y'>]><r/>", "",
         "doc:1:78: entity \"u\" is not declared in the document", false},
        {"... in the value of an entity a default value names",
         "<!DOCTYPE r [<!ENTITY % p ''> %p; <!ENTITY e 'a&u;b'><!ATTLIST r a CDATA 'x&e;y'>]><r/>",
         "", "entity \"u\" is not declared in the document", false},
        {"... in an attribute list a parameter entity declares",
         "<!DOCTYPE r [<!ENTITY % a \"<!ATTLIST r x CDATA 'x&#38;u;y'>\"> %a;]><r/>", "",
         "entity \"u\" is not declared in the document", false},
        {"... but not in an entity value beside that list",
         "<!DOCTYPE r [<!ENTITY % a \"<!ENTITY x '&#38;u;'><!ATTLIST r b CDATA 'ok'>\"> %a;]><r/>",
         "<r b=\"ok\"></r>", "", false},
        {"... in UTF-16",
         utf16le("<!DOCTYPE r [<!ENTITY % p ''> %p; <!ATTLIST r a CDATA '&u;'>]><r/>"), "",
         "entity \"u\" is not declared in the document", false},
        {"a default value never taken may refer to one not declared",
         "<!DOCTYPE r [<!ENTITY % p ''> %p; <!ATTLIST r a CDATA 'x&u;y'>]><r a='v'/>",
         "<r a=\"v\"></r>", "", false},
        {"the first declaration of an attribute is binding, the others ignored",
         "<!DOCTYPE r [<!ENTITY % p ''> %p; <!ATTLIST r a CDATA 'd'><!ATTLIST r a CDATA '&u;'>]>"
         "<r/>",
         "<r a=\"d\"></r>", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Canon r = canonicalize(c.in);
        if (c.out.empty()) {
            EXPECT_FALSE(r.ok) << r.out;
            if (c.error.rfind("doc:", 0) == 0)
                EXPECT_EQ(r.error, c.error);
            else
                EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, c.out);
        if (c.libxml2) {
            EXPECT_TRUE(sameAsLibxml2(c.in));
        }
    }
}

TEST(Canon, VersionNumberIsOneDotDigits) {
    for (const char *v : {"1x0", "", "1", ".0", "2.0", "1.", "1.0a", "1.-1"}) {
        SCOPED_TRACE(v);
        Canon r = canonicalize(std::string("<?xml version='") + v + "'?><r/>");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("doc:1:1: "), std::string::npos) << r.error;
    }
    for (const char *v : {"1.0", "1.1", "1.10"}) {
        SCOPED_TRACE(v);
        Canon r = canonicalize(std::string("<?xml version='") + v + "'?><r/>");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, "<r></r>");
    }
}

// Code units that are no UTF-16 are refused where they stand, with what
// came before them written; a pair split by the reads is one character.
TEST(Canon, Utf16SurrogatesPaired) {
    struct Case {
        const char *what;
        std::string in, where; // columns count the byte order mark
        bool libxml2Refuses;   // at the end, libxml2 takes it for a cut character
    };
    const Case cases[] = {
        {"a high surrogate, then A", utf16le("<r>", {0xD800, 'A'}) + utf16le("</r>").substr(2),
         "doc:1:5: ", true},
        {"a low surrogate alone", utf16le("<r>a", {0xDC00}) + utf16le("</r>").substr(2),
         "doc:1:6: ", true},
        {"two high surrogates",
         utf16le("<r>", {0xD800, 0xD800, 0xDC00}) + utf16le("</r>").substr(2), "doc:1:5: ", true},
        {"a high surrogate at the end", utf16le("<r/>", {0xD800}), "doc:1:6: ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &in : {c.in, utf16be(c.in)}) {
            Canon r = canonicalize(in);
            EXPECT_FALSE(r.ok) << cxwtest::quoted(r.out);
            EXPECT_EQ(r.error, c.where + "not well-formed (invalid token)");
            if (c.libxml2Refuses) {
                EXPECT_FALSE(cxwtest::libxml2Canonical(in, true, &r.out));
            }
        }
    }
    // A pair across the first read (64 KiB), and one across a later one.
    for (size_t at : {size_t(1) << 16, size_t(3) << 16}) {
        std::string in = utf16le("<r>" + std::string(at / 2 - 5, 'a'), {0xD83D, 0xDE00}) +
                         utf16le("</r>").substr(2);
        ASSERT_EQ(in.substr(at - 2, 2), "\x3D\xD8");
        Canon r = canonicalize(in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, "<r>" + std::string(at / 2 - 5, 'a') + "\xF0\x9F\x98\x80</r>");
    }
}

// Every encoding the C library converts, byte for byte as libxml2 (which
// converts with it too): each single-byte one it lists that keeps ASCII as
// it is (an XML declaration in ASCII names it), with every byte it maps;
// those whose converter composes letters with the marks after them
// (windows-1255, windows-1258); multi-byte ones.
TEST(Canon, EncodingsTheCLibraryConverts) {
    // The code points of each byte, converted alone (-1: none, -2: the
    // first of several bytes).
    auto table = [](const char *encoding, std::vector<long> *points) {
        iconv_t cd = iconv_open("UTF-32LE", encoding);
        if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        points->assign(256, -1);
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[16];
            char *ip = &in, *op = reinterpret_cast<char *>(out);
            size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            size_t r = iconv(cd, &ip, &il, &op, &ol);
            if (r == static_cast<size_t>(-1) && errno == EINVAL) (*points)[b] = -2;
            if (r == static_cast<size_t>(-1) ||
                iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1) ||
                sizeof out - ol != 4)
                continue;
            (*points)[b] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<long>(out[3]) << 24;
        }
        iconv_close(cd);
        return true;
    };
    auto xmlChar = [](long c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    struct Case {
        std::string encoding, text; // the text in that encoding
    };
    std::vector<Case> cases = {
        // Hebrew letters with points; Vietnamese letters with tone marks,
        // a letter last (which the converter holds back until the end).
        {"windows-1255", "\xF9\xC8\xD1\xEC\xE5\xB9\xED \xF2\xE5\xEC\xED"},
        {"windows-1258", "Ti\xEA\xECng Vi\xEA\xF2t \xD0\xE3 c\xF3 a\xCC a"},
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
        {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC"},
        {"GB18030", "\xD6\xD0\xCE\xC4\x81\x30\x81\x30"},
        {"BIG5", "\xA4\xA4\xA4\xE5"},
    };
    // The encodings the C library lists, by their names in XML's syntax.
    std::FILE *list = popen("iconv -l", "r");
    ASSERT_NE(list, nullptr);
    std::string names;
    for (int c; (c = std::fgetc(list)) != EOF;)
        names += static_cast<char>(c);
    pclose(list);
    int singleByte = 0;
    std::istringstream words(names);
    for (std::string name; words >> name;) {
        while (!name.empty() && (name.back() == ',' || name.back() == '/'))
            name.pop_back();
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                   "0123456789._-") != std::string::npos)
            continue;
        std::vector<long> points;
        if (!table(name.c_str(), &points)) continue;
        bool ascii = true, single = true;
        for (int b = 0; b < 256; ++b) {
            if (points[b] == -2) single = false;
            if (b >= 0x20 && b < 0x7F && points[b] != b) ascii = false;
            if ((b == 0x9 || b == 0xA || b == 0xD) && points[b] != b) ascii = false;
        }
        if (!single || !ascii) continue;
        std::string text;
        for (int b = 0x80; b < 0x100; ++b)
            if (points[b] >= 0x80 && xmlChar(points[b])) text += static_cast<char>(b);
        cases.push_back({name, text});
        ++singleByte;
    }
    EXPECT_GE(singleByte, 100) << names.substr(0, 200);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string in = "<?xml version='1.0' encoding='" + c.encoding + "'?>\n<r a='" + c.text +
                         "'>" + c.text + "</r>";
        Canon r = canonicalize(in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(sameAsLibxml2(in));
    }
    // Bytes the encoding does not have, at their place.
    Canon bad = canonicalize("<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\x93\xFA\xFF</r>");
    EXPECT_EQ(bad.error, "doc:2:5: not well-formed (invalid token)");
    EXPECT_EQ(bad.out, "<r>\xE6\x97\xA5"); // what came before
    Canon cut = canonicalize("<?xml version='1.0' encoding='Shift_JIS'?><r>\x93");
    EXPECT_FALSE(cut.ok);
}

// A token larger than many reads, and text in pieces larger than the runs
// it is collected in: each comes out whole, in the encodings expat reads
// and in one transcoded.
TEST(Canon, TokensLargerThanTheReads) {
    const std::string big(3 << 20, 'x');
    for (const char *encoding : {"UTF-8", "windows-1252"}) {
        SCOPED_TRACE(encoding);
        std::string decl = std::string("<?xml version='1.0' encoding='") + encoding + "'?>";
        Canon attr = canonicalize(decl + "<r a='" + big + "'/>");
        ASSERT_TRUE(attr.ok) << attr.error;
        EXPECT_EQ(attr.out, "<r a=\"" + big + "\"></r>");
        Canon comment = canonicalize(decl + "<r><!--" + big + "--></r>");
        ASSERT_TRUE(comment.ok) << comment.error;
        EXPECT_EQ(comment.out, "<r><!--" + big + "--></r>");
        Canon text = canonicalize(decl + "<r>a" + big + "&amp;</r>");
        ASSERT_TRUE(text.ok) << text.error;
        EXPECT_EQ(text.out, "<r>a" + big + "&amp;</r>");
    }
}

// ---- Real documents ---------------------------------------------------------

TEST(Canon, RealDocumentsAsLibxml2) {
    int n = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(CXW_CANON_DATA) / "real")) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_TRUE(sameAsLibxml2(readFile(entry.path())));
        ++n;
    }
    EXPECT_GE(n, 30);
}

bool startsAsXml(const fs::path &p) {
    char head[8] = {};
    std::ifstream(p, std::ios::binary).read(head, sizeof head);
    std::string h(head, sizeof head);
    if (h.rfind("\xEF\xBB\xBF", 0) == 0) h.erase(0, 3);
    return h.rfind("<?xml", 0) == 0;
}

// Every document installed under /usr/share: opt-in, it takes a while.
TEST(Canon, InstalledDocumentsAsLibxml2) {
    if (std::getenv("CXW_CANON_INSTALLED") == nullptr)
        GTEST_SKIP() << "set CXW_CANON_INSTALLED=1 to canonicalize every document installed";
    int same = 0, refusedByBoth = 0, refusedHere = 0, failures = 0;
    // Each file by its name or by its XML declaration (Maven POMs, XHTML,
    // fontconfig, polkit, schemas...).
    auto keep = [](const fs::path &p) {
        std::string ext = p.extension().string();
        return ext == ".svg" || ext == ".xml" || ext == ".xsl" || startsAsXml(p);
    };
    cxwtest::forEachInstalledFile(keep, [&](const fs::path &p, const std::string &bytes) {
        std::string expected;
        if (!cxwtest::libxml2Canonical(bytes, true, &expected)) {
            // A document libxml2 refuses must be refused here too.
            Canon c = canonicalize(bytes);
            if (c.ok) {
                ++failures;
                ADD_FAILURE() << p << ": accepted, but libxml2 refuses it";
            } else {
                ++refusedByBoth;
            }
            return;
        }
        auto r = sameAsLibxml2(bytes);
        if (!r && canonicalize(bytes).error.find("external entity") != std::string::npos) {
            // libxml2, not allowed to load it either, drops it.
            ++refusedHere;
        } else if (r) {
            ++same;
        } else {
            ++failures;
            ADD_FAILURE() << p << ": " << r.message();
        }
    });
    std::printf("%d documents as libxml2, %d refused by both, %d refused for an external entity "
                "only here, %d failures\n",
                same, refusedByBoth, refusedHere, failures);
}

// ---- Generated documents ----------------------------------------------------
// The property test's documents (CXW_PROPERTY_DOCS of them, default 1500).

// libxml2's own serialisation of a document, which is not canonical: an XML
// declaration, empty-element tags, its own escaping, attributes in reverse
// order, each element's namespace declarations repeated on its children (a
// canonical form drops them) and an unused one on every root (which it
// keeps); in UTF-16 when asked.
void reverseAttributes(xmlNodePtr n) {
    for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        xmlAttrPtr reversed = nullptr;
        for (xmlAttrPtr a = n->properties; a != nullptr;) {
            xmlAttrPtr next = a->next;
            a->prev = next;
            a->next = reversed;
            reversed = a;
            a = next;
        }
        if (reversed) reversed->prev = nullptr;
        n->properties = reversed;
        reverseAttributes(n->children);
    }
}

bool declares(xmlNodePtr n, const xmlChar *prefix) {
    for (xmlNsPtr ns = n->nsDef; ns != nullptr; ns = ns->next)
        if (xmlStrEqual(ns->prefix, prefix)) return true;
    return false;
}

void repeatDeclarations(xmlNodePtr parent) {
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        for (xmlNsPtr ns = parent->nsDef; ns != nullptr; ns = ns->next)
            if (!declares(c, ns->prefix)) xmlNewNs(c, ns->href, ns->prefix);
        repeatDeclarations(c);
    }
}

std::string reserialize(const std::string &bytes, bool utf16) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (doc == nullptr) return "";
    xmlNodePtr root = xmlDocGetRootElement(doc);
    reverseAttributes(root);
    repeatDeclarations(root);
    if (!declares(root, reinterpret_cast<const xmlChar *>("zz")))
        xmlNewNs(root, reinterpret_cast<const xmlChar *>("urn:x-test:unused"),
                 reinterpret_cast<const xmlChar *>("zz"));
    xmlChar *out = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc, &out, &len, utf16 ? "UTF-16" : "UTF-8");
    std::string r(reinterpret_cast<char *>(out), static_cast<size_t>(len));
    xmlFree(out);
    xmlFreeDoc(doc);
    return r;
}

TEST(Canon, GeneratedDocumentsAsLibxml2) {
    using namespace cxwtest::session;
    int docs = 0, failures = 0;
    const char *wanted = std::getenv("CXW_PROPERTY_DOCS");
    const int target = wanted ? std::atoi(wanted) : 1500;
    for (unsigned seed = 1; docs < target && failures < 3; ++seed) {
        Generator gen(seed);
        Outcome outcome = Executor(false).run(gen.session(1 + static_cast<int>(seed % 4)));
        for (const DocResult &d : outcome.docs) {
            if (!d.accepted) continue;
            ++docs;
            // The writer's document is canonical already; libxml2's
            // serialisation of it is not.
            Canon same = canonicalize(d.bytes);
            if (!same.ok || same.out != d.bytes) {
                ++failures;
                ADD_FAILURE() << "seed " << seed
                              << ": canonical input not kept: " << cxwtest::quoted(d.bytes) << "\n"
                              << (same.ok ? cxwtest::quoted(same.out) : same.error);
                continue;
            }
            std::string other = reserialize(d.bytes, docs % 3 == 0);
            auto r = sameAsLibxml2(other);
            if (!r) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << ": " << r.message() << "\ndocument "
                              << cxwtest::quoted(other);
            }
        }
    }
}

// ---- Running the program ----------------------------------------------------

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs cxwcanon with args (shell words) in a directory of its own that
// holds `files` (name, content), stdin from `input` unless empty.
ToolRun runTool(const std::string &args, const std::string &input = "",
                const std::string &redirect = "",
                const std::vector<std::pair<std::string, std::string>> &files = {}) {
    static int counter = 0;
    fs::path dir = fs::path(::testing::TempDir()) /
                   ("cxwcanon." + std::to_string(getpid()) + "." + std::to_string(++counter));
    fs::create_directories(dir);
    std::ofstream(dir / "in", std::ios::binary) << input;
    for (const auto &f : files)
        std::ofstream(dir / f.first, std::ios::binary) << f.second;
    std::string cmd = "cd '" + dir.string() + "' && '" CXW_CANON_TOOL "' " + args + " <in " +
                      (redirect.empty() ? ">out" : redirect) + " 2>err";
    int st = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    r.out = readFile(dir / "out");
    r.err = readFile(dir / "err");
    fs::remove_all(dir);
    return r;
}

// ---- Hostile and broken input -----------------------------------------------

// Each with its exit status and its one line on standard error.
TEST(CanonTool, RefusesWhatItCannotCanonicalize) {
    const std::string laughs = [] {
        std::string d = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
        for (int i = 1; i <= 9; ++i)
            d += "<!ENTITY l" + std::to_string(i) + " '" + [&] {
                std::string s;
                for (int k = 0; k < 10; ++k)
                    s += "&l" + std::to_string(i - 1) + ";";
                return s;
            }() + "'>";
        return d + "]><r>&l9;</r>";
    }();
    auto nested = [](int depth) {
        std::string d;
        for (int i = 0; i < depth; ++i)
            d += "<e>";
        for (int i = 0; i < depth; ++i)
            d += "</e>";
        return d;
    };
    struct Case {
        std::string what, in, error;
    };
    const Case cases[] = {
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>\n<r>&x;</r>",
         "doc:2:4: external entity \"file:///etc/passwd\" is not loaded (external entities are "
         "never read)"},
        {"external entity from the network",
         "<!DOCTYPE r [<!ENTITY x PUBLIC 'p' 'http://example.org/x'>]><r>&x;</r>",
         "external entity \"http://example.org/x\" is not loaded"},
        {"entity of an external DTD, which is never read",
         "<!DOCTYPE r SYSTEM 'http://example.org/r.dtd'><r>&x;</r>",
         "doc:1:50: entity \"x\" is not declared in the document (external declarations are not "
         "read)"},
        // Where the DTD hides declarations, expat would drop a reference to an
        // undeclared entity from an attribute value.
        {"undeclared entity in an attribute, external DTD",
         "<!DOCTYPE r SYSTEM 'r.dtd'>\n<r a='x&y;z'/>",
         "doc:2:1: entity \"y\" is not declared in the document"},
        {"undeclared entity in an attribute of an entity's element",
         "<!DOCTYPE r SYSTEM 'r.dtd' [<!ENTITY e \"<i a='&u;'/>\">]><r>&e;</r>",
         "entity \"u\" is not declared in the document"},
        {"undeclared entity in an attribute, declarations in a parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'>%p;]><r><i a='&q;'/></r>",
         "doc:1:50: entity \"q\" is not declared in the document"},
        {"undeclared entity in an attribute, UTF-16",
         utf16le("<!DOCTYPE r SYSTEM 'r.dtd'><r a='&y;'/>"),
         "doc:1:29: entity \"y\" is not declared in the document"},
        {"undeclared entity in an attribute, UTF-16 big-endian without byte order mark",
         utf16be(utf16le("<!DOCTYPE r SYSTEM 'r.dtd'><r a='&y;'/>"), false),
         "doc:1:28: entity \"y\" is not declared in the document"},
        {"undeclared entity in a standalone document",
         "<?xml version='1.0' standalone='yes'?>"
         "<!DOCTYPE r SYSTEM 'r.dtd'><r a='&y;'/>",
         "undefined entity"},
        {"billion laughs", laughs,
         "limit on input amplification factor (from DTD and entities) breached"},
        {"nesting beyond the limit", nested(canon::kMaxDepth + 1),
         "elements nested deeper than 10000 levels"},
        {"encoding nobody knows", "<?xml version='1.0' encoding='x-unknown'?><r/>",
         "doc:1:31: unknown encoding"},
        {"an encoding's name with a converter's option",
         "<?xml version='1.0' encoding='UTF-8//IGNORE'?><r/>",
         "doc:1:36: XML declaration not well-formed"},
        {"byte outside ASCII in an ASCII document",
         "<?xml version='1.0' encoding='ASCII'?><r>\xE9</r>",
         "doc:1:42: not well-formed (invalid token)"},
        {"malformed UTF-8", "<r>a\xC3(</r>", "doc:1:5: not well-formed (invalid token)"},
        // A limit of the parser, which knows the names of XML 1.0's 4th
        // edition only (U+0870 is a letter of Unicode 14).
        {"a name of the 5th edition only", "<r\xE0\xA1\xB0/>",
         "doc:1:3: not well-formed (invalid token)"},
        {"UTF-16 declared, bytes ASCII", "<?xml version='1.0' encoding='UTF-16'?><r/>",
         "doc:1:31: encoding specified in XML declaration is incorrect"},
        {"truncated in a tag", "<r><e a='1", "doc:1:4: unclosed token"},
        {"truncated in content", "<r><e>text", "doc:1:11: no element found"},
        {"empty input", "", "doc:1:1: no element found"},
        {"mismatched end tag", "<r>\n<e></r>", "doc:2:6: mismatched tag"},
        {"unbound prefix", "<p:r/>", "doc:1:1: unbound prefix"},
        {"one attribute twice under two prefixes",
         "<r xmlns:a='urn:u' xmlns:b='urn:u' a:x='1' b:x='2'/>", "doc:1:1: duplicate attribute"},
        {"prefix undeclared", "<r xmlns:p='urn:u'><e xmlns:p=''/></r>",
         "doc:1:20: must not undeclare prefix"},
        {"xml prefix bound elsewhere", "<r xmlns:xml='urn:u'/>", "doc:1:1: reserved prefix (xml)"},
        {"relative namespace name", "<r xmlns='a/b'/>",
         "doc:1:1: relative namespace name \"a/b\": canonical XML has no form for it"},
        {"relative namespace name of a prefix", "<r><e xmlns:p='#f'/></r>",
         "relative namespace name \"#f\""},
        // The message stays one line whatever the document's values hold.
        {"relative namespace name with a line feed", "<r xmlns='a&#10;b'/>",
         "relative namespace name \"a&#xA;b\": canonical"},
        {"external entity named with a line feed",
         "<!DOCTYPE r [<!ENTITY x SYSTEM 'a\nb'>]><r>&x;</r>",
         "external entity \"a&#xA;b\" is not loaded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = runTool("", c.in, ">/dev/null");
        EXPECT_EQ(r.status, 1);
        std::string error = c.error;
        if (error.rfind("doc:", 0) == 0) error.replace(0, 3, "standard input");
        EXPECT_EQ(r.err.rfind("cxwcanon: standard input:", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    // Exactly at the limit the document is accepted.
    Canon deep = canonicalize(nested(canon::kMaxDepth));
    EXPECT_TRUE(deep.ok) << deep.error;
}

// External declarations and entities are never read, even where the files
// are at hand beside the document: no default, no declaration, no text of
// theirs reaches the output.
TEST(CanonTool, NeverReadsExternalFiles) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"ext.dtd", "<!ATTLIST r a CDATA 'from-dtd'><!ENTITY e 'from-dtd'>"},
        {"ext.ent", "from-file"}};
    struct Case {
        const char *what, *in;
        int status;
        const char *out, *error;
    };
    const Case cases[] = {
        {"external DTD", "<!DOCTYPE r SYSTEM 'ext.dtd'><r/>", 0, "<r></r>", ""},
        {"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM 'ext.dtd'>%p;]><r/>", 0,
         "<r></r>", ""},
        {"entity of the external DTD", "<!DOCTYPE r SYSTEM 'ext.dtd'><r>&e;</r>", 1, "",
         "entity \"e\" is not declared in the document"},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM 'ext.ent'>]><r>&x;</r>", 1, "",
         "external entity \"ext.ent\" is not loaded"},
    };
    // (A refused document here stops with the start tag of r still pending.)
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = runTool("in", c.in, "", files);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// What was written before a fault is the canonical form of the document up
// to that point, and nothing more.
TEST(Canon, OutputBeforeAFaultIsCanonical) {
    Canon r = canonicalize("<!--c--><r a='1'><e>text</e><f>more</g></r>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "<!--c-->\n<r a=\"1\"><e>text</e><f>more");
}

// The same for every place a document may end too early: each cut of a
// real document, of one in UTF-16 and of one with an internal subset, gives
// the start of the whole document's canonical form (all of it when only
// markup after the root was cut), and a refusal says where.
TEST(Canon, TruncatedDocumentGivesTheStartOfItsCanonicalForm) {
    std::vector<std::string> docs = {
        utf16le("<r a='1'>x<!--c--><e>y</e></r>"),
        "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e 'x<i a=\"&amp;\">t</i>'>"
        "<!ATTLIST i k CDATA 'v'>]>\n<!--a--><r xmlns='urn:r' xmlns:p='urn:p'>\r\n"
        "&e;&#233;<![CDATA[<]]>\xC3\xA9<p:e p:a='b'/><?t d?></r>\n<!--z-->\n"};
    for (const auto &entry : fs::directory_iterator(fs::path(CXW_CANON_DATA) / "real"))
        if (docs.size() < 12) docs.push_back(readFile(entry.path()));
    for (const std::string &doc : docs) {
        Canon whole = canonicalize(doc);
        ASSERT_TRUE(whole.ok) << whole.error;
        // Every byte of short documents, about 300 places in longer ones.
        size_t step = doc.size() / 300 + 1;
        for (size_t cut = 0; cut < doc.size(); cut += step) {
            SCOPED_TRACE(entry(doc, cut));
            Canon part = canonicalize(doc.substr(0, cut));
            EXPECT_EQ(part.out, whole.out.substr(0, part.out.size()));
            if (!part.ok) {
                EXPECT_EQ(part.error.rfind("doc:", 0), 0u) << part.error;
                EXPECT_EQ(part.error.find('\n'), std::string::npos) << part.error;
            }
        }
    }
}

// A failed write at any point: refused with a message about the output, and
// what the stream took is the start of the canonical form.
TEST(Canon, WriteFailureAtEveryWrite) {
    std::string doc = "<!--a--><r xmlns:p='urn:p' b='2' a='1'><p:e>" + std::string(5000, 't') +
                      "</p:e><?p?>&#x10000;</r><!--z-->";
    Canon whole = canonicalize(doc);
    ASSERT_TRUE(whole.ok) << whole.error;
    for (bool partial : {false, true}) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE("write " + std::to_string(k) + (partial ? ", taking half" : ""));
            cxwtest::CookieStream sink;
            sink.failWrite(k, true, partial);
            std::FILE *in = std::tmpfile();
            std::fwrite(doc.data(), 1, doc.size(), in);
            std::rewind(in);
            std::string error;
            bool ok = canon::canonicalize(in, "doc", sink.file, canon::Options(), &error);
            std::fclose(in);
            if (ok) {
                // The document needed fewer writes than k.
                EXPECT_EQ(sink.out, whole.out);
                EXPECT_GT(k, 2);
                break;
            }
            EXPECT_EQ(error.rfind("output: ", 0), 0u) << error;
            // The reason the stream gave, where it gave one (a write cut
            // short is no failure of the system's).
            if (!partial) {
                EXPECT_NE(error.find("(Input/output error)"), std::string::npos) << error;
            }
            EXPECT_EQ(sink.out, whole.out.substr(0, sink.out.size()));
        }
    }
}

TEST(CanonTool, ExitStatusesAndMessages) {
    ToolRun ok = runTool("", "<r><!--c--></r>");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "<r><!--c--></r>");
    EXPECT_EQ(ok.err, "");

    ToolRun dash = runTool("--without-comments -", "<r><!--c--></r>");
    EXPECT_EQ(dash.status, 0);
    EXPECT_EQ(dash.out, "<r></r>");

    ToolRun file = runTool("in", "<r>\n<e></r>");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.out, "<r>\n"); // the start tag of e was still pending
    EXPECT_EQ(file.err, "cxwcanon: in:2:6: mismatched tag\n");

    ToolRun piped = runTool("", "<r>");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "cxwcanon: standard input:1:4: no element found\n");

    ToolRun missing = runTool("no-such-file");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "cxwcanon: no-such-file: No such file or directory\n");

    ToolRun unreadable = runTool("/");
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.err, "cxwcanon: /: Is a directory\n");

    ToolRun full = runTool("", "<r>" + std::string(200000, 'x') + "</r>", ">/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err.rfind("cxwcanon: standard output: ", 0), 0u) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

    for (const char *bad : {"--with-nothing", "a b", "--version=1"}) {
        ToolRun usage = runTool(bad);
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_EQ(usage.out, "");
        EXPECT_EQ(usage.err.rfind("cxwcanon: ", 0), 0u) << usage.err;
        EXPECT_NE(usage.err.find("\nUsage: cxwcanon [--without-comments]"), std::string::npos)
            << usage.err;
        EXPECT_NE(usage.err.find("Run 'cxwcanon --help' for the options.\n"), std::string::npos);
    }
    // An argument is shown as it cannot act on the terminal.
    ToolRun escape = runTool("\"$(printf '%s\\033[2Jb' --a)\"");
    EXPECT_EQ(escape.status, 2);
    EXPECT_EQ(escape.err.substr(0, escape.err.find('\n')),
              "cxwcanon: unknown option '--a\\x1B[2Jb'");
}

// --help says what the program does and lists every option; --version gives
// the project's version; both on standard output, whose failure is one.
TEST(CanonTool, HelpAndVersion) {
    ToolRun help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: cxwcanon ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Writes the canonical form of an XML document"), std::string::npos);
    for (const char *option :
         {"--without-comments", "--exclusive", "--prefixes LIST", "--c14n11", "--subtree-id ID",
          "--id-attr ATTRIBUTE", "--enveloped-signature", "--help", "--version"})
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
    EXPECT_NE(help.out.find("\nExit status: 0 "), std::string::npos);
    // The options come before the input, which is not read.
    EXPECT_EQ(runTool("--help no-such-file").out, help.out);

    ToolRun version = runTool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "cxwcanon (cxw) " CXW_CANON_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const char *option : {"--help", "--version"}) {
        ToolRun full = runTool(option, "", ">/dev/full");
        EXPECT_EQ(full.status, 1) << option;
        EXPECT_EQ(full.err, "cxwcanon: standard output: No space left on device\n") << option;
    }
}

} // namespace
