// Character checks: names, the public UTF-8 and character-class calls
// (next character, check, scrub, class).
#include "cxw/utf8.h"

namespace cxw_internal {

namespace {

// The NCName from *pp up to its NUL or, when toColon, up to a colon, where
// *pp is left.  A malformed first character is CXW_BAD_NAME, a later one
// CXW_BAD_UTF8.
cxwStatus checkNamePart(constUtf8 *pp, bool toColon) {
    constUtf8 p = *pp;
    // An ASCII byte is its own character; the others are decoded (through a
    // copy of p, so that p itself stays in a register).
    auto next = [&p] {
        if (*p < 0x80) return int(*p++);
        constUtf8 q = p;
        int c = cxwNextUnicodeChar(&q);
        p = q;
        return c;
    };
    if (!*p || (toColon && *p == ':')) return CXW_BAD_NAME;
    int c = next();
    if (c < 0 || !(isLetter(c) || c == '_')) return CXW_BAD_NAME;
    while (*p && !(toColon && *p == ':')) {
        c = next();
        if (c < 0) return CXW_BAD_UTF8;
        if (!isNameChar(c)) return CXW_BAD_NAME;
    }
    *pp = p;
    return CXW_SUCCESS;
}

} // namespace

cxwStatus checkNCName(constUtf8 name) {
    if (!name) return CXW_BAD_NAME;
    return checkNamePart(&name, false);
}

cxwStatus checkQName(constUtf8 name) {
    if (!name) return CXW_BAD_NAME;
    CXW_TRY(checkNamePart(&name, true));
    if (!*name) return CXW_SUCCESS;
    ++name; // the colon
    return checkNamePart(&name, false);
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API int cxwNextUnicodeChar(constUtf8 *sp) {
    if (!sp || !*sp) return -1;
    constUtf8 next;
    int c = decodeAt(*sp, nullptr, &next);
    *sp = next;
    return c;
}

CXW_API cxwStatus cxwCheckText(cxwWriter w, constUtf8 s) {
    if (!w || !s) return CXW_BAD_UTF8;
    while (*s) {
        if (*s < 0x80) {
            if (!kCharTable.props[*s]) return CXW_NON_XML_CHARACTER;
            ++s;
            continue;
        }
        int c = cxwNextUnicodeChar(&s);
        if (c < 0) return CXW_BAD_UTF8;
        if (!isXMLChar(c)) return CXW_NON_XML_CHARACTER;
    }
    return CXW_SUCCESS;
}

CXW_API int cxwScrubText(cxwWriter w, constUtf8 in, utf8 out) {
    if (!w || !in || !out) return 0;
    int defects = 0;
    while (*in) {
        constUtf8 start = in;
        int c = cxwNextUnicodeChar(&in);
        if (c >= 0 && isXMLChar(c)) {
            while (start < in)
                *out++ = *start++;
        } else {
            ++defects;
        }
    }
    *out = 0;
    return defects;
}

CXW_API int cxwCharClass(cxwWriter w, int c) {
    if (!w) return 0;
    int r = 0;
    if (isXMLChar(c)) r |= CXW_PROP_XMLCHAR;
    if (isNameChar(c)) r |= CXW_PROP_NAMECHAR;
    if (isLetter(c)) r |= CXW_PROP_LETTER;
    return r;
}

} // extern "C"
