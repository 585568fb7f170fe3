/*
 * Judges a written document by libxml2 in two ways: whether it means what its calls said, and
 * whether its bytes are its canonical form. ModelBuilder turns the calls into an XDoc, parseModel
 * turns the bytes into another, and meansModel compares the two as printed text. The canonical
 * checks parse the bytes again and compare them with libxml2's canonicalizer or hand its output
 * back. Both sides depend on libxml2's global error handler, which is replaced for a while and
 * restored, and on quirks probed once per process.
 */
#include "support/oracle.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace cxwtest {

// ---- Model builder ----------------------------------------------------------

std::vector<XNode> &ModelBuilder::siblings() {
    // The back of open_ points into a children vector. It stays valid because new nodes go only to
    // the innermost open element, so the vector holding an open element does not grow until that
    // element is closed.
    return open_.empty() ? doc_.nodes : open_.back()->children;
}

void ModelBuilder::startElement(const NsName &ns, const std::string &local) {
    XNode n;
    n.kind = XNode::Kind::Element;
    n.ns = ns;
    n.name = local;
    auto &sib = siblings();
    sib.push_back(std::move(n));
    // The pointer is taken after the push, since the push may move the vector's elements.
    open_.push_back(&sib.back());
}

void ModelBuilder::attribute(const NsName &ns, const std::string &local, const std::string &value) {
    // A repeated name overwrites the earlier value, and an attribute with no element open is
    // dropped.
    if (!open_.empty()) open_.back()->attrs[{ns, local}] = value;
}

void ModelBuilder::text(const std::string &t) {
    // Empty text leaves no node, and text next to text joins it: the calls "a", "" and "b" give
    // one node "ab". A parser cannot see where one call ended, so toModel joins in the same way.
    if (t.empty()) return;
    auto &sib = siblings();
    if (!sib.empty() && sib.back().kind == XNode::Kind::Text) {
        sib.back().text += t;
        return;
    }
    XNode n;
    n.kind = XNode::Kind::Text;
    n.text = t;
    sib.push_back(std::move(n));
}

void ModelBuilder::comment(const std::string &body) {
    XNode n;
    n.kind = XNode::Kind::Comment;
    n.text = body;
    siblings().push_back(std::move(n));
}

void ModelBuilder::pi(const std::string &target, const std::string &data) {
    XNode n;
    n.kind = XNode::Kind::PI;
    n.name = target;
    n.text = data;
    siblings().push_back(std::move(n));
}

void ModelBuilder::endElement() {
    // An end without an open element is ignored, so the builder can follow a run of calls that
    // holds a refused one.
    if (!open_.empty()) open_.pop_back();
}

void ModelBuilder::xmlDeclaration(bool standalone) {
    doc_.xmlDecl = standalone ? "xml standalone" : "xml";
}

void ModelBuilder::doctype(const std::string &name, const char *publicId,
                           const std::string &systemId) {
    // The string must be built just as parseModel builds its own, since the two are compared as
    // text: name "a" with system identifier "a.dtd" gives "a SYSTEM a.dtd".
    doc_.doctype = name;
    if (publicId) doc_.doctype += std::string(" PUBLIC ") + publicId;
    doc_.doctype += " SYSTEM " + systemId;
}

// ---- Printing ---------------------------------------------------------------

std::string quoted(const std::string &bytes) {
    std::string r = "\"";
    // The bytes are read as unsigned, so those from 0x80 up fail the range test below and come out
    // in hex: the two bytes of an e with acute accent print as \xC3\xA9.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '"':
            r += "\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                r += static_cast<char>(c);
            } else {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", c);
                r += b;
            }
        }
    }
    return r + "\"";
}

static std::string expanded(const NsName &ns, const std::string &local) {
    // An unset namespace prints the bare local name, while a set but empty one prints "{}" before
    // it, so the two stay distinct in a dump.
    return ns ? "{" + *ns + "}" + local : local;
}

