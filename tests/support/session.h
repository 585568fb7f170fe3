// Random call sessions through the whole writing interface: a generator of
// call sequences (from a seed, so a session can be replayed and shrunk) and
// an executor that runs them on a writer while it builds the model each
// accepted document must mean, checking it with libxml2.
//
// A session is one writer writing one to four documents.
#ifndef CXW_TESTS_SUPPORT_SESSION_H
#define CXW_TESTS_SUPPORT_SESSION_H

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace cxwtest {
namespace session {

inline const char *const kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Namespace names are absolute URIs (libxml2 canonicalizes nothing else); one
// holds an ampersand, which is escaped in its declarations.
inline const std::vector<std::string> kNamespaces = {
    "urn:x-test:alpha",     "http://example.org/beta",
    "urn:x-test:q?a=1&b=2", "http://example.org/%C3%A9;d",
    "urn:x-test:epsilon",   kXmlNs,
};
inline const int kXmlNsIndex = 5;
// Preferred (default) prefixes.  None looks like a generated one.
inline const std::vector<std::string> kDefaultPrefixes = {"p",        "q",   "r", "s1",
                                                          "\xC3\xA9", "t.u", "_v"};
// Prefixes given to cxwAddNamespace: some shared with default prefixes, one
// that collides with a generated prefix.
inline const std::vector<std::string> kExplicitPrefixes = {"a", "p", "g1", "q", "b-c"};

struct ElemDef {
    int ns; // index into kNamespaces, -1: none
    std::string local;
};
inline const std::vector<ElemDef> kElements = {
    {-1, "doc"}, {-1, "e"}, {-1, "\xCE\xA9"}, {0, "e"},   {0, "item"},         {1, "e"},
    {1, "x-y"},  {2, "_u"}, {3, "e"},         {4, "z.z"}, {kXmlNsIndex, "xe"},
};
inline const std::vector<ElemDef> kAttributes = {
    {-1, "a"},
    {-1, "b"},
    {-1, "xmlnsfoo"},
    {-1, "\xC3\xA9t\xC3\xA9"},
    {0, "a"},
    {0, "id"},
    {1, "a"},
    {2, "k"},
    {3, "a"},
    {4, "v"},
    {kXmlNsIndex, "lang"},
    {kXmlNsIndex, "space"},
};

// Pieces of text, values, comments and PI data.
inline const std::vector<std::string> kAtoms = {
    "a",
    "b",
    "Z",
    "0",
    " ",
    "&",
    "<",
    ">",
    "\"",
    "'",
    "\t",
    "\n",
    "\r",
    "]]>",
    "?",
    "-",
    "\xC3\xA9",
    "\xE2\x82\xAC",
    "\xEF\xBF\xBD",
    "\xF0\x90\x80\x80",
    "\xF0\x9F\x98\x80",
    "\xF4\x8F\xBF\xBF",
    "&amp;",
    "&#38;",
};
// Pieces no text may hold: malformed UTF-8 and non-XML characters.
inline const std::vector<std::string> kBadAtoms = {
    "\xC3", "\x80", "\x01", "\xEF\xBF\xBE", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\x80",
};
inline const std::vector<int> kChars = {'a',    '&',     '<',     '>',     '\r', '\t',
                                        '\n',   '"',     '\'',    ' ',     0xE9, 0x20AC,
                                        0xFFFD, 0x10000, 0x1F600, 0x10FFFF};
inline const std::vector<int> kBadChars = {0x1, 0xFFFE, 0xFFFF, 0xD800, 0x110000, -5};
inline const std::vector<std::string> kTargets = {"t",      "pi-x", "xml-stylesheet",
                                                  "xmlfoo", "_p",   "\xC3\xA9"};
inline const std::vector<std::string> kBadTargets = {"xml", "XmL", "1x", "a:b", ""};

// ---- Calls ------------------------------------------------------------------

// The bytes of a text in an exactly sized buffer, no terminating NUL: a read
// past the end is caught by the sanitizer build.
class Exact {
  public:
    explicit Exact(const std::string &s) : buf_(s.begin(), s.end()) {}
    const unsigned char *start() const { return buf_.empty() ? &one_ : buf_.data(); }
    const unsigned char *end() const { return start() + buf_.size(); }

  private:
    std::vector<unsigned char> buf_;
    unsigned char one_ = 0;
};

enum class K {
    DeclareNs,        // a: ns index; s1: preferred prefix unless null1
    DeclareElement,   // a: element index
    DeclareAttribute, // a: attribute index
    StartDocSender,
    StartDocFile,
    StartElement, // a: element index
    StartLiteral, // a: ns index or -1; s1: local name
    AddNamespace, // a: ns index; s1: prefix unless null1
    UnsetDefault,
    AddAttribute,    // a: attribute index; s1: value unless null1
    AddBoundedAttr,  // a: attribute index; s1 (in an exactly sized buffer) unless null1
    AddCountedAttr,  // a: attribute index; s1 (in an exactly sized buffer) unless null1
    AddPrefixedAttr, // a: attribute index; s1: value; s2: the prefix to write it with
    AddAttrLiteral,  // a: ns index or -1; s1: name; s2: value
    AddText,         // s1
    AddBounded,      // s1 (in an exactly sized buffer)
    AddCounted,      // s1 (in an exactly sized buffer)
    AddCharacter,    // a: code point
    Comment,         // s1
    PI,              // s1: target; s2: data
    EndElement,
    EndDocument,
};

struct Call {
    explicit Call(K kind, int arg = -1, std::string str1 = "", std::string str2 = "")
        : k(kind), a(arg), s1(std::move(str1)), s2(std::move(str2)) {}
    K k;
    int a;
    std::string s1, s2;
    bool null1 = false;
};

// A C string literal; a hex escape is closed when a hex digit follows.
inline std::string cstr(const std::string &s) {
    std::string r = "\"";
    bool afterHex = false;
    for (unsigned char c : s) {
        if (afterHex && std::isxdigit(c)) r += "\"\"";
        afterHex = false;
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            r += static_cast<char>(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            r += b;
            afterHex = true;
        }
    }
    return r + "\"";
}

inline std::string nsArg(int i) {
    return i < 0 ? "NULL" : cstr(kNamespaces[i]);
}

// A call as the C statement that makes it.
inline std::string show(const Call &c) {
    std::string p1 = c.null1 ? "NULL" : cstr(c.s1);
    switch (c.k) {
    case K::DeclareNs:
        return "ns" + std::to_string(c.a) + " = cxwDeclareNamespace(w, " + nsArg(c.a) + ", " + p1 +
               ", &st);";
    case K::DeclareElement: {
        const ElemDef &d = kElements[c.a];
        return "el" + std::to_string(c.a) + " = cxwDeclareElement(w, " +
               (d.ns < 0 ? "NULL" : "ns" + std::to_string(d.ns)) + ", " + cstr(d.local) + ", &st);";
    }
    case K::DeclareAttribute: {
        const ElemDef &d = kAttributes[c.a];
        return "at" + std::to_string(c.a) + " = cxwDeclareAttribute(w, " +
               (d.ns < 0 ? "NULL" : "ns" + std::to_string(d.ns)) + ", " + cstr(d.local) + ", &st);";
    }
    case K::StartDocSender:
        return "cxwStartDocSender(w, &sender);";
    case K::StartDocFile:
        return "cxwStartDocFile(w, memstream);";
    case K::StartElement:
        return "cxwStartElement(el" + std::to_string(c.a) + ");";
    case K::StartLiteral:
        return "cxwStartElementLiteral(w, " + nsArg(c.a) + ", " + p1 + ");";
    case K::AddNamespace:
        return "cxwAddNamespace(ns" + std::to_string(c.a) + ", " + p1 + ");";
    case K::UnsetDefault:
        return "cxwUnsetDefaultNamespace(w);";
    case K::AddAttribute:
        return "cxwAddAttribute(at" + std::to_string(c.a) + ", " + p1 + ");";
    case K::AddBoundedAttr:
        return "cxwAddBoundedAttribute(at" + std::to_string(c.a) + ", s, s + " +
               std::to_string(c.s1.size()) + "); /* s = " + p1 + " */";
    case K::AddCountedAttr:
        return "cxwAddCountedAttribute(at" + std::to_string(c.a) + ", s, " +
               std::to_string(c.s1.size()) + "); /* s = " + p1 + " */";
    case K::AddPrefixedAttr:
        return "cxwAddPrefixedAttribute(at" + std::to_string(c.a) + ", " + cstr(c.s2) + ", " + p1 +
               ");";
    case K::AddAttrLiteral:
        return "cxwAddAttributeLiteral(w, " + nsArg(c.a) + ", " + p1 + ", " + cstr(c.s2) + ");";
    case K::AddText:
        return "cxwAddText(w, " + p1 + ");";
    case K::AddBounded:
        return "cxwAddBoundedText(w, s, s + " + std::to_string(c.s1.size()) + "); /* s = " + p1 +
               " */";
    case K::AddCounted:
        return "cxwAddCountedText(w, s, " + std::to_string(c.s1.size()) + "); /* s = " + p1 + " */";
    case K::AddCharacter:
        return "cxwAddCharacter(w, " + std::to_string(c.a) + ");";
    case K::Comment:
        return "cxwComment(w, " + p1 + ");";
    case K::PI:
        return "cxwPI(w, " + p1 + ", " + cstr(c.s2) + ");";
    case K::EndElement:
        return "cxwEndElement(w);";
    case K::EndDocument:
        return "cxwEndDocument(w);";
    }
    return "?";
}

// ---- Generator --------------------------------------------------------------

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::vector<Call> session(int docs) {
        calls_.clear();
        int n = pick(4);
        for (int i = 0; i < n; ++i)
            declareNs(pick(static_cast<int>(kNamespaces.size())));
        for (int d = 0; d < docs; ++d) {
            if (d > 0) betweenDocuments();
            document();
        }
        return calls_;
    }

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <class T> const T &oneOf(const std::vector<T> &v) {
        return v[pick(static_cast<int>(v.size()))];
    }
    void add(Call c) { calls_.push_back(std::move(c)); }

    // One bad call per "bad" document keeps most documents fully accepted.
    bool wantBad() {
        if (badLeft_ && chance(0.05)) {
            badLeft_ = false;
            return true;
        }
        return false;
    }

    // A preferred prefix no namespace has used: "" while none has taken it,
    // else an unused one from the pool; false when none is left.
    bool freshPrefix(int ns, bool allowEmpty, Call *c) {
        if (allowEmpty && !defaultTaken_ && chance(0.3)) {
            c->s1 = "";
            defaultTaken_ = true;
            emptyDefault_ = ns;
            return true;
        }
        std::vector<std::string> fresh;
        for (const auto &p : kDefaultPrefixes)
            if (!usedPrefixes_.count(p)) fresh.push_back(p);
        if (fresh.empty()) return false;
        c->s1 = oneOf(fresh);
        usedPrefixes_.insert(c->s1);
        if (emptyDefault_ == ns) emptyDefault_ = -1;
        return true;
    }

    void declareNs(int ns) {
        Call c{K::DeclareNs, ns};
        if (ns == kXmlNsIndex || chance(0.4) || !freshPrefix(ns, true, &c)) c.null1 = true;
        declaredNs_.insert(ns);
        add(c);
    }

    void ensureNs(int ns) {
        if (ns >= 0 && !declaredNs_.count(ns)) declareNs(ns);
    }

    int element() {
        int i = pick(static_cast<int>(kElements.size()));
        if (!declaredEl_.count(i)) {
            ensureNs(kElements[i].ns);
            add(Call{K::DeclareElement, i});
            declaredEl_.insert(i);
        }
        return i;
    }

    // An attribute not given on this tag yet, declared first when needed;
    // -1 when the draw hits one that cannot be used.  One in the namespace
    // whose default prefix is empty needs a prefix given with it (prefixed).
    int attribute(bool bad, bool prefixed = false) {
        int i = pick(static_cast<int>(kAttributes.size()));
        const ElemDef &d = kAttributes[i];
        if (!bad &&
            (tagAttrs_.count({d.ns, d.local}) || (d.ns >= 0 && d.ns == emptyDefault_ && !prefixed)))
            return -1;
        tagAttrs_.insert({d.ns, d.local});
        if (!declaredAt_.count(i)) {
            ensureNs(d.ns);
            add(Call{K::DeclareAttribute, i});
            declaredAt_.insert(i);
        }
        return i;
    }

    std::string text(int maxAtoms, bool bad) {
        std::string s;
        int n = pick(maxAtoms + 1);
        for (int i = 0; i < n; ++i)
            s += oneOf(kAtoms);
        if (bad) {
            size_t at = s.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(s.size()) + 1));
            // Do not split a multi-byte character.
            while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
                ++at;
            s.insert(at, oneOf(kBadAtoms));
        }
        return s;
    }

    static bool goodComment(const std::string &s) {
        if (!s.empty() && s.back() == '-') return false;
        return s.find("--") == std::string::npos && s.find('\r') == std::string::npos;
    }
    static bool goodPIData(const std::string &s) {
        if (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r'))
            return false;
        return s.find("?>") == std::string::npos && s.find('\r') == std::string::npos;
    }

    void misc() {
        bool bad = wantBad();
        if (chance(0.5)) {
            std::string body;
            if (bad) {
                body = chance(0.5) ? text(4, true)
                                   : oneOf(std::vector<std::string>{"a-", "a--b", "-", "a\rb"});
            } else {
                do
                    body = text(6, false);
                while (!goodComment(body));
            }
            add(Call{K::Comment, -1, body});
        } else {
            Call c{K::PI, -1, bad && chance(0.5) ? oneOf(kBadTargets) : oneOf(kTargets)};
            if (bad && chance(0.5)) {
                // "?>", a carriage return or leading white space cannot be written.
                int how = pick(4);
                c.s2 = how == 0   ? text(3, false) + "?>" + text(2, false)
                       : how == 1 ? text(3, true)
                       : how == 2 ? "a\rb"
                                  : " " + text(3, false);
            } else {
                do
                    c.s2 = text(5, false);
                while (!goodPIData(c.s2));
            }
            add(c);
        }
    }

    void textCall() {
        bool bad = wantBad();
        int kind = pick(4);
        if (kind == 3) {
            add(Call{K::AddCharacter, bad ? oneOf(kBadChars) : oneOf(kChars)});
            return;
        }
        Call c{kind == 0   ? K::AddText
               : kind == 1 ? K::AddBounded
                           : K::AddCounted,
               -1, text(8, bad)};
        if (bad && kind != 0 && chance(0.3) && !c.s1.empty()) {
            // A character cut short by the end of the text.
            c.s1 = "ab\xE2\x82";
        }
        add(c);
    }

    std::string value(bool bad) { return text(6, bad); }

    void startTag() {
        tagNs_.clear();
        tagPrefixes_.clear();
        tagBound_.clear();
        tagAttrs_.clear();
        int elNs;
        if (chance(0.2)) {
            const ElemDef &d = oneOf(kElements);
            elNs = d.ns;
            add(Call{K::StartLiteral, d.ns, d.local});
        } else {
            int e = element();
            elNs = kElements[e].ns;
            add(Call{K::StartElement, e});
        }
        // Namespace declarations before the attributes: several bindings of
        // one namespace among them, the element's own most of all.
        int nns = chance(0.4) ? 1 + pick(4) : 0;
        for (int i = 0; i < nns; ++i) {
            int ns = pick(static_cast<int>(kNamespaces.size()));
            if (elNs >= 0 && chance(0.3)) ns = elNs;
            bool bad = wantBad();
            Call c{K::AddNamespace, ns};
            int how = pick(10);
            if (bad) {
                c.s1 = oneOf(std::vector<std::string>{"xml", "xmlns", "1p", "a:b", ""});
                if (c.s1 == "xml" && chance(0.5)) c.a = ns = kXmlNsIndex, c.s1 = "p";
            } else if (tagNs_.count(ns) && (ns == kXmlNsIndex || chance(0.3))) {
                continue;
            } else if (ns == kXmlNsIndex || how < 4) {
                c.null1 = true;
            } else if (how < 6 && elNs >= 0 && elNs != kXmlNsIndex && !tagPrefixes_.count("")) {
                c.s1 = "";
            } else {
                c.s1 = oneOf(kExplicitPrefixes);
                if (tagPrefixes_.count(c.s1)) continue;
            }
            ensureNs(ns);
            tagNs_.insert(ns);
            if (!c.null1) {
                tagPrefixes_.insert(c.s1);
                usedPrefixes_.insert(c.s1); // stored by the writer for good
                if (!c.s1.empty()) tagBound_[ns].push_back(c.s1);
            }
            add(c);
        }
        // The default namespace asked for on the tag cannot be undone there.
        if (chance(0.1) && !tagPrefixes_.count("")) add(Call{K::UnsetDefault});
        int nattr = pick(4);
        for (int i = 0; i < nattr; ++i) {
            bool bad = wantBad();
            if (chance(0.2)) {
                const ElemDef &d = oneOf(kAttributes);
                if (!bad &&
                    (tagAttrs_.count({d.ns, d.local}) || (d.ns >= 0 && d.ns == emptyDefault_)))
                    continue;
                tagAttrs_.insert({d.ns, d.local});
                add(Call{K::AddAttrLiteral, d.ns, d.local, value(bad)});
            } else if (chance(0.25)) {
                // With the prefix to write it with: one asked for on the tag
                // for its namespace, or one the tag does not use yet.
                int a = attribute(bad, true);
                if (a < 0) continue;
                int ns = kAttributes[a].ns;
                Call c{K::AddPrefixedAttr, a, value(bad)};
                if (ns < 0) {
                    if (!bad) continue;
                    c.s2 = "p"; // no prefix for a name in no namespace
                } else if (ns == kXmlNsIndex) {
                    c.s2 = "xml";
                } else if (tagBound_.count(ns) && chance(0.6)) {
                    c.s2 = oneOf(tagBound_[ns]);
                } else {
                    c.s2 = oneOf(kExplicitPrefixes);
                    if (tagPrefixes_.count(c.s2)) continue;
                    tagPrefixes_.insert(c.s2);
                    usedPrefixes_.insert(c.s2);
                    tagBound_[ns].push_back(c.s2);
                }
                add(c);
            } else {
                int a = attribute(bad);
                if (a < 0) continue;
                // The three attribute calls in turn, drawing nothing from the
                // generator, so the sessions of a seed stay what they were.
                int kind = attributeCalls_++ % 3;
                Call c{kind == 0   ? K::AddAttribute
                       : kind == 1 ? K::AddBoundedAttr
                                   : K::AddCountedAttr,
                       a, value(bad)};
                if (bad && chance(0.3)) {
                    c.null1 = true;
                    c.s1.clear();
                }
                add(c);
            }
        }
    }

    void elementTree(int depth) {
        startTag();
        int n = depth > 4 ? 0 : pick(5 - depth);
        for (int i = 0; i < n; ++i) {
            int what = pick(10);
            if (what < 4 && depth < 5)
                elementTree(depth + 1);
            else if (what < 8)
                textCall();
            else
                misc();
        }
        add(Call{K::EndElement});
    }

    void document() {
        badLeft_ = chance(0.25);
        add(Call{chance(0.15) ? K::StartDocFile : K::StartDocSender});
        for (int i = pick(3); i > 0; --i)
            misc();
        elementTree(0);
        for (int i = pick(3); i > 0; --i)
            misc();
        add(Call{K::EndDocument});
    }

    void betweenDocuments() {
        // Re-declare a namespace with another default prefix, the empty one
        // included while no namespace has taken it.
        int ns = pick(static_cast<int>(kNamespaces.size()));
        if (ns == kXmlNsIndex || !chance(0.5)) return;
        Call c{K::DeclareNs, ns};
        if (freshPrefix(ns, true, &c)) {
            declaredNs_.insert(ns);
            add(c);
        }
    }

    std::mt19937 rng_;
    std::vector<Call> calls_;
    std::set<int> declaredNs_, declaredEl_, declaredAt_;
    std::set<std::string> usedPrefixes_;
    bool defaultTaken_ = false;
    int emptyDefault_ = -1; // the namespace whose default prefix is empty
    // The start tag being generated.
    std::set<int> tagNs_;
    std::set<std::string> tagPrefixes_;
    std::map<int, std::vector<std::string>> tagBound_; // non-empty prefixes asked for, by namespace
    std::set<std::pair<int, std::string>> tagAttrs_;
    unsigned attributeCalls_ = 0;
    bool badLeft_ = false;
};

