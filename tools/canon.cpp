#include "canon.h"

#include <expat.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cxw/cxw.h"

namespace canon {

namespace {

// Separates namespace name, local name and prefix in the names expat
// reports; U+0001 is no XML character, so no name or namespace name holds it.
constexpr char kSep = '\x01';
constexpr int kReadSize = 1 << 16;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// A namespace name that is an absolute URI starts with a scheme and a colon.
bool hasScheme(const char *uri) {
    if (!((*uri >= 'a' && *uri <= 'z') || (*uri >= 'A' && *uri <= 'Z'))) return false;
    for (const char *p = uri + 1;; ++p) {
        char c = *p;
        if (c == ':') return true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    }
}

// A value of the document quoted in a message of one line: control
// characters as character references.
std::string quote(const char *value) {
    std::string q = "\"";
    for (const char *p = value; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char ref[8];
            std::snprintf(ref, sizeof ref, "&#x%X;", c);
            q += ref;
        } else {
            q += *p;
        }
    }
    return q + "\"";
}

bool predefinedEntity(const std::string &name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
}

// The general entities referred to in text of entity values and attribute
// values: each "&name;" that is no character reference.
template <class F> void forEachReference(const std::string &text, F f) {
    for (size_t i = text.find('&'); i != std::string::npos; i = text.find('&', i + 1)) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) return;
        if (text[i + 1] != '#') f(text.substr(i + 1, end - i - 1));
    }
}