static void dumpNode(const XNode &n, int depth, std::string &out) {
    // Two spaces for each level, so a node that moved to another parent level shows up as a
    // changed line.
    std::string ind(2 * depth, ' ');
    switch (n.kind) {
    case XNode::Kind::Element:
        out += ind + "<" + expanded(n.ns, n.name) + ">\n";
        for (const auto &a : n.attrs)
            out += ind + "  @" + expanded(a.first.first, a.first.second) + "=" + quoted(a.second) +
                   "\n";
        for (const auto &c : n.children)
            dumpNode(c, depth + 1, out);
        break;
    case XNode::Kind::Text:
        out += ind + "text " + quoted(n.text) + "\n";
        break;
    case XNode::Kind::Comment:
        out += ind + "comment " + quoted(n.text) + "\n";
        break;
    case XNode::Kind::PI:
        out += ind + "pi " + n.name + " " + quoted(n.text) + "\n";
        break;
    }
}

std::string dumpModel(const XDoc &doc) {
    // meansModel takes two documents as equal when these dumps are equal, so a property left out
    // here would go unchecked. Text is quoted, which keeps a newline in the content from looking
    // like a line of the dump.
    std::string out;
    if (!doc.xmlDecl.empty()) out += "<?" + doc.xmlDecl + "?>\n";
    if (!doc.doctype.empty()) out += "<!DOCTYPE " + doc.doctype + ">\n";
    for (const auto &n : doc.nodes)
        dumpNode(n, 0, out);
    return out;
}

static std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> r;
    // getline drops the newline and yields no empty last line for text that ends in one.
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        r.push_back(l);
    return r;
}

// A line diff ("-" expected only, "+" actual only), shortest edit by LCS.
static std::string lineDiff(const std::string &expected, const std::string &actual) {
    auto a = lines(expected), b = lines(actual);
    size_t n = a.size(), m = b.size();
    std::string out;
    // The table below needs a cell for each pair of lines, so large inputs get only their first
    // difference: 2001 lines against 2000 make 4002000 pairs and end up here.
    if (n * m > 4000000) {
        size_t i = 0;
        while (i < n && i < m && a[i] == b[i])
            ++i;
        out += "first difference at line " + std::to_string(i + 1) + "\n";
        if (i < n) out += "- " + a[i] + "\n";
        if (i < m) out += "+ " + b[i] + "\n";
        return out;
    }
    std::vector<std::vector<unsigned>> L(n + 1, std::vector<unsigned>(m + 1, 0));
    // L[i][j] is the length of the longest common subsequence of a from i on and b from j on.
    // Filling from the ends makes the cells at i + 1 and j + 1 ready when they are needed; the
    // extra last row and column stay 0.
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            L[i][j] = a[i] == b[j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        // Walks forward along a longest common subsequence, and on a tie prints the expected line
        // first. With a = x, y and b = y, L[1][0] is 1 and L[0][1] is 0, so "- x" comes out, then
        // y as common.
        if (i < n && j < m && a[i] == b[j]) {
            out += "  " + a[i] + "\n";
            ++i, ++j;
        } else if (i < n && (j == m || L[i + 1][j] >= L[i][j + 1])) {
            out += "- " + a[i++] + "\n";
        } else {
            out += "+ " + b[j++] + "\n";
        }
    }
    return out;
}

// ---- Parsing ----------------------------------------------------------------

namespace {

// What one or more libxml2 calls reported. fatal is only ever set, never cleared, so one real
// error counts even when milder messages follow it.
struct ErrorLog {
    std::vector<std::string> messages;
    bool fatal = false;
};

extern "C" void collectError(void *ctx, xmlErrorPtr e) {
    auto *log = static_cast<ErrorLog *>(ctx);
    if (e == nullptr) return;
    std::string msg = e->message ? e->message : "(no message)";
    // libxml2 ends its messages with a newline, which would break up the lists printed from the
    // log.
    while (!msg.empty() && msg.back() == '\n')
        msg.pop_back();
    // A namespace name that is no (absolute) URI is only a warning in the
    // namespaces recommendation, though libxml2 reports the first as an error.
    // Two elements with one ID, or an xml:id that is no NCName, make a
    // document invalid, not ill-formed.
    bool tolerated = e->level == XML_ERR_WARNING || e->code == XML_WAR_NS_URI ||
                     e->code == XML_WAR_NS_URI_RELATIVE || e->code == XML_DTD_ID_REDEFINED ||
                     e->code == XML_DTD_XMLID_VALUE;
    if (!tolerated) log->fatal = true;
    log->messages.push_back((tolerated ? "warning " : "error ") + std::to_string(e->code) +
                            " line " + std::to_string(e->line) + ": " + msg);
}

// Routes libxml2's messages into a log for as long as it lives.
class ErrorCapture {
  public:
    explicit ErrorCapture(ErrorLog *log)
        : prev_(xmlStructuredError), prevCtx_(xmlStructuredErrorContext) {
        // The handler is libxml2's global state, so captures must end in the reverse order of
        // their start, as scopes do. The log must outlive the capture.
        xmlSetStructuredErrorFunc(log, collectError);
    }
    ~ErrorCapture() { xmlSetStructuredErrorFunc(prevCtx_, prev_); }

