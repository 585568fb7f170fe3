// Escaping: attribute values collected with their replacements, character
// data written in runs straight from the caller's memory.
#include "cxw/escape.h"

#include "cxw/output.h"
#include "cxw/utf8.h"

namespace cxw_internal {

constexpr ByteClasses kBytes = makeByteClasses();

namespace {

// Passes the characters from p, which begins with a byte above 0x7F, that
// the context of `rows` writes unchanged: a run of them through the
// automaton, else the one character there that the automaton leaves to the
// decoder (those led by EF).  Null, with *st set, when that character is
// malformed or not an XML character.
CXW_NOINLINE constUtf8 passNonAscii(const Utf8Rows &rows, constUtf8 p, constUtf8 end,
                                    cxwStatus *st) {
    constUtf8 q = skipChars(rows, p, end);
    if (q > p) return q;
    constUtf8 next;
    int ch = decodeAt(p, end, &next);
    if (ch < 0 || !isXMLChar(ch)) {
        *st = ch < 0 ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER;
        return nullptr;
    }
    return next;
}

// The replacement of a byte that a context escapes (character data: & < >
// CR; attribute values: TAB LF CR " & <), and its length through *n.
const char *replacement(unsigned char c, size_t *n) {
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
    case '<':
        *n = 4;
        return "&lt;";
    default:
        *n = 4;
        return "&gt;";
    }
}

} // namespace

#if defined(CXW_TEXT_CHUNKS)
constUtf8 skipTextChars(constUtf8 p, constUtf8 end) {
    constUtf8 q = p;
    for (; end - q >= 16; q += 16) {
        int stops, high;
        int broken = textCharsBreak(q, &stops, &high);
        if (int any = broken | stops) {
            int k = __builtin_ctz(unsigned(any));
            if (!(broken >> k & 1)) return q + k;
            break;
        }
        if (!high) return q + 16;
    }
    // Back to the lead byte of a character cut at q (the chunks before q
    // hold whole, well-formed characters but for that one).
    if (q > p) {
        if (q[-1] >= 0xC0)
            q -= 1;
        else if (q[-2] >= 0xE0)
            q -= 2;
        else if (q[-3] >= 0xF0)
            q -= 3;
    }
    return skipChars(kTextRows, q, end);
}
#endif

cxwStatus collectRest(cxwWriter w, collector *c, constUtf8 value, constUtf8 p, constUtf8 end) {
    // No buffer holds more than kMaxLength bytes.
    if (size_t(end - value) > kMaxLength) return CXW_ALLOC_FAILED;
    constUtf8 run = value;
    for (;;) {
        p = skipPlain(p, end, value, kAttrStop, attrWordNeedsLook);
        if (p >= end) break;
        unsigned char cls = kBytes.cls[*p];
        if (cls & BYTE_NON_ASCII) {
            cxwStatus st;
            if (!(p = passNonAscii(kAttrRows, p, end, &st))) return st;
            continue;
        }
        if (cls & BYTE_NOT_XML) return CXW_NON_XML_CHARACTER;
        if (cls & BYTE_NUL) return CXW_BAD_UTF8; // a NUL inside a bounded value
        if (p > run) CXW_TRY(collectBytes(w, c, run, size_t(p - run)));
        size_t n;
        const char *rep = replacement(*p, &n);
        CXW_TRY(collectBytes(w, c, rep, n));
        run = ++p;
    }
    if (p > run) CXW_TRY(collectBytes(w, c, run, size_t(p - run)));
    endCollect(c);
    return CXW_SUCCESS;
}

void takeBackText(cxwWriter w, constUtf8 start, constUtf8 upto) {
    // Each replaced character took its replacement's length.
    int written = int(upto - start);
    for (constUtf8 q = start; q < upto; ++q) {
        if (kBytes.cls[*q] & BYTE_TEXT_ESCAPE) {
            size_t n;
            replacement(*q, &n);
            written += int(n) - 1;
        }
    }
    if (!written) return;
    w->memory.used -= written;
    w->memory.buf[w->memory.used] = 0;
}

// Writes character data from start up to end (text that ends with a NUL is
// measured first).  Runs of plain characters go out unchanged, straight from
// the caller's memory; a refused character ends the call with the runs before
// the last replacement written and nothing after it.  A write that fails
// after part of the text went out fails the document (a retry could not be
// exact); one that fails first leaves it as it was.
cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end) {
    constUtf8 p = start;
    constUtf8 breaker = start;
    for (;;) {
#if defined(CXW_TEXT_CHUNKS)
        p = skipPlainText(p, end, start);
#else
        p = skipPlain(p, end, start, kTextStop, textWordNeedsLook);
#endif
        if (p >= end) break;
        unsigned char cls = kBytes.cls[*p];
        if (cls & BYTE_NUL) return fail(w, CXW_BAD_UTF8);
        if (cls & BYTE_NON_ASCII) {
            cxwStatus st;
#if defined(CXW_TEXT_CHUNKS)
            if (p - start >= 3) {
                constUtf8 q = skipTextChars(p, end);
                if (q > p) {
                    p = q;
                    continue;
                }
            }
#endif
            if (!(p = passNonAscii(kTextRows, p, end, &st))) return fail(w, st);
            continue;
        }
        if (cls & BYTE_NOT_XML) return fail(w, CXW_NON_XML_CHARACTER);
        size_t n;
        const char *rep = replacement(*p, &n);
        cxwStatus st = CXW_SUCCESS;
        if (p > breaker) {
            st = sendRun(w, breaker, p);
            if (st != CXW_SUCCESS) return textFailed(w, st, start, breaker);
        }
        st = sendReplacement(w, rep, n);
        if (st != CXW_SUCCESS) return textFailed(w, st, start, p);
        breaker = ++p;
    }
    if (p == breaker) return CXW_SUCCESS;
    cxwStatus st = sendRun(w, breaker, p);
    return st == CXW_SUCCESS ? st : textFailed(w, st, start, breaker);
}

} // namespace cxw_internal
