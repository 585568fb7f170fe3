#include "dtd.h"

namespace canon {

namespace {

bool predefinedEntity(const std::string &name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
}

const char *const kUnread = " (external declarations are not read)";

// VersionNum: "1." and one or more digits.
bool versionNum(const char *v) {
    if (v[0] != '1' || v[1] != '.' || v[2] == '\0') return false;
    for (const char *p = v + 2; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

void appendUtf8(std::string &s, unsigned c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

void Dtd::xmlDecl(const char *version, int standalone) {
    standalone_ = standalone == 1;
    if (version != nullptr && !versionNum(version))
        run_.fail("version " + quote(version) + " is not an XML 1 version (\"1.\" and digits)");
}

void Dtd::doctypeStart(const char *systemId) {
    inDoctype_ = true;
    if (systemId != nullptr) unread_ = true;
}

void Dtd::entityDecl(const char *name, bool isParameter, const char *value, int length) {
    if (isParameter) { // internal ones the parser includes itself
        parameterEntities_ = true;
        return;
    }
    Entity &e = entities_[name];
    if (value != nullptr) {
        e.internal = true;
        e.value.assign(value, static_cast<size_t>(length));
    }
}

void Dtd::skipped(const char *name, bool isParameter) {
    if (isParameter)
        unread_ = true;
    else
        refuseUndeclared(name);
}

bool Dtd::external(const char *context, const char *systemId) {
    if (context == nullptr) {
        // The external subset or an external parameter entity: not read, so
        // the declarations after it are not processed either.
        unread_ = true;
        return true;
    }
    run_.fail("external entity " + quote(systemId ? systemId : "") +
              " is not loaded (external entities are never read)");
    return false;
}

void Dtd::refuseUndeclared(const char *name) {
    run_.fail(std::string("entity \"") + name + "\" is not declared in the document" +
              (unread_ ? kUnread : ""));
}

void Dtd::checkReferences(const std::string &text) {
    for (size_t i = text.find('&'); i != std::string::npos; i = text.find('&', i + 1)) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) return;
        if (text[i + 1] == '#') continue;
        std::string name = text.substr(i + 1, end - i - 1);
        if (predefinedEntity(name)) continue;
        auto it = entities_.find(name);
        if (it == entities_.end()) return refuseUndeclared(name.c_str());
        Entity &e = it->second;
        if (!e.internal || e.state != Entity::Unchecked) continue; // a loop: the parser's
        e.state = Entity::Checking;
        checkReferences(e.value);
        e.state = Entity::Checked;
        if (run_.failed()) return;
    }
}

// The start tag's bytes as the parser read them: the tag itself, or the
// reference to the entity it comes from, whose replacement text is then
// checked too.
void Dtd::checkStartTag() {
    XML_Parser parser = run_.parser();
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser, &offset, &size);
    int count = XML_GetCurrentByteCount(parser);
    if (ctx == nullptr || count <= 0 || offset + count > size) return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(ctx + offset);
    std::string tag;
    Input::Form form = input_->form();
    if (form == Input::Form::Utf8) {
        tag.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(count));
    } else if (form == Input::Form::Latin1) {
        for (int i = 0; i < count; ++i)
            appendUtf8(tag, p[i]);
    } else {
        bool be = form == Input::Form::Utf16BE;
        for (int i = 0; i + 1 < count; i += 2) {
            unsigned u = be ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < count) {
                unsigned l = be ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 2] | p[i + 3] << 8);
                u = 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00);
                i += 2;
            }
            appendUtf8(tag, u);
        }
    }
    checkReferences(tag);
}

} // namespace canon
