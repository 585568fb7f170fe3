// Fuzz target for the writer's call sequence.  The input is a program of
// writer calls: each call is chosen by one byte and takes its arguments from
// the bytes after it (names, namespace names and texts from small tables of
// interesting values or raw from the input, so invalid UTF-8 and non-XML
// characters come up; handles from the ones declared so far).  Documents go
// to a sender or to a memory stream, several on one writer, and allocations
// can be made to fail.  Whole elements come through cxwWriteElement too.
//
// Checked for every call: no sanitizer report; the status is one of the
// codes the writer reports; a failed call leaves cxwLastErrorMessage on its
// own message; the call is refused out of sequence and accepted in sequence
// (the writer's state is tracked as the set of states it may be in);
// character data gets exactly the status its bytes call for.  Namespaces are
// also bound several times on one tag, default and prefixed, and attributes
// given the prefix to write them with: a start tag sent to the sender
// carries, for its element, the prefix of the last accepted request for the
// element's namespace that named one, and for such an attribute its prefix.
// Checked for every document: a finished one means what its calls said and is
// its own canonical form (libxml2: namespace-aware parse, C14N 1.0 with
// comments); one cut short is the beginning of a namespace-well-formed
// document; no byte is sent between documents.  After disposal every block
// obtained through the hooks has been released.
#include "cxw/cxw.h"
#include "support/messages.h"
#include "support/oracle.h"
#include "support/reliability_xml.h"

#include <libxml/parser.h>
#include <libxml/uri.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using cxwtest::NsName;

// Argument tables.  Raw bytes from the input supply everything else.
const char *const kNames[] = {
    "a",
    "b",
    "c",
    "doc",
    "e",
    "x",
    "y",
    "_",
    "a.b-c_1",
    "\xC3\xA9",
    "\xE4\xB8\x80",
    "xml",
    "xmlns",
    "xmlnsx",
    "Xml",
    "xmlfoo",
    "g1",
    "g2",
    "g3",
    "p",
    "q",
    "1a",
    "-a",
    "a:b",
    "",
    "a\xC3",
    "\xC3",
    "a\xCC\x80",
    "\xF0\x90\x80\x80",
    "\xC2\xB7",
    "a\xC2\xB7",
    "lang",
    "space",
};
const char *const kUris[] = {
    "urn:a",
    "urn:b",
    "urn:c",
    "http://example.org/ns",
    "urn:x&y<z\"'>",
    "urn:t\tn\nr\r",
    "http://www.w3.org/XML/1998/namespace",
    "http://www.w3.org/2000/xmlns/",
    "",
    "rel/path",
    "urn:\xC3\xA9",
    "urn:\x01",
    "urn:a\xC3",
    "urn:\xEF\xBF\xBE",
    "urn:a:b",
    "urn:A",
};
const char *const kTexts[] = {
    "",
    "a&b<c>d\r",
    "\t\n\"'",
    "x&y\xC3z",
    "--",
    "a-b",
    "-a",
    "a-",
    "?>",
    "x?>y",
    " lead",
    "\xEF\xBF\xBE",
    "\xF0\x9F\x98\x80",
    "]]>",
    "\r\n",
    "&&&&&",
    "a\x01",
    "\xED\xA0\x80",
    "\xC3\xA9",
    "<![CDATA[x]]>",
    "&amp;",
    "\xF4\x90\x80\x80",
    "x>",
    "\x7F\xC2\x80",
    ("012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012"
     "3456789"
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012"
     "3456789"),
    "&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<&<",
};
// Prefixes for several bindings of one namespace on one tag (NULL: the
// namespace's default prefix).
const char *const kBindPrefixes[] = {"", "p", "q", "a", "g1", "svg", "xml", nullptr};
const int kChars[] = {'a',    '&',     '<',      '>',      '\r',   '\n',      '\t',
                      0,      1,       0xE9,     0x20AC,   0xD800, 0xDFFF,    0xFFFE,
                      0xFFFF, 0x10000, 0x10FFFF, 0x110000, -1,     0x7FFFFFFF};

const int kMaxDepth = 200; // libxml2 refuses deeper documents without XML_PARSE_HUGE

// CXW_FUZZ_TRACE=1 prints every call with its status, for reproducing a
// finding as a plain call sequence.
const bool gTrace = std::getenv("CXW_FUZZ_TRACE") != nullptr;

std::string q(const std::string &s) {
    return cxwtest::quoted(s);
}
std::string q(bool present, const std::string &s) {
    return present ? q(s) : "NULL";
}

void trace(const std::string &line) {
    if (gTrace) std::fprintf(stderr, "%s\n", line.c_str());
}