  private:
    xmlStructuredErrorFunc prev_;
    void *prevCtx_;
};

struct DocFree {
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr parse(const std::string &bytes, ErrorLog *log) {
    ErrorCapture capture(log);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        log->fatal = true;
        log->messages.push_back("no parser context");
        return nullptr;
    }
    // The encoding is given as UTF-8 rather than left to the document. Entity substitution is not
    // asked for, so a reference to a declared entity stays a node of its own and toModel reports
    // it.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      "UTF-8", XML_PARSE_NONET);
    // A document may come back along with a fatal log, so callers test both.
    if (doc == nullptr || !ctxt->wellFormed) log->fatal = true;
    // The document does not belong to the context and outlives it.
    xmlFreeParserCtxt(ctxt);
    return DocPtr(doc);
}

void replaceHref(xmlNsPtr ns, const std::string &from, const std::string &to) {
    if (ns->href == nullptr) return;
    std::string h(reinterpret_cast<const char *>(ns->href));
    std::string r;
    bool changed = false;
    // Goes on behind each match in the old string and never looks at what was put in, so replacing
    // "&" by "&amp;" ends. An empty from would match without advancing, so it must not be empty.
    for (size_t i = 0; i < h.size();) {
        if (h.compare(i, from.size(), from) == 0) {
            r += to;
            i += from.size();
            changed = true;
        } else {
            r += h[i++];
        }
    }
    if (!changed) return;
    // The name belongs to the document, which will release it with xmlFree, so the new one has to
    // come from libxml2's allocator too.
    xmlFree(const_cast<xmlChar *>(ns->href));
    ns->href = xmlStrdup(reinterpret_cast<const xmlChar *>(r.c_str()));
}

void forEachNsDef(xmlNodePtr n, const std::string &from, const std::string &to) {
    // Siblings are handled by the loop and children by recursion, so the depth of the stack
    // follows the depth of the document. Declarations hang on elements only, hence the skip.
    for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        for (xmlNsPtr ns = n->nsDef; ns != nullptr; ns = ns->next)
            replaceHref(ns, from, to);
        forEachNsDef(n->children, from, to);
    }
}

// libxml2 2.9 keeps an ampersand given by reference in a namespace
// declaration as the text "&#38;" in the namespace name, and its
// canonicalizer prints namespace names without escaping them.  Both are
// probed once, so a libxml2 that does neither is handled too.
struct Quirks {
    // The parsed namespace name holds "&#38;" where the document means "&"; forEachNsDef then puts
    // the ampersand back.
    bool ampInHref = false;
    // The canonicalizer prints a namespace name as it stands, so the name has to be escaped before
    // it is run.
    bool rawHrefInC14N = false;
};

const Quirks &quirks() {
    static const Quirks q = [] {
        Quirks r;
        ErrorLog log;
        std::string probe = "<a xmlns=\"urn:x&amp;y\"></a>";
        DocPtr d = parse(probe, &log);
        // Both quirks count as absent when the probe cannot be parsed.
        if (!d) return r;
        xmlNsPtr ns = xmlDocGetRootElement(d.get())->nsDef;
        r.ampInHref =
            ns && std::strcmp(reinterpret_cast<const char *>(ns->href), "urn:x&#38;y") == 0;
        // The second probe needs the plain ampersand in the name; with "&#38;" left there, the
        // search for "urn:x&y" below would find nothing.
        if (r.ampInHref) forEachNsDef(d->children, "&#38;", "&");
        xmlChar *out = nullptr;
        int len;
        {
            ErrorCapture capture(&log);
            len = xmlC14NDocDumpMemory(d.get(), nullptr, XML_C14N_1_0, nullptr, 1, &out);
        }
        // A canonicalizer that escapes prints "urn:x&amp;y", which does not contain "urn:x&y"; one
        // that does not escape prints the name raw and is found out.
        if (len > 0)
            r.rawHrefInC14N = std::string(reinterpret_cast<char *>(out), len).find("urn:x&y") !=
                              std::string::npos;
        xmlFree(out);
        return r;
    }();
    return q;
}

