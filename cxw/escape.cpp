// Escaping: attribute values collected with their replacements, character
// data written in runs straight from the caller's memory.
#include "cxw/escape.h"

#include "cxw/output.h"
#include "cxw/utf8.h"

namespace cxw_internal {

const unsigned char kAttrClass[256] = {
    4, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

namespace {

const char *attrReplacement(unsigned char c, int *n) {
    switch (c) {
    case '\t':
        *n = 5;
        return "&#x9;";
    case '\n':
        *n = 5;
        return "&#xA;";
    case '\r':
        *n = 5;
        return "&#xD;";
    case '"':
        *n = 6;
        return "&quot;";
    case '&':
        *n = 5;
        return "&amp;";
    default:
        *n = 4;
        return "&lt;";
    }
}

} // namespace

cxwStatus collectRest(cxwWriter w, collector *c, constUtf8 value, constUtf8 p, constUtf8 end) {
    // No buffer holds more than kMaxLength bytes.
    if (size_t(end - value) > kMaxLength) return CXW_ALLOC_FAILED;
    constUtf8 run = value;
    for (;;) {
        p = skipPlain(p, end, value, kAttrClass, attrWordNeedsLook);
        if (p >= end) break;
        unsigned char cls = kAttrClass[*p];
        if (cls == 3) {
            int len = xmlSequenceLength(p, end);
            if (len) {
                p += len;
                continue;
            }
            constUtf8 next;
            int ch = decodeAt(p, end, &next);
            if (ch < 0) return CXW_BAD_UTF8;
            if (!isXMLChar(ch)) return CXW_NON_XML_CHARACTER;
            p = next;
            continue;
        }
        if (cls == 2) return CXW_NON_XML_CHARACTER;
        if (cls == 4) return CXW_BAD_UTF8; // a NUL inside a bounded value
        if (p > run) CXW_TRY(collectBytes(w, c, run, size_t(p - run)));
        int n;
        const char *rep = attrReplacement(*p, &n);
        CXW_TRY(collectBytes(w, c, rep, size_t(n)));
        run = ++p;
    }
    if (p > run) CXW_TRY(collectBytes(w, c, run, size_t(p - run)));
    endCollect(c);
    return CXW_SUCCESS;
}

const unsigned char kTextClass[256] = {
    4, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
};

namespace {

const char *textReplacement(unsigned char c, size_t *n) {
    switch (c) {
    case '&':
        *n = 5;
        return "&amp;";
    case '<':
        *n = 4;
        return "&lt;";
    case '>':
        *n = 4;
        return "&gt;";
    default:
        *n = 5;
        return "&#xD;";
    }
}

} // namespace

// Writes character data from start up to end (text that ends with a NUL is
// measured first).  Runs of plain characters go out unchanged, straight from
// the caller's memory; a refused character ends the call with the runs before
// the last replacement written and nothing after it.  A write that fails
// after part of the text went out fails the document (a retry could not be
// exact); one that fails first leaves it as it was.
cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end) {
    constUtf8 p = start;
    constUtf8 breaker = start;
    bool wrote = false;
    for (;;) {
        p = skipPlain(p, end, start, kTextClass, textWordNeedsLook);
        if (p >= end) break;
        unsigned char cls = kTextClass[*p];
        if (cls == 4) return fail(w, CXW_BAD_UTF8);
        if (cls == 3) {
            constUtf8 q = skipTextChars(p, end);
            if (q > p) {
                p = q;
                continue;
            }
            constUtf8 next;
            int ch = decodeAt(p, end, &next);
            if (ch < 0) return fail(w, CXW_BAD_UTF8);
            if (!isXMLChar(ch)) return fail(w, CXW_NON_XML_CHARACTER);
            p = next;
            continue;
        }
        if (cls == 2) return fail(w, CXW_NON_XML_CHARACTER);
        size_t n;
        const char *rep = textReplacement(*p, &n);
        cxwStatus st = CXW_SUCCESS;
        if (p > breaker) {
            st = sendRun(w, breaker, p);
            if (st != CXW_SUCCESS) return textFailed(w, st, wrote);
            wrote = true;
        }
        st = sendReplacement(w, rep, n);
        if (st != CXW_SUCCESS) return textFailed(w, st, wrote);
        wrote = true;
        breaker = ++p;
    }
    if (p == breaker) return CXW_SUCCESS;
    cxwStatus st = sendRun(w, breaker, p);
    return st == CXW_SUCCESS ? st : textFailed(w, st, wrote);
}

} // namespace cxw_internal