// CXW_FUZZ_STATS=1 prints, at exit, how many documents were checked.
struct Stats {
    long finished = 0, canonical = 0, unfinished = 0, allocFailures = 0;
    ~Stats() {
        if (std::getenv("CXW_FUZZ_STATS"))
            std::fprintf(stderr,
                         "documents finished %ld (canonical form %ld), "
                         "unfinished %ld; calls denied memory on purpose %ld\n",
                         finished, canonical, unfinished, allocFailures);
    }
} gStats;

[[noreturn]] void fault(const std::string &what) {
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    std::abort();
}

struct Input {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int number() {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n = n << 8 | byte();
        return int(n);
    }
    // A string from a table or raw from the input; null when nullable and
    // the selector says so.  Raw strings may hold NUL bytes (for the
    // bounded text calls; NUL-terminated calls see them cut at the first).
    bool pick(const char *const *table, size_t n, bool nullable, std::string *out) {
        uint8_t sel = byte();
        if (nullable && sel == 255) return false;
        if (sel < 200) {
            *out = table[sel % n];
        } else {
            size_t len = byte() % 48;
            out->clear();
            for (size_t i = 0; i < len && !done(); ++i)
                out->push_back(char(byte()));
        }
        return true;
    }
};

constUtf8 U(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

// ---- Reference for character data ------------------------------------------

bool isXmlChar(long long c) {
    return c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one well-formed character from [p, end): its length, or 0.
int decodeOne(const unsigned char *p, const unsigned char *end, long long *cp) {
    unsigned b0 = p[0];
    int len;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) {
        *cp = b0;
        return b0 ? 1 : 0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    long long c = b0 & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        if (p + i >= end) return 0;
        unsigned b = p[i];
        if (b < lo || b > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        c = (c << 6) | (b & 0x3F);
    }
    *cp = c;
    return len;
}

// What a text call must answer for these bytes, and how much of them it has
// written when it refuses them: everything up to the last escaped character
// before the fault.
cxwStatus scanText(const std::string &t, std::string *written) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(t.data());
    const unsigned char *end = p + t.size();
    size_t lastEscaped = 0;
    for (const unsigned char *q = p; q < end;) {
        long long c;
        int n = decodeOne(q, end, &c);
        cxwStatus st = n == 0 ? CXW_BAD_UTF8 : !isXmlChar(c) ? CXW_NON_XML_CHARACTER : CXW_SUCCESS;
        if (st != CXW_SUCCESS) {
            *written = t.substr(0, lastEscaped);
            return st;
        }
        if (c == '&' || c == '<' || c == '>' || c == '\r') lastEscaped = size_t(q - p) + 1;
        q += n;
    }
    *written = t;
    return CXW_SUCCESS;
}

std::string utf8Of(int c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// libxml2's canonicalizer only takes absolute namespace names.
bool absoluteUri(const std::string &uri) {
    xmlURIPtr u = xmlParseURI(uri.c_str());
    bool ok = u != nullptr && u->scheme != nullptr;
    if (u) xmlFreeURI(u);
    return ok;
}

// ---- Sequence states --------------------------------------------------------

enum : unsigned { NO = 1, PRE = 2, ST = 4, AT = 8, CT = 16, POST = 32 };
const unsigned kPending = ST | AT;
const unsigned kInRoot = ST | AT | CT;

// ---- The harness ------------------------------------------------------------

struct NsRec {
    cxwNamespace h;
    std::string uri;
    bool absolute;
};
struct ElRec {
    cxwElement h;
    NsName ns;
    std::string local;
    bool absolute;
};
struct AtRec {
    cxwAttribute h;
    NsName ns;
    std::string local;
    bool absolute;
};

struct Harness {
    // Memory hooks.
    long live = 0;
    long allocs = 0;
    int failCountdown = 0; // the failCountdown-th next allocation fails; 0: none
    long refused = 0;      // allocations refused so far
    long refusedSeen = 0;  // ... as of the last status checked
    std::unordered_map<void *, int> blocks;

    // Output.
    cxwSender sender;
    std::string out;      // bytes of the current document
    FILE *file = nullptr; // the memory stream of a document written to a file
    char *fileBuf = nullptr;
    size_t fileLen = 0;

    cxwWriter w = nullptr;
    std::vector<NsRec> nss;
    std::vector<ElRec> els;
    std::vector<AtRec> ats;

    // The current document.
    unsigned states = NO; // the states the writer may be in
    int depth = 0;        // open elements
    bool canonCheckable = true;
    std::unique_ptr<cxwtest::ModelBuilder> model;
    std::set<std::pair<NsName, std::string>> tagAttrs; // attributes given on the pending tag

    // The prefixes asked for on the pending tag, checked once it is written
    // (to the sender only: the stream is left to buffer as it will).
    struct TagCheck {
        bool active = false;
        size_t at = 0; // where the start tag begins in `out`
        NsName ns;
        std::string local;
        bool known = false; // the last accepted request for ns named a prefix
        std::string prefix;
        std::map<std::pair<NsName, std::string>, std::string> attrs; // qualified names asked for
    } tag;

    static void *alloc(void *ud, int size) {
        Harness *h = static_cast<Harness *>(ud);
        ++h->allocs;
        if (h->failCountdown > 0 && --h->failCountdown == 0) {
            ++h->refused;
            return nullptr;
        }
        if (size <= 0) fault("allocation of " + std::to_string(size) + " bytes");
        void *p = std::malloc(size_t(size));
        if (p) {
            ++h->live;
            h->blocks[p] = size;
        }
        return p;
    }
    static void dealloc(void *ud, void *p) {
        Harness *h = static_cast<Harness *>(ud);
        if (p == nullptr) return;
        auto it = h->blocks.find(p);
        if (it == h->blocks.end()) fault("release of a block the hooks never handed out");
        h->blocks.erase(it);
        --h->live;
        std::free(p);
    }
    static cxwStatus send(void *ud, constUtf8 text) {
        Harness *h = static_cast<Harness *>(ud);
        if (text == nullptr) fault("send(NULL)");
        if (h->states & NO) fault("output while no document is in progress");
        h->out += reinterpret_cast<const char *>(text);
        return CXW_SUCCESS;
    }
    static cxwStatus sendBounded(void *ud, constUtf8 start, constUtf8 end) {
        Harness *h = static_cast<Harness *>(ud);
        if (start == nullptr || end == nullptr || end < start)
            fault("sendBounded with a bad range");
        if (h->states & NO) fault("output while no document is in progress");
        h->out.append(reinterpret_cast<const char *>(start), size_t(end - start));
        return CXW_SUCCESS;
    }
    static cxwStatus flush(void *) { return CXW_SUCCESS; }

    Harness() {
        sender.send = &Harness::send;
        sender.sendBounded = &Harness::sendBounded;
        sender.flush = &Harness::flush;
    }

    // ---- Status checks ----

    void checkStatus(const char *call, cxwStatus st) {
        trace(std::string("  -> ") + std::to_string(int(st)) + " " + call + " (states " +
              std::to_string(states) + ")");
        if (int(st) < 0 || int(st) > 18 || st == CXW_INTERNAL_ERROR || st == CXW_IO_ERROR ||
            st == CXW_NO_START_TAG)
            fault(std::string(call) + " returned status " + std::to_string(int(st)));
        if (st == CXW_ALLOC_FAILED && refused == refusedSeen)
            fault(std::string(call) + " reported CXW_ALLOC_FAILED with no allocation refused");
        refusedSeen = refused;
        if (st == CXW_ALLOC_FAILED) ++gStats.allocFailures;
        if (st != CXW_SUCCESS) {
            const char *m = cxwLastErrorMessage(w);
            if (m == nullptr || std::strcmp(m, cxwtest::kStatusMessages[st]) != 0)
                fault(std::string(call) + " failed with " + std::to_string(int(st)) +
                      " but cxwLastErrorMessage gives \"" + (m ? m : "(null)") + "\"");
            // The detail names the call, is short and printable.
            std::string d = cxwLastErrorDetail(w);
            bool printable = cxwCheckText(w, U(d)) == CXW_SUCCESS;
            for (unsigned char c : d)
                printable = printable && c >= 0x20 && c != 0x7F;
            if (d.compare(0, std::strlen(call), call) != 0 || d.size() <= std::strlen(call) + 2 ||
                d.size() > 255 || !printable)
                fault(std::string(call) + " failed with the detail \"" + d + "\"");
        }
    }

    // A call with the set of states that accept it.  Returns false (after
    // checking) when the writer refused it as out of sequence; then nothing
    // is to change.
    bool sequenced(const char *call, unsigned allowed, cxwStatus st, bool declaresFirst = false) {
        checkStatus(call, st);
        if (st == CXW_SEQUENCE_ERROR) {
            if ((states & ~allowed) == 0)
                fault(std::string(call) + " refused as out of sequence in an accepting state");
            states &= ~allowed;
            return false;
        }
        if (declaresFirst && st != CXW_SUCCESS) {
            // The declarations come before the sequence test: a failure may
            // be theirs, in any state.
            return true;
        }
        if ((states & allowed) == 0)
            fault(std::string(call) + " not refused out of sequence (status " +
                  std::to_string(int(st)) + ")");
        states &= allowed;
        return true;
    }

    void touch(bool absolute) {
        if (!absolute) canonCheckable = false;
    }

    // ---- Documents ----

    std::string documentBytes() {
        if (file) {
            std::fflush(file);
            return std::string(fileBuf ? fileBuf : "", fileLen);
        }
        return out;
    }

    void closeFile() {
        if (file) std::fclose(file);
        std::free(fileBuf);
        file = nullptr;
        fileBuf = nullptr;
        fileLen = 0;
    }

    void startDoc(bool toFile) {
        cxwStatus st;
        if (toFile && !(states & NO)) toFile = false; // keep the stream of the open document
        if (toFile) {
            file = open_memstream(&fileBuf, &fileLen);
            if (!file) return;
            trace("cxwStartDocFile(w, stream)");
            st = cxwStartDocFile(w, file);
        } else {
            trace("cxwStartDocSender(w, sender)");
            st = cxwStartDocSender(w, &sender);
        }
        if (!sequenced("cxwStartDoc", NO, st)) {
            if (toFile) closeFile();
            return;
        }
        if (st != CXW_SUCCESS) fault("cxwStartDoc failed with " + std::to_string(int(st)));
        states = PRE;
        out.clear();
        depth = 0;
        canonCheckable = true;
        model.reset(new cxwtest::ModelBuilder);
        tagAttrs.clear();
        tag = TagCheck();
    }

    void endDoc() {
        trace("cxwEndDocument(w)");
        cxwStatus st = cxwEndDocument(w);
        if (!sequenced("cxwEndDocument", POST, st)) return;
        if (st != CXW_SUCCESS) fault("cxwEndDocument failed with " + std::to_string(int(st)));
        std::string bytes = documentBytes();
        states = NO;
        ++gStats.finished;
        {
            auto r = cxwtest::meansModel(bytes, model->doc());
            if (!r) fault(r.message());
        }
        if (canonCheckable) {
            ++gStats.canonical;
            auto r = cxwtest::isCanonical(bytes);
            if (!r) fault(r.message());
        }
        closeFile();
        out.clear();
    }

    // A document left unfinished must still be the beginning of a good one.
    void checkUnfinished() {
        if (states & NO) return;
        ++gStats.unfinished;
        std::string errors = cxwtest::partialDocumentErrors(documentBytes());
        if (!errors.empty())
            fault("unfinished document is already wrong:\n" + errors +
                  "document: " + cxwtest::quoted(documentBytes()));
    }

    // ---- Elements and attributes ----

    static std::string elName(const ElRec &e) {
        return "element " + (e.ns ? "{" + *e.ns + "}" : std::string()) + e.local;
    }
    static std::string atName(const AtRec &a) {
        return "attribute " + (a.ns ? "{" + *a.ns + "}" : std::string()) + a.local;
    }

    void elementStarted(const NsName &ns, const std::string &local) {
        verifyTag(true); // the parent's start tag went out first
        states = ST;
        ++depth;
        model->startElement(ns, local);
        tagAttrs.clear();
        tag = TagCheck();
        tag.active = file == nullptr;
        tag.at = out.size();
        tag.ns = ns;
        tag.local = local;
    }

    // Once the pending start tag is written (written: known so), its bytes
    // show the prefixes asked for.
    void verifyTag(bool written = false) {
        if (!tag.active || (!written && (states & kPending))) return;
        tag.active = false;
        if (tag.at > out.size()) return;
        std::string t = out.substr(tag.at);
        std::string head = "<" + (tag.prefix.empty() ? "" : tag.prefix + ":") + tag.local;
        if (tag.known &&
            (t.compare(0, head.size(), head) != 0 ||
             (t.size() > head.size() && t[head.size()] != ' ' && t[head.size()] != '>')))
            fault("the element's namespace was asked for with " + q(tag.prefix) +
                  " last, but its start tag is " + q(t));
        for (const auto &a : tag.attrs)
            if (t.find(" " + a.second + "=\"") == std::string::npos)
                fault("attribute " + q(a.second) + " asked for, but the start tag is " + q(t));
    }

    void startElement(const ElRec &e) {
        if (depth >= kMaxDepth) return;
        touch(e.absolute);
        trace("cxwStartElement(" + elName(e) + ")");
        cxwStatus st = cxwStartElement(e.h);
        if (!sequenced("cxwStartElement", PRE | kInRoot, st)) return;
        if (st == CXW_SUCCESS) elementStarted(e.ns, e.local);
    }

    // A whole element (cxwWriteElement), values counted (in exactly sized
    // copies) or up to their NUL: accepted, the element with its attributes
    // and text as its call sequence writes them; refused, nothing of it
    // (the parent's pending tag may have been written first).
    void writeWhole(const ElRec &e, const std::vector<const AtRec *> &attrs,
                    const std::vector<std::string> &values, bool counted, bool hasText,
                    const std::string &text) {
        if (depth >= kMaxDepth) return;
        touch(e.absolute);
        std::vector<cxwAttribute> handles;
        std::vector<constUtf8> given;
        std::vector<int> counts;
        std::vector<std::unique_ptr<unsigned char[]>> copies;
        auto exact = [&copies](const std::string &v) {
            copies.emplace_back(new unsigned char[v.size() + 1]);
            std::memcpy(copies.back().get(), v.data(), v.size());
            return static_cast<constUtf8>(copies.back().get());
        };
        std::string call = "cxwWriteElement(" + elName(e) + ", {";
        for (size_t i = 0; i < attrs.size(); ++i) {
            touch(attrs[i]->absolute);
            handles.push_back(attrs[i]->h);
            given.push_back(counted ? exact(values[i]) : U(values[i]));
            counts.push_back(counted ? int(values[i].size()) : CXW_NUL_TERMINATED);
            call += (i ? ", " : "") + atName(*attrs[i]) + " = " + q(values[i]);
        }
        std::string written;
        cxwStatus textStatus = hasText ? scanText(text, &written) : CXW_SUCCESS;
        trace(call + "}, " + q(hasText, text) + ")");
        cxwStatus st =
            cxwWriteElement(e.h, int(attrs.size()), handles.data(), given.data(), counts.data(),
                            hasText ? exact(text) : nullptr, int(text.size()));
        if (!sequenced("cxwWriteElement", PRE | kInRoot, st)) return;
        if (st != CXW_SUCCESS) {
            if (states & kPending) states |= CT;
            return;
        }
        if (textStatus != CXW_SUCCESS)
            fault("cxwWriteElement accepted text that calls for " +
                  std::to_string(int(textStatus)));
        verifyTag(true); // the parent's start tag went out first
        model->startElement(e.ns, e.local);
        for (size_t i = 0; i < attrs.size(); ++i)
            model->attribute(attrs[i]->ns, attrs[i]->local, values[i]);
        if (hasText) model->text(written);
        model->endElement();
        states = depth == 0 ? POST : CT;
    }

    void startElementLiteral(bool hasNs, const std::string &uri, const std::string &local) {
        if (depth >= kMaxDepth) return;
        if (hasNs) touch(absoluteUri(uri));
        trace("cxwStartElementLiteral(w, " + q(hasNs, uri) + ", " + q(local) + ")");
        cxwStatus st = cxwStartElementLiteral(w, hasNs ? U(uri) : nullptr, U(local));
        if (!sequenced("cxwStartElementLiteral", PRE | kInRoot, st, true)) return;
        if (st == CXW_SUCCESS) elementStarted(hasNs ? NsName(uri) : NsName(), local);
    }

    void attributeAdded(cxwStatus st, const NsName &ns, const std::string &local,
                        const std::string &value) {
        auto key = std::make_pair(ns, local);
        // A second value replaces the first; any other failure records nothing.
        if (st == CXW_SUCCESS || (st == CXW_DUPLICATE_ATTRIBUTE && tagAttrs.count(key))) {
            model->attribute(ns, local, value);
            tagAttrs.insert(key);
        }
    }

    // An attribute's value, with the prefix to write it with (NULL: the
    // writer's choice) when `prefixed`.
    void addAttribute(const AtRec &a, bool hasValue, const std::string &value,
                      bool prefixed = false, bool hasPrefix = false,
                      const std::string &prefix = "") {
        touch(a.absolute);
        cxwStatus st;
        std::string p = prefix.c_str();
        if (prefixed) {
            trace("cxwAddPrefixedAttribute(" + atName(a) + ", " + q(hasPrefix, p) + ", " +
                  q(hasValue, value.c_str()) + ")");
            st = cxwAddPrefixedAttribute(a.h, hasPrefix ? U(p) : nullptr,
                                         hasValue ? U(value) : nullptr);
        } else {
            trace("cxwAddAttribute(" + atName(a) + ", " + q(hasValue, value.c_str()) + ")");
            st = cxwAddAttribute(a.h, hasValue ? U(value) : nullptr);
        }
        if (!sequenced(prefixed ? "cxwAddPrefixedAttribute" : "cxwAddAttribute", kPending, st))
            return;
        // Any value ends the tag's namespace declarations, unless the call
        // failed for lack of memory: then it recorded nothing.
        if (st != CXW_ALLOC_FAILED) states = AT;
        if (!hasValue) return;
        attributeAdded(st, a.ns, a.local, value.c_str());
        if (st == CXW_SUCCESS || st == CXW_DUPLICATE_ATTRIBUTE) {
            auto key = std::make_pair(a.ns, a.local);
            if (hasPrefix)
                tag.attrs[key] = p + ":" + a.local;
            else
                tag.attrs.erase(key);
        }
    }

    void addAttributeLiteral(bool hasNs, const std::string &uri, const std::string &local,
                             bool hasValue, const std::string &value) {
        if (hasNs) touch(absoluteUri(uri));
        trace("cxwAddAttributeLiteral(w, " + q(hasNs, uri) + ", " + q(local) + ", " +
              q(hasValue, value) + ")");
        cxwStatus st = cxwAddAttributeLiteral(w, hasNs ? U(uri) : nullptr, U(local),
                                              hasValue ? U(value) : nullptr);
        if (!sequenced("cxwAddAttributeLiteral", kPending, st, true)) return;
        switch (st) {
        case CXW_SUCCESS:
        case CXW_MISSING_VALUE:
        case CXW_DUPLICATE_ATTRIBUTE:
            if ((states & kPending) == 0)
                fault("cxwAddAttributeLiteral returned " + std::to_string(int(st)) +
                      " out of sequence");
            states = AT; // only the adding step reports these
            break;
        default:
            // The declarations or the adding step: the state moved or not.
            if (states & kPending) states |= AT;
            break;
        }
        if (hasValue) attributeAdded(st, hasNs ? NsName(uri) : NsName(), local, value.c_str());
        tag.attrs.erase(std::make_pair(hasNs ? NsName(uri) : NsName(), local));
    }

    void addNamespace(const NsRec &n, bool hasPrefix, const std::string &prefix) {
        touch(n.absolute);
        trace("cxwAddNamespace(ns " + q(n.uri) + ", " + q(hasPrefix, prefix.c_str()) + ")");
        cxwStatus st = cxwAddNamespace(n.h, hasPrefix ? U(prefix) : nullptr);
        sequenced("cxwAddNamespace", ST, st);
        if (st == CXW_SUCCESS && tag.ns && *tag.ns == n.uri) {
            tag.known = hasPrefix;
            tag.prefix = prefix.c_str();
        }
    }

    void unsetDefault() {
        trace("cxwUnsetDefaultNamespace(w)");
        cxwStatus st = cxwUnsetDefaultNamespace(w);
        sequenced("cxwUnsetDefaultNamespace", ST, st);
    }

    void endElement() {
        trace("cxwEndElement(w)");
        cxwStatus st = cxwEndElement(w);
        if (!sequenced("cxwEndElement", kInRoot, st)) return;
        if (st != CXW_SUCCESS) return; // the pending tag could not be written
        --depth;
        if (depth < 0) fault("cxwEndElement succeeded with no element open");
        model->endElement();
        states = depth == 0 ? POST : CT;
        verifyTag();
    }

    // ---- Text ----

    // Character data given as `text` (what the call sees), with `expected`
    // the status its bytes call for.
    void textResult(const char *call, cxwStatus st, cxwStatus expected,
                    const std::string &written) {
        if (!sequenced(call, kInRoot, st)) return;
        bool fromText = st == CXW_SUCCESS || st == CXW_BAD_UTF8 || st == CXW_NON_XML_CHARACTER;
        if (!fromText) return; // the pending start tag could not be written
        states = CT;
        if (st != expected)
            fault(std::string(call) + " returned " + std::to_string(int(st)) +
                  " where the text calls for " + std::to_string(int(expected)));
        model->text(written);
    }

    void addText(const std::string &raw) {
        std::string t(raw.c_str()); // what a NUL-terminated call sees
        std::string written;
        cxwStatus expected = scanText(t, &written);
        trace("cxwAddText(w, " + q(t) + ")");
        textResult("cxwAddText", cxwAddText(w, U(t)), expected, written);
    }

    void addBounded(const std::string &t, bool counted) {
        // An exact copy, so that a read at or past the end is caught.
        unsigned char *copy = static_cast<unsigned char *>(std::malloc(t.size() + 1));
        std::memcpy(copy, t.data(), t.size());
        std::string written;
        cxwStatus expected = scanText(t, &written);
        trace(std::string(counted ? "cxwAddCountedText" : "cxwAddBoundedText") + "(w, " + q(t) +
              ")");
        cxwStatus st = counted ? cxwAddCountedText(w, copy, int(t.size()))
                               : cxwAddBoundedText(w, copy, copy + t.size());
        std::free(copy);
        textResult(counted ? "cxwAddCountedText" : "cxwAddBoundedText", st, expected, written);
    }

    void addCharacter(int c) {
        cxwStatus expected = isXmlChar(c) ? CXW_SUCCESS : CXW_NON_XML_CHARACTER;
        std::string written = expected == CXW_SUCCESS ? utf8Of(c) : "";
        trace("cxwAddCharacter(w, " + std::to_string(c) + ")");
        textResult("cxwAddCharacter", cxwAddCharacter(w, c), expected, written);
    }

    void comment(const std::string &text) {
        trace("cxwComment(w, " + q(text.c_str()) + ")");
        cxwStatus st = cxwComment(w, U(text));
        if (!sequenced("cxwComment", ~NO & 63u, st)) return;
        if (st != CXW_SUCCESS) return;
        if (states & kPending) states = CT;
        model->comment(text.c_str());
    }

    void pi(const std::string &target, const std::string &text) {
        trace("cxwPI(w, " + q(target.c_str()) + ", " + q(text.c_str()) + ")");
        cxwStatus st = cxwPI(w, U(target), U(text));
        if (!sequenced("cxwPI", ~NO & 63u, st)) return;
        if (st != CXW_SUCCESS) return;
        if (states & kPending) states = CT;
        model->pi(target.c_str(), text.c_str());
    }

    // Closes what is open and ends the document, as far as the writer lets.
    void finish() {
        for (int guard = 0; depth > 0 && guard < kMaxDepth + 1; ++guard) {
            int before = depth;
            endElement();
            if (depth == before) return; // stuck on a start tag that cannot be written
        }
        if (states == POST) endDoc();
    }

    // ---- Declarations ----

    template <typename H> void declared(const char *call, H h, cxwStatus st) {
        checkStatus(call, st);
        if ((h == nullptr) != (st != CXW_SUCCESS))
            fault(std::string(call) + ": handle and status disagree");
    }
};

void run(const uint8_t *data, size_t size) {
    Harness h;
    h.w = cxwNew(&Harness::alloc, &Harness::dealloc, &h);
    if (!h.w) fault("cxwNew failed");
    Input in{data, size};
    std::string s1, s2, s3;
    while (!in.done()) {
        uint8_t op = in.byte() % 24;
        switch (op) {
        case 0: { // namespace
            bool hasUri = in.pick(kUris, std::size(kUris), true, &s1);
            bool hasPref = in.pick(kNames, std::size(kNames), true, &s2);
            cxwStatus st = CXW_INTERNAL_ERROR;
            trace("cxwDeclareNamespace(w, " + q(hasUri, s1.c_str()) + ", " +
                  q(hasPref, s2.c_str()) + ")");
            cxwNamespace n =
                cxwDeclareNamespace(h.w, hasUri ? U(s1) : nullptr, hasPref ? U(s2) : nullptr, &st);
            h.declared("cxwDeclareNamespace", n, st);
            if (n) h.nss.push_back({n, s1.c_str(), absoluteUri(s1.c_str())});
            break;
        }
        case 1:
        case 2: { // element type or attribute
            int which = in.byte();
            const NsRec *ns =
                h.nss.empty() || which % 3 == 0 ? nullptr : &h.nss[size_t(which) % h.nss.size()];
            bool hasName = in.pick(kNames, std::size(kNames), true, &s1);
            cxwStatus st = CXW_INTERNAL_ERROR;
            NsName nsName = ns ? NsName(ns->uri) : NsName();
            bool abs = ns ? ns->absolute : true;
            if (op == 1) {
                trace("cxwDeclareElement(w, " + (ns ? q(ns->uri) : std::string("NULL")) + ", " +
                      q(hasName, s1.c_str()) + ")");
                cxwElement e =
                    cxwDeclareElement(h.w, ns ? ns->h : nullptr, hasName ? U(s1) : nullptr, &st);
                h.declared("cxwDeclareElement", e, st);
                if (e) h.els.push_back({e, nsName, s1.c_str(), abs});
            } else {
                trace("cxwDeclareAttribute(w, " + (ns ? q(ns->uri) : std::string("NULL")) + ", " +
                      q(hasName, s1.c_str()) + ")");
                cxwAttribute a =
                    cxwDeclareAttribute(h.w, ns ? ns->h : nullptr, hasName ? U(s1) : nullptr, &st);
                h.declared("cxwDeclareAttribute", a, st);
                if (a) h.ats.push_back({a, nsName, s1.c_str(), abs});
            }
            break;
        }
        case 3:
            h.startDoc(in.byte() & 1);
            break;
        case 4: // elements come often
            if (!h.els.empty()) h.startElement(h.els[in.byte() % h.els.size()]);
            break;
        case 5: // a whole element in one call
            if (!h.els.empty()) {
                const ElRec &e = h.els[in.byte() % h.els.size()];
                uint8_t shape = in.byte();
                std::vector<const AtRec *> attrs;
                std::vector<std::string> values;
                for (int k = shape % 4; k > 0 && !h.ats.empty(); --k) {
                    attrs.push_back(&h.ats[in.byte() % h.ats.size()]);
                    in.pick(kTexts, std::size(kTexts), false, &s1);
                    values.push_back((shape & 4) ? s1 : s1.c_str());
                }
                bool hasText = in.pick(kTexts, std::size(kTexts), true, &s2);
                h.writeWhole(e, attrs, values, (shape & 4) != 0, hasText, s2);
            }
            break;
        case 6:
            if (!h.nss.empty()) {
                const NsRec &n = h.nss[in.byte() % h.nss.size()];
                bool hasPref = in.pick(kNames, std::size(kNames), true, &s1);
                h.addNamespace(n, hasPref, s1);
            }
            break;
        case 7:
            h.unsetDefault();
            break;
        case 8:
            if (!h.ats.empty()) {
                const AtRec &a = h.ats[in.byte() % h.ats.size()];
                bool hasValue = in.pick(kTexts, std::size(kTexts), true, &s1);
                h.addAttribute(a, hasValue, s1);
            }
            break;
        case 9:
        case 10:
            h.endElement();
            break;
        case 11:
            in.pick(kTexts, std::size(kTexts), false, &s1);
            h.addText(s1);
            break;
        case 12:
        case 13:
            in.pick(kTexts, std::size(kTexts), false, &s1);
            h.addBounded(s1, op == 13);
            break;
        case 14: {
            uint8_t sel = in.byte();
            int c = sel < 128 ? kChars[sel % std::size(kChars)] : in.number();
            h.addCharacter(c);
            break;
        }
        case 15:
            in.pick(kTexts, std::size(kTexts), false, &s1);
            h.comment(s1);
            break;
        case 16:
            in.pick(kNames, std::size(kNames), false, &s1);
            in.pick(kTexts, std::size(kTexts), false, &s2);
            h.pi(s1, s2);
            break;
        case 17: {
            bool hasNs = in.pick(kUris, std::size(kUris), true, &s1);
            in.pick(kNames, std::size(kNames), false, &s2);
            h.startElementLiteral(hasNs, s1.c_str(), s2.c_str());
            break;
        }
        case 18: {
            bool hasNs = in.pick(kUris, std::size(kUris), true, &s1);
            in.pick(kNames, std::size(kNames), false, &s2);
            bool hasValue = in.pick(kTexts, std::size(kTexts), true, &s3);
            h.addAttributeLiteral(hasNs, s1.c_str(), s2.c_str(), hasValue, s3.c_str());
            break;
        }
        case 19:
            if (in.byte() & 1) {
                h.endDoc();
            } else if (!h.nss.empty()) {
                utf8 p = cxwGetNamespacePrefix(h.nss[in.byte() % h.nss.size()].h);
                if (p) (void)std::strlen(reinterpret_cast<char *>(p));
            }
            break;
        case 20:
            h.finish();
            break;
        case 22: // one namespace bound several times on the pending tag
            if (!h.nss.empty()) {
                const NsRec &n = h.nss[in.byte() % h.nss.size()];
                for (int k = 2 + in.byte() % 3; k > 0; --k) {
                    const char *p = kBindPrefixes[in.byte() % std::size(kBindPrefixes)];
                    h.addNamespace(n, p != nullptr, p ? p : "");
                }
            }
            break;
        case 23: // an attribute with the prefix to write it with
            if (!h.ats.empty()) {
                const AtRec &a = h.ats[in.byte() % h.ats.size()];
                bool hasPrefix = in.pick(kBindPrefixes, std::size(kBindPrefixes) - 1, true, &s2);
                bool hasValue = in.pick(kTexts, std::size(kTexts), true, &s1);
                h.addAttribute(a, hasValue, s1, true, hasPrefix, s2);
            }
            break;
        case 21: // make one of the next allocations fail
            h.failCountdown = 1 + in.byte() % 8;
            trace("(allocation number " + std::to_string(h.allocs + h.failCountdown) +
                  " will fail)");
            break;
        }
        h.verifyTag();
    }
    h.failCountdown = 0;
    h.checkUnfinished();
    h.finish();
    h.checkUnfinished();
    cxwDispose(h.w);
    h.closeFile();
    if (h.live != 0) fault(std::to_string(h.live) + " blocks still allocated after cxwDispose");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run(data, size);
    return 0;
}