::testing::AssertionResult parseFailure(const std::string &bytes, const ErrorLog &log) {
    auto r = ::testing::AssertionFailure();
    r << "libxml2 does not accept the document:\n";
    for (const auto &m : log.messages)
        r << "  " << m << "\n";
    r << "document: " << quoted(bytes);
    return r;
}

std::string content(const xmlChar *s) {
    // libxml2 gives null for absent content, such as that of a processing instruction without
    // data; the model has an empty string there, as the builder does.
    return s ? reinterpret_cast<const char *>(s) : "";
}

// Converts a node list; a node kind the writer never produces makes the
// conversion fail with its description in *bad.
void toModel(xmlNodePtr n, std::vector<XNode> &out, std::string *bad) {
    for (; n != nullptr; n = n->next) {
        switch (n->type) {
        case XML_ELEMENT_NODE: {
            XNode e;
            e.kind = XNode::Kind::Element;
            e.name = content(n->name);
            // Stays unset for an element in no namespace, to match a call made without one.
            if (n->ns) e.ns = content(n->ns->href);
            for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
                NsName ns;
                if (a->ns) ns = content(a->ns->href);
                // Joins the pieces of the attribute's value into a new string that the caller has
                // to free.
                xmlChar *v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
                e.attrs[{ns, content(a->name)}] = content(v);
                xmlFree(v);
            }
            toModel(n->children, e.children, bad);
            out.push_back(std::move(e));
            break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            std::string t = content(n->content);
            // Follows ModelBuilder::text: empty text is dropped and adjacent text joined, a CDATA
            // section counting as plain text.
            if (t.empty()) break;
            if (!out.empty() && out.back().kind == XNode::Kind::Text) {
                out.back().text += t;
            } else {
                XNode x;
                x.kind = XNode::Kind::Text;
                x.text = t;
                out.push_back(std::move(x));
            }
            break;
        }
        case XML_COMMENT_NODE: {
            XNode x;
            x.kind = XNode::Kind::Comment;
            x.text = content(n->content);
            out.push_back(std::move(x));
            break;
        }
        case XML_PI_NODE: {
            XNode x;
            x.kind = XNode::Kind::PI;
            x.name = content(n->name);
            x.text = content(n->content);
            out.push_back(std::move(x));
            break;
        }
        // The walk goes on after such a node, so bad may name several of them.
        default:
            *bad += "unexpected node of libxml2 type " + std::to_string(n->type) + " (" +
                    content(n->name) + "); ";
            break;
        }
    }
}

} // namespace