// ---- Execution --------------------------------------------------------------

inline std::string utf8(int c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

inline constUtf8 u(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

struct DocResult {
    int firstCall, lastCall; // indexes into the session's calls
    bool accepted;
    std::string failure; // the oracle's complaint about an accepted document
    std::string bytes;   // what the writer wrote
};

struct Outcome {
    std::vector<DocResult> docs;
    bool stuck = false; // a document could not be brought to its end
    std::map<K, int> succeeded;
    std::map<std::string, int> refusals; // first refused call of each document, by kind and status
    std::string firstFailure() const {
        for (const auto &d : docs)
            if (d.accepted && !d.failure.empty()) return d.failure;
        return "";
    }
};

class Executor {
  public:
    // With check false the accepted documents are only kept, not checked.
    explicit Executor(bool check = true) : check_(check) {}
    Outcome run(const std::vector<Call> &calls) {
        Outcome out;
        w_ = cxwNew(nullptr, nullptr, nullptr);
        if (w_ == nullptr) {
            out.stuck = true;
            return out;
        }
        ns_.assign(kNamespaces.size(), nullptr);
        el_.assign(kElements.size(), nullptr);
        at_.assign(kAttributes.size(), nullptr);
        inDoc_ = false;
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call &c = calls[i];
            if (c.k == K::StartDocSender || c.k == K::StartDocFile) {
                if (inDoc_ && !finish(&out, static_cast<int>(i) - 1)) break;
                beginDoc(static_cast<int>(i));
            }
            cxwStatus st = exec(c);
            if (trace_)
                std::printf("%4zu %-70s -> %s\n", i, show(c).c_str(), cxwGetErrorMessage(w_, st));
            if (st == CXW_SUCCESS)
                ++out.succeeded[c.k];
            else if (inDoc_ && accepted_) {
                accepted_ = false;
                ++out.refusals[show(c).substr(0, show(c).find('(')) + " -> " +
                               cxwGetErrorMessage(w_, st)];
            }
            if (c.k == K::EndDocument && inDoc_ && st == CXW_SUCCESS) {
                endDoc(&out, static_cast<int>(i));
            }
        }
        if (inDoc_) finish(&out, static_cast<int>(calls.size()) - 1);
        cxwDispose(w_);
        return out;
    }

  private:
    void beginDoc(int first) {
        inDoc_ = true;
        accepted_ = true;
        first_ = first;
        model_ = ModelBuilder();
        sink_.reset();
        if (mem_) {
            std::fclose(mem_);
            mem_ = nullptr;
        }
        std::free(memBuf_);
        memBuf_ = nullptr;
        memLen_ = 0;
    }

    std::string bytes() {
        if (mem_ == nullptr) return sink_.out;
        std::fflush(mem_);
        return std::string(memBuf_ ? memBuf_ : "", memLen_);
    }

    void endDoc(Outcome *out, int last) {
        DocResult r{first_, last, accepted_, "", bytes()};
        const std::string &b = r.bytes;
        if (!sink_.misuse.empty()) r.failure = "sender misused: " + sink_.misuse;
        if (check_ && accepted_ && r.failure.empty()) {
            auto res = cxwtest::checkDocument(b, model_.doc());
            if (!res) r.failure = res.message();
        }
        out->docs.push_back(r);
        inDoc_ = false;
        if (mem_) {
            std::fclose(mem_);
            mem_ = nullptr;
        }
        std::free(memBuf_);
        memBuf_ = nullptr;
    }

    // Brings a document that went wrong to its end so that the session can go
    // on; false when the writer cannot end it.
    bool finish(Outcome *out, int last) {
        accepted_ = false;
        for (int guard = 0; guard < 100; ++guard) {
            if (cxwEndDocument(w_) == CXW_SUCCESS) {
                endDoc(out, last);
                return true;
            }
            if (cxwComment(w_, u("")) == CXW_SEQUENCE_ERROR) { // no document in progress
                endDoc(out, last);
                return true;
            }
            if (cxwEndElement(w_) == CXW_SEQUENCE_ERROR) // before the root element
                cxwStartElementLiteral(w_, nullptr, u("r"));
        }
        out->stuck = true;
        endDoc(out, last);
        return false;
    }

    using NsName = cxwtest::NsName;
    NsName nsName(int i) { return i < 0 ? NsName() : NsName(kNamespaces[i]); }

    cxwStatus exec(const Call &c) {
        cxwStatus st = CXW_SUCCESS;
        constUtf8 p1 = c.null1 ? nullptr : u(c.s1);
        switch (c.k) {
        case K::DeclareNs: {
            cxwNamespace h = cxwDeclareNamespace(w_, u(kNamespaces[c.a]), p1, &st);
            if (h != nullptr) ns_[c.a] = h;
            return st;
        }
        case K::DeclareElement: {
            const ElemDef &d = kElements[c.a];
            if (d.ns >= 0 && ns_[d.ns] == nullptr)
                return CXW_INTERNAL_ERROR; // its namespace was never declared
            cxwElement h = cxwDeclareElement(w_, d.ns < 0 ? nullptr : ns_[d.ns], u(d.local), &st);
            if (h != nullptr) el_[c.a] = h;
            return st;
        }
        case K::DeclareAttribute: {
            const ElemDef &d = kAttributes[c.a];
            if (d.ns >= 0 && ns_[d.ns] == nullptr) return CXW_INTERNAL_ERROR;
            cxwAttribute h =
                cxwDeclareAttribute(w_, d.ns < 0 ? nullptr : ns_[d.ns], u(d.local), &st);
            if (h != nullptr) at_[c.a] = h;
            return st;
        }
        case K::StartDocSender:
            return sink_.start(w_);
        case K::StartDocFile:
            mem_ = open_memstream(&memBuf_, &memLen_);
            if (mem_ == nullptr) return CXW_INTERNAL_ERROR;
            return cxwStartDocFile(w_, mem_);
        case K::StartElement:
            if (el_[c.a] == nullptr) return CXW_INTERNAL_ERROR;
            st = cxwStartElement(el_[c.a]);
            if (st == CXW_SUCCESS)
                model_.startElement(nsName(kElements[c.a].ns), kElements[c.a].local);
            return st;
        case K::StartLiteral:
            st = cxwStartElementLiteral(w_, c.a < 0 ? nullptr : u(kNamespaces[c.a]), p1);
            if (st == CXW_SUCCESS) model_.startElement(nsName(c.a), c.s1);
            return st;
        case K::AddNamespace:
            if (ns_[c.a] == nullptr) return CXW_INTERNAL_ERROR;
            return cxwAddNamespace(ns_[c.a], p1);
        case K::UnsetDefault:
            return cxwUnsetDefaultNamespace(w_);
        case K::AddAttribute: {
            if (at_[c.a] == nullptr) return CXW_INTERNAL_ERROR;
            st = cxwAddAttribute(at_[c.a], p1);
            if (st == CXW_SUCCESS)
                model_.attribute(nsName(kAttributes[c.a].ns), kAttributes[c.a].local, c.s1);
            return st;
        }
        case K::AddBoundedAttr:
        case K::AddCountedAttr: {
            if (at_[c.a] == nullptr) return CXW_INTERNAL_ERROR;
            Exact value(c.s1);
            const unsigned char *b = c.null1 ? nullptr : value.start();
            st = c.k == K::AddBoundedAttr
                     ? cxwAddBoundedAttribute(at_[c.a], b, value.end())
                     : cxwAddCountedAttribute(at_[c.a], b, static_cast<int>(c.s1.size()));
            if (st == CXW_SUCCESS)
                model_.attribute(nsName(kAttributes[c.a].ns), kAttributes[c.a].local, c.s1);
            return st;
        }
        case K::AddPrefixedAttr:
            if (at_[c.a] == nullptr) return CXW_INTERNAL_ERROR;
            st = cxwAddPrefixedAttribute(at_[c.a], u(c.s2), p1);
            if (st == CXW_SUCCESS)
                model_.attribute(nsName(kAttributes[c.a].ns), kAttributes[c.a].local, c.s1);
            return st;
        case K::AddAttrLiteral:
            st = cxwAddAttributeLiteral(w_, c.a < 0 ? nullptr : u(kNamespaces[c.a]), p1, u(c.s2));
            if (st == CXW_SUCCESS) model_.attribute(nsName(c.a), c.s1, c.s2);
            return st;
        case K::AddText:
            st = cxwAddText(w_, p1);
            break;
        case K::AddBounded:
        case K::AddCounted: {
            Exact text(c.s1);
            st = c.k == K::AddBounded
                     ? cxwAddBoundedText(w_, text.start(), text.end())
                     : cxwAddCountedText(w_, text.start(), static_cast<int>(c.s1.size()));
            break;
        }
        case K::AddCharacter:
            st = cxwAddCharacter(w_, c.a);
            if (st == CXW_SUCCESS) model_.text(utf8(c.a));
            return st;
        case K::Comment:
            st = cxwComment(w_, p1);
            if (st == CXW_SUCCESS) model_.comment(c.s1);
            return st;
        case K::PI:
            st = cxwPI(w_, p1, u(c.s2));
            if (st == CXW_SUCCESS) model_.pi(c.s1, c.s2);
            return st;
        case K::EndElement:
            st = cxwEndElement(w_);
            if (st == CXW_SUCCESS) model_.endElement();
            return st;
        case K::EndDocument:
            return cxwEndDocument(w_);
        }
        if (st == CXW_SUCCESS) model_.text(c.s1);
        return st;
    }

    bool check_;
    bool trace_ = std::getenv("CXW_PROPERTY_TRACE") != nullptr;
    cxwWriter w_ = nullptr;
    std::vector<cxwNamespace> ns_;
    std::vector<cxwElement> el_;
    std::vector<cxwAttribute> at_;
    CaptureSink sink_;
    FILE *mem_ = nullptr;
    char *memBuf_ = nullptr;
    size_t memLen_ = 0;
    bool inDoc_ = false, accepted_ = false;
    int first_ = 0;
    ModelBuilder model_;
};

} // namespace session
} // namespace cxwtest

#endif