// Encodings expat does not know itself, when they are single-byte ones the
// C library converts: the table of each byte's code point.
int XMLCALL singleByteEncoding(void *, const XML_Char *name, XML_Encoding *info) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return XML_STATUS_ERROR;
    bool singleByte = true;
    for (int b = 0; b < 256 && singleByte; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[16];
        char *ip = &in, *op = reinterpret_cast<char *>(out);
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        if (r == static_cast<size_t>(-1) && errno == EINVAL)
            singleByte = false; // the first byte of a longer sequence
        else if (r == static_cast<size_t>(-1) || sizeof out - ol != 4)
            info->map[b] = -1;
        else
            info->map[b] = static_cast<int>(out[0] | out[1] << 8 | out[2] << 16 |
                                            static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return singleByte ? XML_STATUS_OK : XML_STATUS_ERROR;
}

// Handles by the names expat reports, each name declared once.  The keys
// are views of the strings the table keeps.
template <class H> class HandleTable {
  public:
    H *find(std::string_view name) {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : &it->second;
    }
    // The entry added; *copy, when given, is the table's copy of the name.
    H *add(std::string_view name, H h, const char **copy = nullptr) {
        keys_.emplace_back(name);
        if (copy != nullptr) *copy = keys_.back().c_str();
        return &map_.emplace(keys_.back(), h).first->second;
    }

  private:
    std::deque<std::string> keys_;
    std::unordered_map<std::string_view, H> map_;
};

class Canonicalizer {
  public:
    Canonicalizer(const std::string &name, std::FILE *out, const Options &options)
        : name_(name), out_(out), options_(options) {}
    ~Canonicalizer() {
        if (parser_) XML_ParserFree(parser_);
        cxwDispose(w_);
    }

    bool run(std::FILE *in, std::string *error);

  private:
    // ---- Failures ----
    // The first failure stops the parser; later events are not replayed.
    void fail(const std::string &reason) {
        if (failed_) return;
        failed_ = true;
        error_ = where() + reason;
        XML_StopParser(parser_, XML_FALSE);
    }
    std::string where() const {
        return name_ + ":" + std::to_string(XML_GetCurrentLineNumber(parser_)) + ":" +
               std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": ";
    }
    // A writer call that failed: a refused write is an output failure, any
    // other refusal a document the writer cannot write.
    bool check(cxwStatus st) {
        if (st == CXW_SUCCESS) return true;
        if (st == CXW_IO_ERROR)
            outputFailed();
        else
            fail(std::string("cannot be written canonically: ") + cxwGetErrorMessage(w_, st));
        return false;
    }
    void outputFailed() {
        if (failed_) return;
        failed_ = outputFailed_ = true;
        error_ = std::string(out_ == stdout ? "standard output" : "output") + ": " +
                 cxwGetErrorMessage(w_, CXW_IO_ERROR);
        if (errno != 0) error_ += std::string(" (") + std::strerror(errno) + ")";
        if (parser_) XML_StopParser(parser_, XML_FALSE);
    }

    // ---- Declarations, made once per name ----
    // A namespace name, its writer handle (made when first needed) and the
    // prefixes the document has bound it to: while it is bound through one
    // only, that is the one the writer writes its names with; once it is
    // bound through several, each name asks for its own.
    struct Namespace {
        cxwNamespace h = nullptr;
        bool bound = false, several = false;
        std::string prefix; // the first one bound ("" for the default)
    };
    Namespace *nsEntry(std::string_view uri) {
        if (Namespace *n = namespaces_.find(uri)) return n;
        return namespaces_.add(uri, Namespace());
    }
    cxwNamespace ns(std::string_view uri) { return handleOf(nsEntry(uri), uri); }
    cxwNamespace handleOf(Namespace *n, std::string_view uri) {
        if (n->h != nullptr) return n->h;
        cxwStatus st;
        std::string z(uri);
        n->h = cxwDeclareNamespace(w_, u(z.c_str()), nullptr, &st);
        if (n->h == nullptr) check(st);
        return n->h;
    }

    // An element or attribute name: its handle, its namespace (null for
    // none) and the prefix the document wrote it with.
    template <class H> struct Name {
        H h;
        Namespace *ns;
        const char *prefix; // null for none
    };

    // The entry of an element or attribute name as expat reports it ("uri
    // SEP local [SEP prefix]"); null after a failure.
    template <class H, class Declare>
    Name<H> *name(HandleTable<Name<H>> &table, const char *name, Declare declare) {
        std::string_view key(name);
        if (Name<H> *n = table.find(key)) return n;
        Name<H> entry{nullptr, nullptr, nullptr};
        cxwNamespace nsp = nullptr;
        const char *sep = std::strchr(name, kSep);
        if (sep == nullptr) {
            local_.assign(name);
        } else {
            const char *end = std::strchr(sep + 1, kSep);
            local_.assign(sep + 1, end ? end - sep - 1 : std::strlen(sep + 1));
            std::string_view uri(name, sep - name);
            entry.ns = nsEntry(uri);
            if ((nsp = handleOf(entry.ns, uri)) == nullptr) return nullptr;
        }
        cxwStatus st;
        entry.h = declare(w_, nsp, u(local_.c_str()), &st);
        if (entry.h == nullptr) return check(st), nullptr;
        const char *copy;
        Name<H> *n = table.add(key, entry, &copy);
        // The prefix points into the table's copy of the name.
        if (const char *s1 = std::strchr(copy, kSep))
            if (const char *s2 = std::strchr(s1 + 1, kSep)) n->prefix = s2 + 1;
        return n;
    }

    // ---- Events ----
    void namespaceDecl(const char *prefix, const char *uri) {
        if (failed_) return;
        if (uri != nullptr && !hasScheme(uri))
            return fail("relative namespace name " + quote(uri) +
                        ": canonical XML has no form for it");
        pending_.push_back({prefix ? prefix : "", uri ? uri : "", uri == nullptr});
        if (uri == nullptr || (prefix != nullptr && std::strcmp(prefix, "xml") == 0)) return;
        Namespace *n = nsEntry(uri);
        const char *p = prefix ? prefix : "";
        if (!n->bound) {
            n->bound = true;
            n->prefix = p;
        } else if (n->prefix != p) {
            n->several = true;
        }
    }

    // Where the DTD refers to declarations that are not read (an external
    // subset or parameter entities), expat drops a reference to an
    // undeclared entity from an attribute value without a word.  Such a
    // reference is refused instead: in entity values when the DTD ends, in
    // a start tag by its bytes as read.
    bool declarationsUnread() const { return externalDecls_ && !standalone_; }
    void refuseUndeclared(const std::string &name) {
        if (!predefinedEntity(name) && !entities_.count(name))
            fail("entity \"" + name +
                 "\" is not declared in the document (external declarations are not read)");
    }
    void checkStartTagReferences() {
        int offset = 0, size = 0;
        const char *ctx = XML_GetInputContext(parser_, &offset, &size);
        int count = XML_GetCurrentByteCount(parser_);
        if (ctx == nullptr || count <= 0 || offset + count > size)
            return; // a start tag in an entity value, checked with it
        // The tag in the input's code units, ASCII ones as themselves.
        std::string tag;
        const unsigned char *p = reinterpret_cast<const unsigned char *>(ctx + offset);
        for (int i = 0; i + unitBytes_ <= count; i += unitBytes_) {
            unsigned unit = unitBytes_ == 1 ? p[i]
                            : bigEndian_    ? (p[i] << 8 | p[i + 1])
                                            : (p[i] | p[i + 1] << 8);
            tag += unit < 0x80 ? static_cast<char>(unit) : '\x80';
        }
        forEachReference(tag, [&](const std::string &name) { refuseUndeclared(name); });
    }

    void startElement(const char *name, const char **atts) {
        if (failed_) return;
        if (declarationsUnread()) checkStartTagReferences();
        if (failed_) return;
        if (++depth_ > kMaxDepth)
            return fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!flushText()) return;
        Name<cxwElement> *e = this->name(elements_, name, cxwDeclareElement);
        if (e == nullptr || !check(cxwStartElement(e->h))) return;
        for (const Binding &b : pending_) {
            if (b.undeclare) {
                if (!check(cxwUnsetDefaultNamespace(w_))) return;
            } else if (b.prefix == "xml") {
                // The xml prefix is bound everywhere and never declared.
            } else {
                cxwNamespace h = ns(b.uri);
                if (h == nullptr || !check(cxwAddNamespace(h, u(b.prefix.c_str())))) return;
            }
        }
        pending_.clear();
        // Where the element's namespace is bound through several prefixes,
        // its own binding is asked for last, so that the element is written
        // with the document's prefix; each such attribute names its own.
        if (e->ns != nullptr && e->ns->several &&
            !check(cxwAddNamespace(e->ns->h, u(e->prefix ? e->prefix : ""))))
            return;
        for (; *atts != nullptr; atts += 2) {
            Name<cxwAttribute> *a = this->name(attributes_, atts[0], cxwDeclareAttribute);
            if (a == nullptr) return;
            const char *prefix = a->ns != nullptr && a->ns->several ? a->prefix : nullptr;
            if (!check(cxwAddPrefixedAttribute(a->h, u(prefix), u(atts[1])))) return;
        }
    }

    void endElement() {
        if (failed_) return;
        --depth_;
        if (flushText()) check(cxwEndElement(w_));
    }

    // expat reports text in many pieces (each line end on its own); they go
    // to the writer in runs of up to kTextRun bytes.  A piece holds whole
    // characters, so a run does too.
    static constexpr size_t kTextRun = 1 << 16;
    void text(const char *s, int len) {
        if (failed_) return;
        if (text_.size() + static_cast<size_t>(len) > kTextRun && !flushText()) return;
        text_.append(s, static_cast<size_t>(len));
    }
    bool flushText() {
        if (text_.empty()) return true;
        cxwStatus st = cxwAddCountedText(w_, u(text_.data()), static_cast<int>(text_.size()));
        text_.clear();
        return check(st);
    }

    // Comments and PIs of the document type declaration are not part of the
    // canonical form.
    void comment(const char *data) {
        if (failed_ || inDoctype_ || !options_.comments) return;
        if (flushText()) check(cxwComment(w_, u(data)));
    }

    void pi(const char *target, const char *data) {
        if (failed_ || inDoctype_) return;
        if (flushText()) check(cxwPI(w_, u(target), u(data)));
    }

    // ---- expat callbacks ----
    static Canonicalizer &self(void *ud) { return *static_cast<Canonicalizer *>(ud); }
    static void onNamespace(void *ud, const XML_Char *prefix, const XML_Char *uri) {
        self(ud).namespaceDecl(prefix, uri);
    }
    static void onStart(void *ud, const XML_Char *name, const XML_Char **atts) {
        self(ud).startElement(name, atts);
    }
    static void onEnd(void *ud, const XML_Char *) { self(ud).endElement(); }
    static void onText(void *ud, const XML_Char *s, int len) { self(ud).text(s, len); }
    static void onComment(void *ud, const XML_Char *data) { self(ud).comment(data); }
    static void onPI(void *ud, const XML_Char *target, const XML_Char *data) {
        self(ud).pi(target, data);
    }
    static void onXmlDecl(void *ud, const XML_Char *, const XML_Char *, int standalone) {
        self(ud).standalone_ = standalone == 1;
    }
    static void onDoctypeStart(void *ud, const XML_Char *, const XML_Char *sysid, const XML_Char *,
                               int) {
        self(ud).inDoctype_ = true;
        if (sysid != nullptr) self(ud).externalDecls_ = true;
    }
    static void onDoctypeEnd(void *ud) {
        Canonicalizer &c = self(ud);
        c.inDoctype_ = false;
        if (c.declarationsUnread())
            for (const std::string &value : c.entityValues_)
                forEachReference(value, [&](const std::string &name) { c.refuseUndeclared(name); });
        c.entityValues_.clear();
    }
    static void onEntityDecl(void *ud, const XML_Char *name, int isParameter, const XML_Char *value,
                             int length, const XML_Char *, const XML_Char *, const XML_Char *,
                             const XML_Char *) {
        Canonicalizer &c = self(ud);
        if (isParameter) {
            c.externalDecls_ = true; // its references hide declarations from expat
            return;
        }
        c.entities_.insert(name);
        if (value != nullptr) c.entityValues_.emplace_back(value, static_cast<size_t>(length));
    }
    // An entity declared where the parser does not look (an external DTD or
    // parameter entity) cannot be expanded; its reference is refused rather
    // than dropped.  Parameter entities only hide declarations, like an
    // external DTD, and are passed over.
    static void onSkipped(void *ud, const XML_Char *name, int isParameter) {
        if (isParameter)
            self(ud).externalDecls_ = true;
        else
            self(ud).fail(std::string("entity \"") + name +
                          "\" is not declared in the document (external declarations are not "
                          "read)");
    }
    static int XMLCALL onExternal(XML_Parser p, const XML_Char *, const XML_Char *,
                                  const XML_Char *systemId, const XML_Char *) {
        self(XML_GetUserData(p))
            .fail("external entity " + quote(systemId ? systemId : "") +
                  " is not loaded (external entities are never read)");
        return XML_STATUS_ERROR;
    }

    bool setUp();

    struct Binding {
        std::string prefix, uri;
        bool undeclare; // xmlns=""
    };

    const std::string &name_;
    std::FILE *out_;
    const Options &options_;
    XML_Parser parser_ = nullptr;
    cxwWriter w_ = nullptr;
    bool failed_ = false, outputFailed_ = false, inDoctype_ = false;
    bool standalone_ = false, externalDecls_ = false;
    int unitBytes_ = 1;                        // code unit of the input: 2 for UTF-16
    bool bigEndian_ = false;                   // of UTF-16 input
    std::unordered_set<std::string> entities_; // general entities declared
    std::vector<std::string> entityValues_;    // internal ones, until the DTD ends
    int depth_ = 0;
    std::string error_;
    std::vector<Binding> pending_; // declarations of the next start tag
    HandleTable<Namespace> namespaces_;
    HandleTable<Name<cxwElement>> elements_;
    HandleTable<Name<cxwAttribute>> attributes_;
    std::string local_;
    std::string text_; // text not yet given to the writer, copied
};