::testing::AssertionResult parseModel(const std::string &bytes, XDoc *model) {
    const Quirks &q = quirks();
    ErrorLog log;
    DocPtr doc = parse(bytes, &log);
    // The model is left untouched when the parse fails; from here on it is overwritten, even if
    // the result is a failure.
    if (!doc || log.fatal) return parseFailure(bytes, log);
    if (q.ampInHref) forEachNsDef(doc->children, "&#38;", "&");
    std::string bad;
    model->nodes.clear();
    // standalone: -1 without a declaration, -2 without the pseudo-attribute.
    model->xmlDecl = doc->standalone == -1 ? "" : doc->standalone == 1 ? "xml standalone" : "xml";
    // The model can say only "xml" or "xml standalone", so an explicit no would otherwise pass for
    // a declaration without the pseudo-attribute.
    if (doc->standalone == 0) bad += "standalone=\"no\"; ";
    model->doctype.clear();
    xmlNodePtr first = doc->children;
    // Puts the parts together in the order and with the words of ModelBuilder::doctype.
    if (xmlDtdPtr dtd = doc->intSubset) {
        model->doctype = content(dtd->name);
        if (dtd->ExternalID) model->doctype += " PUBLIC " + content(dtd->ExternalID);
        if (dtd->SystemID) model->doctype += " SYSTEM " + content(dtd->SystemID);
        // An internal subset would have declarations here.
        if (dtd->children) bad += "the document type declaration has an internal subset; ";
        // libxml2 lists the declaration among the document's children too. It is skipped only as
        // the first of them; behind a comment, say, it reaches toModel and is reported as
        // unexpected.
        if (first == reinterpret_cast<xmlNodePtr>(dtd)) first = first->next;
    }
    toModel(first, model->nodes, &bad);
    if (!bad.empty())
        return ::testing::AssertionFailure() << bad << "\ndocument: " << quoted(bytes);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult meansModel(const std::string &bytes, const XDoc &expected) {
    XDoc actual;
    // A document that does not parse, or holds something the model cannot express, fails here with
    // its own message and is not compared.
    auto r = parseModel(bytes, &actual);
    if (!r) return r;
    std::string e = dumpModel(expected), a = dumpModel(actual);
    if (e == a) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the document means something else than its calls said (- expected, + parsed):\n"
           << lineDiff(e, a) << "document: " << quoted(bytes);
}

size_t prologLength(const std::string &bytes) {
    size_t at = 0;
    // Looks for the two parts in this order, each optional and each taken to end at its first
    // newline. An XML declaration of 21 bytes and its newline give 22; a document that starts with
    // its root gives 0.
    for (const char *open : {"<?xml ", "<!DOCTYPE "}) {
        if (bytes.compare(at, std::strlen(open), open) != 0) continue;
        size_t nl = bytes.find('\n', at);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return at;
}

::testing::AssertionResult isCanonical(const std::string &bytes) {
    // Canonical XML has neither an XML declaration nor a document type declaration, so only the
    // bytes behind them can equal it.
    return isCanonicalFrom(bytes, prologLength(bytes));
}

::testing::AssertionResult isCanonicalFrom(const std::string &whole, size_t prolog) {
    // Only the comparison leaves the prolog out: the parse below gets the whole document, since
    // the declarations can bear on its meaning.
    const std::string bytes = whole.substr(prolog);
    const Quirks &q = quirks();
    ErrorLog log;
    DocPtr doc = parse(whole, &log);
    if (!doc || log.fatal) return parseFailure(whole, log);
    if (q.ampInHref) forEachNsDef(doc->children, "&#38;", "&");
    // Must follow the step above. "urn:x&#38;y" becomes "urn:x&y" and then "urn:x&amp;y", which
    // the canonicalizer prints unchanged; in the other order the reference itself would be
    // escaped.
    if (q.rawHrefInC14N) forEachNsDef(doc->children, "&", "&amp;");
    xmlChar *out = nullptr;
    int len;
    {
        ErrorCapture capture(&log);
        // No node set means the whole document, and the 1 keeps comments, which the written bytes
        // have as well.
        len = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 1, &out);
    }
    if (len < 0) {
        xmlFree(out);
        auto r = ::testing::AssertionFailure();
        r << "libxml2 cannot canonicalize the document:\n";
        for (const auto &m : log.messages)
            r << "  " << m << "\n";
        return r << "document: " << quoted(bytes);
    }
    std::string canon(reinterpret_cast<char *>(out), static_cast<size_t>(len));
    xmlFree(out);
    if (canon == bytes) return ::testing::AssertionSuccess();
    // Ends at the length of the shorter string when one is the start of the other, so the excerpts
    // below begin within both.
    size_t i = 0;
    while (i < canon.size() && i < bytes.size() && canon[i] == bytes[i])
        ++i;
    // Up to 30 bytes of common text lead into each excerpt: a difference at byte 100 shows bytes
    // 70 to 149.
    size_t from = i > 30 ? i - 30 : 0;
    return ::testing::AssertionFailure()
           << "the document is not its canonical form; first difference at byte " << i << "\n"
           << "  written:   ..." << quoted(bytes.substr(from, 80)) << "\n"
           << "  canonical: ..." << quoted(canon.substr(from, 80)) << "\n"
           << "written:   " << quoted(bytes) << "\n"
           << "canonical: " << quoted(canon);
}

namespace {

extern "C" xmlParserInputPtr refuseExternal(const char *, const char *, xmlParserCtxtPtr) {
    // Null makes libxml2 go without the entity, so no external subset or entity is read from a
    // file or the network.
    return nullptr;
}

extern "C" int appendOutput(void *ctx, const char *buf, int len) {
    static_cast<std::string *>(ctx)->append(buf, static_cast<size_t>(len));
    // Answering the full length tells libxml2 that all bytes were taken.
    return len;
}

} // namespace

namespace {

const char *const kSignatureNs = "http://www.w3.org/2000/09/xmldsig#";

bool named(const xmlChar *s, const char *name) {
    // A missing name or namespace matches nothing, not even an empty name.
    return s != nullptr && std::strcmp(reinterpret_cast<const char *>(s), name) == 0;
}

bool isSignature(xmlNodePtr n) {
    // Compares the namespace name and not the prefix, so a signature is found under whatever
    // prefix the document gives it.
    return n->type == XML_ELEMENT_NODE && named(n->name, "Signature") && n->ns != nullptr &&
           named(n->ns->href, kSignatureNs);
}

// libxml2 marks an attribute as an ID only where no element before had the
// value, so the declarations are looked at too.
bool isIdAttribute(xmlAttrPtr a, const C14nForm &form) {
    if (a->atype == XML_ATTRIBUTE_ID) return true;
    if (a->ns != nullptr && named(a->ns->href, "http://www.w3.org/XML/1998/namespace") &&
        named(a->name, "id"))
        return true;
    // (Declared by qualified names; these are unprefixed.)
    xmlNodePtr e = a->parent;
    // The lookup goes by the names as the declaration writes them, so it is made only where
    // neither element nor attribute has a prefix.
    if (a->ns == nullptr && a->doc->intSubset != nullptr &&
        (e->ns == nullptr || e->ns->prefix == nullptr)) {
        xmlAttributePtr decl = xmlGetDtdAttrDesc(a->doc->intSubset, a->parent->name, a->name);
        if (decl != nullptr && decl->atype == XML_ATTRIBUTE_ID) return true;
    }
    // These three spellings count as IDs even without a declaration.
    if (a->ns == nullptr && (named(a->name, "Id") || named(a->name, "ID") || named(a->name, "id")))
        return true;
    // The first of each pair is a namespace name, where empty stands for an attribute in no
    // namespace, and the second is the local name.
    for (const auto &extra : form.idAttributes)
        if (named(a->name, extra.second.c_str()) &&
            (extra.first.empty() ? a->ns == nullptr
                                 : a->ns != nullptr && named(a->ns->href, extra.first.c_str())))
            return true;
    return false;
}

void findId(xmlNodePtr n, const C14nForm &form, std::vector<xmlNodePtr> *found) {
    // Collects each match in document order instead of stopping at the first, so the caller can
    // tell a unique ID from a repeated one. form.subtreeId must be set.
    for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
            if (!isIdAttribute(a, form)) continue;
            xmlChar *v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
            bool match = named(v, form.subtreeId->c_str());
            xmlFree(v);
            if (match) {
                found->push_back(n);
                // An element counts once, even if two of its ID attributes have the value.
                break;
            }
        }
        findId(n->children, form, found);
    }
}

