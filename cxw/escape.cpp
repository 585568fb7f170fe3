// Escaping: attribute values collected with their replacements, character
// data written in runs straight from the caller's memory.
#include "cxw/escape.h"

#include "cxw/output.h"
#include "cxw/utf8.h"

namespace cxw_internal {

constexpr ByteClasses kBytes = makeByteClasses();

#if defined(CXW_TEXT_AVX2)
namespace {
bool haveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace

const bool kTextAvx2 = haveAvx2();
#endif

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
// CR; attribute values: TAB LF CR " & <), and its length through *n: found
// by the byte's remainder modulo 9, which tells the seven bytes apart.
const char *replacement(unsigned char c, size_t *n) {
    static const struct {
        char text[7];
        unsigned char n;
    } kReplacements[9] = {{"&#x9;", 5}, {"&#xA;", 5}, {"&amp;", 5},  {"", 0},    {"&#xD;", 5},
                          {"", 0},      {"&lt;", 4},  {"&quot;", 6}, {"&gt;", 4}};
    const auto &r = kReplacements[c % 9];
    *n = r.n;
    return r.text;
}

} // namespace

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
cxwStatus writeText(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    constUtf8 p = start;
    constUtf8 breaker = start;
    cxwStatus st = CXW_SUCCESS;
    // The run before the byte at s goes out, then the byte's replacement; a
    // byte that is not allowed ends the call.
    auto escape = [w, start, end, c, &breaker, &st](constUtf8 s) {
        unsigned char cls = kBytes.cls[*s];
        if (cls & (BYTE_NUL | BYTE_NOT_XML)) {
            st = failText(w, cls & BYTE_NUL ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER, c, "text",
                          start, end);
            return false;
        }
        size_t n;
        const char *rep = replacement(*s, &n);
        if (s > breaker) {
            cxwStatus sent = sendRun(w, breaker, s);
            if (sent != CXW_SUCCESS) {
                st = textFailed(w, sent, start, breaker, c);
                return false;
            }
        }
        cxwStatus sent = sendReplacement(w, rep, n);
        if (sent != CXW_SUCCESS) {
            st = textFailed(w, sent, start, s, c);
            return false;
        }
        breaker = s + 1;
        return true;
    };
    for (;;) {
#if defined(CXW_TEXT_CHUNKS)
        if (p - start >= 3 && !(p = passText(p, end, escape, kTextAvx2))) return st;
        p = skipPlainText(p, end, start);
#else
        p = skipPlain(p, end, start, kTextStop, textWordNeedsLook);
#endif
        if (p >= end) break;
        if (kBytes.cls[*p] & BYTE_NON_ASCII) {
            if (!(p = passNonAscii(kTextRows, p, end, &st)))
                return failText(w, st, c, "text", start, end);
            continue;
        }
        if (!escape(p)) return st;
        ++p;
    }
    if (p == breaker) return CXW_SUCCESS;
    st = sendRun(w, breaker, p);
    return st == CXW_SUCCESS ? st : textFailed(w, st, start, breaker, c);
}

#if defined(__GLIBC__)
// A short text to a stream, composed with its replacements in place in the
// stream's buffer and kept only once the whole of it has passed; a text
// with a byte to refuse, or with no room for it, goes the whole way, which
// writes and refuses it as always.  The loop is small, so that the text
// that comes between tags does not bring the whole way's code in.
cxwStatus writeShortText(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    FILE *f = w->file;
    size_t n = size_t(end - start);
    // A replacement takes at most five bytes.
    if (w->sender || n > kShortText || !streamRoom(f, 5 * n)) return writeText(w, start, end, c);
    utf8 d = reinterpret_cast<utf8>(f->_IO_write_ptr);
    for (constUtf8 p = start; p < end;) {
        unsigned char b = *p;
        unsigned char cls = kBytes.cls[b];
        if (!(cls & kTextStop)) {
            *d++ = b;
            ++p;
        } else if (cls & BYTE_TEXT_ESCAPE) {
            size_t r;
            const char *rep = replacement(b, &r);
            copyBytes(d, rep, r);
            d += r;
            ++p;
        } else if (cls & BYTE_NON_ASCII) {
            cxwStatus st;
            constUtf8 q = passNonAscii(kTextRows, p, end, &st);
            if (!q) return writeText(w, start, end, c);
            while (p < q)
                *d++ = *p++;
        } else {
            return writeText(w, start, end, c);
        }
    }
    f->_IO_write_ptr = reinterpret_cast<char *>(d);
    return CXW_SUCCESS;
}
#endif

cxwStatus checkText(constUtf8 start, constUtf8 end) {
    constUtf8 p = start;
    for (;;) {
        p = skipPlain(p, end, start, kTextStop, textWordNeedsLook);
        if (p >= end) return CXW_SUCCESS;
        unsigned char cls = kBytes.cls[*p];
        if (cls & BYTE_NON_ASCII) {
            cxwStatus st;
            if (!(p = passNonAscii(kTextRows, p, end, &st))) return st;
            continue;
        }
        if (cls & (BYTE_NUL | BYTE_NOT_XML))
            return cls & BYTE_NUL ? CXW_BAD_UTF8 : CXW_NON_XML_CHARACTER;
        ++p;
    }
}

} // namespace cxw_internal
