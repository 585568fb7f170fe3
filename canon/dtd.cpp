#include "dtd.h"

#include "names.h"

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

// The literals of the attribute-list declarations in a parameter entity's
// replacement text, one after the other.
std::string attlistLiterals(const std::string &text) {
    std::string literals;
    for (size_t at = text.find("<!ATTLIST"); at != std::string::npos;
         at = text.find("<!ATTLIST", at)) {
        for (at += 9; at < text.size() && text[at] != '>'; ++at) {
            if (text[at] != '"' && text[at] != '\'') continue;
            size_t close = text.find(text[at], at + 1);
            if (close == std::string::npos) return literals;
            literals.append(text, at, close + 1 - at);
            at = close;
        }
    }
    return literals;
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
        if (value != nullptr) parameters_.emplace(name, std::string(value, size_t(length)));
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
    std::string name;
    if (!declaredIn(text, false, &name)) refuseUndeclared(name.c_str());
}

bool Dtd::declaredIn(const std::string &text, bool parameters, std::string *name) {
    for (size_t i = text.find_first_of(parameters ? "&%" : "&"); i != std::string::npos;
         i = text.find_first_of(parameters ? "&%" : "&", i + 1)) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) return true;
        if (text[i + 1] == '#') continue;
        *name = text.substr(i + 1, end - i - 1);
        // (Not a reference: an ampersand in a comment, say.)
        if (name->find_first_of(" \t\r\n<>'\"&%") != std::string::npos) continue;
        if (text[i] == '%') {
            // A parameter entity the text includes where it is read (an
            // undeclared one leaves the declarations after it unread): the
            // default values of its attribute lists.
            auto it = parameters_.find(*name);
            if (it != parameters_.end() && !declaredIn(attlistLiterals(it->second), false, name))
                return false;
            continue;
        }
        if (predefinedEntity(*name)) continue;
        auto it = entities_.find(*name);
        if (it == entities_.end()) return false;
        Entity &e = it->second;
        if (!e.internal || e.state != Entity::Unchecked) continue; // a loop: the parser's
        e.state = Entity::Checking;
        // Only a check that found every reference declared is kept: entities
        // declared later may declare the others.
        bool declared = declaredIn(e.value, false, name);
        e.state = declared ? Entity::Checked : Entity::Unchecked;
        if (!declared) return false;
    }
    return true;
}

bool Dtd::attributeDecl(const char *element, const char *attribute, const char *dflt) {
    if (!attributes_.insert({element, attribute}).second) return false;
    if (dflt == nullptr || !startTagNeedsCheck()) return true;
    // Where the parser takes a reference to an undeclared entity for one it
    // cannot know, it drops it from a default value without a word: the
    // value is looked at as the document wrote it (the literal, or the
    // parameter entity whose text declares the attribute).
    XML_Parser parser = run_.parser();
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser, &offset, &size);
    if (ctx == nullptr || offset >= size) return true;
    std::string text =
        eventText(reinterpret_cast<const unsigned char *>(ctx + offset), -1, size - offset);
    bool fromParameter = !text.empty() && text[0] == '%';
    std::string name;
    if (!declaredIn(text, fromParameter, &name)) lostReferences_[{element, attribute}] = name;
    return true;
}

std::string Dtd::eventText(const unsigned char *p, int count, int size) const {
    Input::Form form = input_->form();
    bool utf16 = form == Input::Form::Utf16BE || form == Input::Form::Utf16LE;
    bool be = form == Input::Form::Utf16BE;
    int step = utf16 ? 2 : 1;
    auto unit = [&](int i) -> unsigned {
        return !utf16 ? p[i] : be ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
    };
    if (count < 0) {
        // A literal up to its closing quote, or a parameter entity's
        // reference up to its semicolon.
        if (size < step) return "";
        unsigned open = unit(0), close = open == '%' ? ';' : open;
        if (open != '"' && open != '\'' && open != '%') return "";
        for (count = step; count + step <= size && unit(count) != close; count += step) {
        }
        if (count + step > size) return "";
        count += step;
    }
    std::string text;
    if (form == Input::Form::Utf8) {
        text.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(count));
    } else if (form == Input::Form::Latin1) {
        for (int i = 0; i < count; ++i)
            appendUtf8(text, p[i]);
    } else {
        for (int i = 0; i + 1 < count; i += 2) {
            unsigned u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < count) {
                u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
                i += 2;
            }
            appendUtf8(text, u);
        }
    }
    return text;
}

// The start tag's bytes as the parser read them: the tag itself, or the
// reference to the entity it comes from, whose replacement text is then
// checked too; then the attributes it takes from default values.
void Dtd::checkStartTag(const char *name, const char **atts) {
    XML_Parser parser = run_.parser();
    int offset = 0, size = 0;
    const char *ctx = XML_GetInputContext(parser, &offset, &size);
    int count = XML_GetCurrentByteCount(parser);
    if (ctx != nullptr && count > 0 && offset + count <= size)
        checkReferences(
            eventText(reinterpret_cast<const unsigned char *>(ctx + offset), count, size - offset));
    if (lostReferences_.empty() || run_.failed()) return;
    int specified = XML_GetSpecifiedAttributeCount(parser);
    if (atts[specified] == nullptr) return;
    qualifiedName(name, &qname_);
    for (atts += specified; *atts != nullptr; atts += 2) {
        qualifiedName(atts[0], &attribute_);
        auto it = lostReferences_.find({qname_, attribute_});
        if (it != lostReferences_.end()) return refuseUndeclared(it->second.c_str());
    }
}

} // namespace canon