// What inSubset needs to decide on a node; passed through libxml2 as its user data.
struct Subset {
    xmlNodePtr apex = nullptr; // null: the whole document
    bool enveloped = false;
};

// A node is in the subset when the apex is among its ancestors (or it is the
// apex) and no Signature element is, where those are left out.
extern "C" int inSubset(void *data, xmlNodePtr node, xmlNodePtr parent) {
    const Subset &s = *static_cast<Subset *>(data);
    // A namespace node is a different structure without a parent link, so the walk starts at the
    // element libxml2 passes along with it.
    xmlNodePtr n = node->type == XML_NAMESPACE_DECL ? parent : node;
    bool inApex = s.apex == nullptr;
    // Goes on above the apex up to the document, since a Signature there leaves the node out as
    // well. An apex that is itself a Signature thus selects nothing when enveloped is set.
    for (; n != nullptr && n->type != XML_DOCUMENT_NODE; n = n->parent) {
        if (s.enveloped && isSignature(n)) return 0;
        if (n == s.apex) inApex = true;
    }
    return inApex ? 1 : 0;
}

} // namespace

::testing::AssertionResult libxml2Canonical(const std::string &bytes, bool withComments,
                                            std::string *canonical) {
    // The other settings keep the defaults of C14nForm.
    C14nForm form;
    form.comments = withComments;
    return libxml2CanonicalForm(bytes, form, canonical);
}

