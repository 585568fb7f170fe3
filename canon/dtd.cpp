#include "dtd.h"

namespace canon {

namespace {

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

const char *const kNotDeclared = "\" is not declared in the document (external declarations "
                                 "are not read)";

} // namespace

void Dtd::doctypeStart(const char *systemId) {
    inDoctype_ = true;
    if (systemId != nullptr) externalDecls_ = true;
}

// Where the DTD refers to declarations that are not read (an external subset
// or parameter entities), a reference to an undeclared entity is refused: in
// entity values when the DTD ends, in a start tag by its bytes as read.
void Dtd::doctypeEnd() {
    inDoctype_ = false;
    if (declarationsUnread())
        for (const std::string &value : entityValues_)
            forEachReference(value, [&](const std::string &name) { refuseUndeclared(name); });
    entityValues_.clear();
}

void Dtd::entityDecl(const char *name, bool isParameter, const char *value, int length) {
    if (isParameter) {
        externalDecls_ = true; // its references hide declarations from expat
        return;
    }
    entities_.insert(name);
    if (value != nullptr) entityValues_.emplace_back(value, static_cast<size_t>(length));
}

// An entity declared where the parser does not look (an external DTD or
// parameter entity) cannot be expanded; its reference is refused rather than
// dropped.  Parameter entities only hide declarations, like an external DTD,
// and are passed over.
void Dtd::skipped(const char *name, bool isParameter) {
    if (isParameter)
        externalDecls_ = true;
    else
        run_.fail(std::string("entity \"") + name + kNotDeclared);
}

void Dtd::external(const char *systemId) {
    run_.fail("external entity " + quote(systemId ? systemId : "") +
              " is not loaded (external entities are never read)");
}

void Dtd::refuseUndeclared(const std::string &name) {
    if (!predefinedEntity(name) && !entities_.count(name))
        run_.fail("entity \"" + name + kNotDeclared);
}

void Dtd::checkStartTag() {
    XML_Parser parser = run_.parser();
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser, &offset, &size);
    int count = XML_GetCurrentByteCount(parser);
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

} // namespace canon