bool Canonicalizer::setUp() {
    w_ = cxwNew(nullptr, nullptr, nullptr);
    parser_ = XML_ParserCreateNS(nullptr, kSep);
    if (w_ == nullptr || parser_ == nullptr) return false;
    XML_SetUserData(parser_, this);
    XML_SetReturnNSTriplet(parser_, 1);
    XML_SetNamespaceDeclHandler(parser_, onNamespace, nullptr);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetCommentHandler(parser_, onComment);
    XML_SetProcessingInstructionHandler(parser_, onPI);
    XML_SetXmlDeclHandler(parser_, onXmlDecl);
    XML_SetDoctypeDeclHandler(parser_, onDoctypeStart, onDoctypeEnd);
    XML_SetEntityDeclHandler(parser_, onEntityDecl);
    XML_SetUnknownEncodingHandler(parser_, singleByteEncoding, nullptr);
    XML_SetSkippedEntityHandler(parser_, onSkipped);
    XML_SetExternalEntityRefHandler(parser_, onExternal);
    // No external DTD and no external parameter entity is ever read.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef CXW_EXPAT_HAS_AMPLIFICATION_LIMITS
    // expat's own defaults, stated: expansion beyond 8 MiB may be at most 100
    // times the input.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser_, 100.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser_, 8u << 20);
#endif
    return true;
}