::testing::AssertionResult libxml2CanonicalForm(const std::string &bytes, const C14nForm &form,
                                                std::string *canonical, int *idMatches) {
    const Quirks &q = quirks();
    ErrorLog log;
    xmlExternalEntityLoader prevLoader = xmlGetExternalEntityLoader();
    // The loader is global to libxml2, so it is replaced for this one parse and put back before
    // the first return.
    xmlSetExternalEntityLoader(refuseExternal);
    DocPtr doc;
    {
        ErrorCapture capture(&log);
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (ctxt != nullptr) {
            // Unlike parse, this lets the document name its encoding, replaces entity references,
            // adds default attributes from the declarations and lifts the size limits. Canonical
            // XML is defined on a document with its references replaced and its defaults filled
            // in.
            doc.reset(xmlCtxtReadMemory(
                ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_HUGE));
            if (!ctxt->wellFormed) log.fatal = true;
            xmlFreeParserCtxt(ctxt);
        }
    }
    xmlSetExternalEntityLoader(prevLoader);
    if (!doc || log.fatal) return parseFailure(bytes, log);
    if (q.ampInHref) forEachNsDef(doc->children, "&#38;", "&");
    if (q.rawHrefInC14N) forEachNsDef(doc->children, "&", "&amp;");
    canonical->clear();
    Subset subset;
    subset.enveloped = form.envelopedSignature;
    if (form.subtreeId) {
        std::vector<xmlNodePtr> found;
        findId(doc->children, form, &found);
        if (idMatches != nullptr) *idMatches = static_cast<int>(found.size());
        // No match or several still count as success, with canonical empty: the caller has to look
        // at *idMatches, which is set only when a subtree was asked for.
        if (found.size() != 1) return ::testing::AssertionSuccess();
        subset.apex = found[0];
    }
    std::vector<xmlChar *> prefixes;
    // The array borrows the strings of form and ends with a null, as libxml2 expects. The casts
    // only fit its type.
    for (const std::string &p : form.prefixes)
        prefixes.push_back(reinterpret_cast<xmlChar *>(const_cast<char *>(p.c_str())));
    prefixes.push_back(nullptr);
    int mode = form.mode == C14nForm::Mode::Exclusive10   ? XML_C14N_EXCLUSIVE_1_0
               : form.mode == C14nForm::Mode::Inclusive11 ? XML_C14N_1_1
                                                          : XML_C14N_1_0;
    // Without a subtree or a signature to leave out, no callback is passed and libxml2 takes each
    // node.
    bool whole = subset.apex == nullptr && !subset.enveloped;
    int len;
    {
        ErrorCapture capture(&log);
        xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(appendOutput, nullptr, canonical, nullptr);
        len = xmlC14NExecute(doc.get(), whole ? nullptr : inSubset, &subset, mode,
                             form.prefixes.empty() ? nullptr : prefixes.data(),
                             form.comments ? 1 : 0, buf);
        // Closing flushes what the buffer still holds and frees it, so canonical is complete only
        // afterwards, and a failure of that last write counts as a failed run.
        if (xmlOutputBufferClose(buf) < 0) len = -1;
    }
    if (len < 0) {
        auto r = ::testing::AssertionFailure();
        r << "libxml2 cannot canonicalize the document:\n";
        for (const auto &m : log.messages)
            r << "  " << m << "\n";
        return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult checkDocument(const std::string &bytes, const XDoc &expected) {
    // Meaning comes first: bytes that say the wrong thing can still be canonical, and the line
    // diff tells more than a byte offset.
    auto m = meansModel(bytes, expected);
    if (!m) return m;
    return isCanonical(bytes);
}

} // namespace cxwtest
