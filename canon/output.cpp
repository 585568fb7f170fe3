#include "output.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace canon {

bool Output::startDocument() {
    w_ = cxwNew(nullptr, nullptr, nullptr);
    if (w_ == nullptr) {
        run_.failWith(run_.name() + ": " + cxwGetErrorMessage(nullptr, CXW_ALLOC_FAILED));
        return false;
    }
    errno = 0;
    return check(cxwStartDocFile(w_, out_));
}

// Out of line, so that the callers' common case is a test.
__attribute__((noinline, cold)) bool Output::refused(cxwStatus st) {
    if (st == CXW_IO_ERROR)
        outputFailed();
    else
        run_.fail(std::string("cannot be written canonically: ") + cxwGetErrorMessage(w_, st));
    return false;
}

void Output::longText(const char *s, int len) {
    size_t n = static_cast<size_t>(len);
    if (textLength_ + n > kTextRun) {
        if (!flushText()) return;
        if (n > kTextRun) { // a piece larger than a run goes as it is
            check(cxwAddCountedText(w_, u(s), len));
            return;
        }
    }
    std::memcpy(text_ + textLength_, s, n);
    textLength_ += n;
}

void Output::outputFailed() {
    std::string line = std::string(out_ == stdout ? "standard output" : "output") + ": " +
                       cxwGetErrorMessage(w_, CXW_IO_ERROR);
    if (errno != 0) line += std::string(" (") + std::strerror(errno) + ")";
    run_.failWith(line, true);
}

cxwNamespace Output::handleOf(Namespace *n, std::string_view uri) {
    if (n->h != nullptr) return n->h;
    cxwStatus st;
    std::string z(uri);
    // The prefix the document binds it through, where that prefix is bound
    // to it alone so far, becomes its default prefix: its names are then
    // usually written with their usual binding, the writer's quick way.
    // (The prefix may be the default of another namespace already, or a
    // prefix the writer generated: then none is preferred.)
    if (n->bound && !n->prefixShared)
        n->h = cxwDeclareNamespace(w_, u(z.c_str()), u(n->prefix.c_str()), &st);
    if (n->h == nullptr) n->h = cxwDeclareNamespace(w_, u(z.c_str()), nullptr, &st);
    if (n->h == nullptr) check(st);
    return n->h;
}

// The entry of an element or attribute name as expat reports it ("uri SEP
// local [SEP prefix]"); null after a failure.
template <class H, class Declare>
Output::Name<H> *Output::name(NameTable<Name<H>> &table, const char *name, Declare declare) {
    std::string_view key;
    if constexpr (std::is_same_v<H, cxwAttribute>) {
        if (Name<H> *n = table.find(name)) return n;
        key = name;
    } else {
        key = name;
        if (Name<H> *n = table.find(key)) return n;
    }
    Name<H> entry{nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr};
    cxwNamespace nsp = nullptr;
    const char *sep = std::strchr(name, kSep);
    if (sep == nullptr) {
        local_.assign(name);
    } else {
        const char *end = std::strchr(sep + 1, kSep);
        local_.assign(sep + 1, end ? end - sep - 1 : std::strlen(sep + 1));
        std::string_view uri(name, sep - name);
        entry.xmlBase = uri == "http://www.w3.org/XML/1998/namespace" && local_ == "base";
        entry.ns = context_.entry(uri);
        if ((nsp = handleOf(entry.ns, uri)) == nullptr) return nullptr;
    }
    cxwStatus st;
    entry.h = declare(w_, nsp, u(local_.c_str()), &st);
    if (entry.h == nullptr) return check(st), nullptr;
    const char *copy;
    Name<H> *n = table.add(key, entry, &copy);
    n->key = copy;
    // The prefix points into the table's copy of the name.
    if (const char *s1 = std::strchr(copy, kSep))
        if (const char *s2 = std::strchr(s1 + 1, kSep)) n->prefix = s2 + 1;
    return n;
}

void Output::startElement(const char *name, const char **atts, bool root) {
    if (!flushText()) return;
    Name<cxwElement> **guess = ended_ != nullptr ? &ended_->next
                               : !open_.empty()  ? &open_.back()->first
                                                 : &firstRoot_;
    Name<cxwElement> *e = *guess;
    if (e == nullptr || std::strcmp(e->key, name) != 0) {
        if ((e = this->name(elements_, name, cxwDeclareElement)) == nullptr) return;
        *guess = e;
    }
    if (!check(cxwStartElement(e->h))) return;
    open_.push_back(e);
    ended_ = nullptr;
    wroteElement_ = true;
    ++depth_;
    bool ok = true;
    bool exclusive = form_.exclusive();
    form_.forEachDeclaration(root, [&](const Binding &b) {
        if (b.undeclare) {
            ok = check(cxwUnsetDefaultNamespace(w_));
            if (exclusive) defaultUndone();
        } else if (b.ns != nullptr) { // (the xml prefix is never declared)
            // A binding of the PrefixList an enclosing element asked for.
            if (exclusive && !b.ns->several && inEffect(b.ns)) return true;
            cxwNamespace h = handleOf(b.ns, b.uri);
            ok = h != nullptr && check(cxwAddNamespace(h, u(b.prefix.c_str())));
            if (ok && exclusive && !b.ns->several) asked(b.ns);
        }
        return ok;
    });
    if (!ok) return;
    // Where the element's namespace is bound through several prefixes, its
    // own binding is asked for last, so that the element is written with
    // the document's prefix; each such attribute names its own.  The
    // exclusive form asks for the bindings its names use, and no other.
    if (exclusive && e->ns == nullptr) defaultUndone();
    if (e->ns != nullptr && (e->ns->several || (exclusive && !inEffect(e->ns)))) {
        if (!check(cxwAddNamespace(e->ns->h, u(e->prefix ? e->prefix : "")))) return;
        if (exclusive) asked(e->ns);
    }
    bool replacesBase = root && form_.replacesBase();
    for (; *atts != nullptr; atts += 2) {
        Name<cxwAttribute> *a = attributes_.recent(atts[0]);
        if (a == nullptr && (a = this->name(attributes_, atts[0], cxwDeclareAttribute)) == nullptr)
            return;
        if (replacesBase && a->xmlBase) continue;
        const char *prefix = nullptr;
        if (a->ns != nullptr && (a->ns->several || (exclusive && !inEffect(a->ns)))) {
            prefix = a->prefix;
            if (exclusive) asked(a->ns);
        }
        cxwStatus st = prefix ? cxwAddPrefixedAttribute(a->h, u(prefix), u(atts[1]))
                              : cxwAddAttribute(a->h, u(atts[1]));
        if (!check(st)) return;
    }
    if (root)
        for (const Form::XmlAttribute &x : form_.inherited()) {
            std::string key =
                std::string("http://www.w3.org/XML/1998/namespace") + kSep + x.local + kSep + "xml";
            Name<cxwAttribute> *a = this->name(attributes_, key.c_str(), cxwDeclareAttribute);
            if (a == nullptr || !check(cxwAddAttribute(a->h, u(x.value.c_str())))) return;
        }
}

void Output::endDocument() {
    if (wroteElement_) {
        check(cxwEndDocument(w_));
    } else if (check(cxwFlush(w_))) {
        // An empty subset (its root inside a signature left out): nothing
        // but what lies outside the root, if anything, is written.
        check(cxwAbandonDocument(w_));
    }
}

} // namespace canon