bool Canonicalizer::run(std::FILE *in, std::string *error) {
    if (!setUp()) {
        *error = name_ + ": " + cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED);
        return false;
    }
    errno = 0;
    if (!check(cxwStartDocFile(w_, out_))) {
        *error = error_;
        return false;
    }
    bool done = false, first = true;
    while (!done && !failed_) {
        void *buf = XML_GetBuffer(parser_, kReadSize);
        if (buf == nullptr) {
            fail(cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED));
            break;
        }
        size_t n = std::fread(buf, 1, kReadSize, in);
        if (n < static_cast<size_t>(kReadSize) && std::ferror(in)) {
            failed_ = true;
            error_ = name_ + ": " + std::strerror(errno ? errno : EIO);
            break;
        }
        done = std::feof(in) != 0;
        if (first && n >= 2) {
            const unsigned char *b = static_cast<unsigned char *>(buf);
            bool le = (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0);
            bool be = (b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<');
            unitBytes_ = le || be ? 2 : 1;
            bigEndian_ = be;
        }
        first = false;
        if (XML_ParseBuffer(parser_, static_cast<int>(n), done) != XML_STATUS_OK && !failed_) {
            failed_ = true;
            error_ = name_ + ":" + std::to_string(XML_GetErrorLineNumber(parser_)) + ":" +
                     std::to_string(XML_GetErrorColumnNumber(parser_) + 1) + ": " +
                     XML_ErrorString(XML_GetErrorCode(parser_));
        }
    }
    if (!failed_) check(cxwEndDocument(w_));
    // Text read before a fault in the document is part of what was
    // canonical before it.
    if (failed_ && !outputFailed_ && !text_.empty())
        cxwAddCountedText(w_, u(text_.data()), static_cast<int>(text_.size()));
    if (failed_) *error = error_;
    return !failed_;
}

} // namespace

bool canonicalize(std::FILE *in, const std::string &name, std::FILE *out, const Options &options,
                  std::string *error) {
    Canonicalizer c(name, out, options);
    return c.run(in, error);
}

} // namespace canon
