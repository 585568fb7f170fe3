// The detail of a failure: composed in the writer's fixed buffer when a call
// fails (never on a call that succeeds), the call's name first, the caller's
// values quoted, escaped and cut, so that the text is short, valid UTF-8 and
// safe to print whatever bytes the caller gave.
#include "cxw/detail.h"

#include <stdarg.h>

#include "cxw/output.h"
#include "cxw/utf8.h"

namespace cxw_internal {
namespace {

const char *const kCallNames[] = {
    "",
    "cxwStartDocFile",
    "cxwStartDocSender",
    "cxwStartDocMemory",
    "cxwEndDocument",
    "cxwAbandonDocument",
    "cxwFlush",
    "cxwTakeDocument",
    "cxwXmlDeclaration",
    "cxwDocumentType",
    "cxwSetIndent",
    "cxwSetElementOnly",
    "cxwDeclareNamespace",
    "cxwDeclareElement",
    "cxwDeclareAttribute",
    "cxwStartElement",
    "cxwStartElementLiteral",
    "cxwAddNamespace",
    "cxwUnsetDefaultNamespace",
    "cxwAddAttribute",
    "cxwAddPrefixedAttribute",
    "cxwAddBoundedAttribute",
    "cxwAddCountedAttribute",
    "cxwAddBoundedPrefixedAttribute",
    "cxwAddCountedPrefixedAttribute",
    "cxwAddAttributeLiteral",
    "cxwEndElement",
    "cxwAddText",
    "cxwAddBoundedText",
    "cxwAddCountedText",
    "cxwAddCharacter",
    "cxwComment",
    "cxwPI",
    "cxwWriteElement",
};
static_assert(sizeof kCallNames / sizeof *kCallNames == size_t(Call::WriteElement) + 1,
              "a name per call");

// The fault is written from kHead on, the call's name and ": " just before
// it: room for the longest name.
const int kHead = 32;
// The most bytes a caller's value takes between its quotation marks, and
// the characters shown on either side of a character at fault.
const size_t kShown = 64;
const size_t kAround = 24;

// Code points written as \u{...} in a value: C1 controls, the line and
// paragraph separators, the marks and controls of text direction, the byte
// order mark and the noncharacters of the BMP's end, which a terminal or a
// log viewer might act on or hide.
bool hidden(int cp) {
    return (cp >= 0x80 && cp < 0xA0) || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF ||
           cp == 0xFFFE || cp == 0xFFFF;
}

const char kHex[] = "0123456789ABCDEF";

// The shown form of the character at p (end null: the text ends at its
// NUL) into u (16 bytes), its length returned and *next set past it.  A
// byte that does not begin a well-formed character is shown alone as \xHH.
size_t showChar(constUtf8 p, constUtf8 end, constUtf8 *next, char *u) {
    unsigned char b = *p;
    if (b < 0x80) {
        *next = p + 1;
        const char *esc = b == '"'    ? "\\\""
                          : b == '\\' ? "\\\\"
                          : b == '\t' ? "\\t"
                          : b == '\n' ? "\\n"
                          : b == '\r' ? "\\r"
                                      : nullptr;
        if (esc) {
            u[0] = esc[0];
            u[1] = esc[1];
            return 2;
        }
        if (b < 0x20 || b == 0x7F) {
            u[0] = '\\';
            u[1] = 'x';
            u[2] = kHex[b >> 4];
            u[3] = kHex[b & 15];
            return 4;
        }
        u[0] = char(b);
        return 1;
    }
    constUtf8 q;
    int cp = decodeAt(p, end, &q);
    if (cp < 0) {
        *next = p + 1;
        u[0] = '\\';
        u[1] = 'x';
        u[2] = kHex[b >> 4];
        u[3] = kHex[b & 15];
        return 4;
    }
    *next = q;
    if (hidden(cp)) {
        size_t n = 0;
        u[n++] = '\\';
        u[n++] = 'u';
        u[n++] = '{';
        for (int shift = 12; shift >= 0; shift -= 4)
            u[n++] = kHex[(cp >> shift) & 15];
        u[n++] = '}';
        return n;
    }
    memcpy(u, p, size_t(q - p));
    return size_t(q - p);
}

// The composition of a fault's text in the writer's buffer, cut with "..."
// when it would not fit.
struct Out {
    char *d;
    char *end; // room is kept behind end for "..." and the NUL
    bool cut;

    explicit Out(cxwWriter w)
        : d(w->detail + kHead), end(w->detail + kDetailBytes - 4), cut(false) {}

    size_t room() const { return size_t(end - d); }

    void put(const char *s, size_t n) {
        if (cut) return;
        if (n > room()) {
            // Whole characters only.
            n = room();
            while (n && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n;
            memcpy(d, s, n);
            d += n;
            cut = true;
            return;
        }
        memcpy(d, s, n);
        d += n;
    }
    void text(const char *s) { put(s, strlen(s)); }

    void number(long long v) {
        char b[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
        do {
            b[sizeof b - 1 - n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0) b[sizeof b - 1 - n++] = '-';
        put(b + sizeof b - n, size_t(n));
    }

    void codePoint(int cp) {
        char b[12] = {'U', '+'};
        size_t n = 2;
        for (int shift = cp > 0xFFFFF ? 20 : cp > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
            b[n++] = kHex[(cp >> shift) & 15];
        put(b, n);
    }

    // A caller's bytes from p up to end (null: up to the NUL), quoted and
    // escaped; cut after kShown bytes (or the room left), the cut shown by
    // "..." after the closing quotation mark.  lead: the text before p was
    // left out (a window into it).  True when the value was cut.
    bool quoted(constUtf8 p, constUtf8 stop, bool lead = false) {
        if (cut) return true;
        if (!p) {
            text("NULL");
            return false;
        }
        if (room() < 8) {
            cut = true;
            return true;
        }
        if (lead) put("...", 3);
        put("\"", 1);
        // Room for the closing quotation mark and a "...".
        size_t budget = room() - 4 < kShown ? room() - 4 : kShown;
        bool more = false;
        while (stop ? p < stop : *p != 0) {
            char u[16];
            constUtf8 next;
            size_t n = showChar(p, stop, &next, u);
            if (n > budget) {
                more = true;
                break;
            }
            memcpy(d, u, n);
            d += n;
            budget -= n;
            p = next;
        }
        put("\"", 1);
        if (more) put("...", 3);
        return more;
    }

    void finish(cxwWriter w) {
        if (cut) {
            memcpy(d, "...", 3);
            d += 3;
        }
        *d = 0;
        w->detailAt = kHead;
    }
};

// The bytes from p to end begin a character and end before it does.
bool cutShort(constUtf8 p, constUtf8 end) {
    size_t len = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : 2;
    if (*p < 0xC2 || *p > 0xF4 || size_t(end - p) >= len) return false;
    for (constUtf8 q = p + 1; q < end; ++q)
        if ((*q & 0xC0) != 0x80) return false;
    return true;
}

void compose(Out &o, const char *fmt, va_list ap) {
    for (const char *f = fmt; *f; ++f) {
        if (*f != '%') {
            const char *lit = f;
            while (f[1] && f[1] != '%')
                ++f;
            o.put(lit, size_t(f - lit + 1));
            continue;
        }
        switch (*++f) {
        case 's':
            o.text(va_arg(ap, const char *));
            break;
        case 'q':
            o.quoted(va_arg(ap, constUtf8), nullptr);
            break;
        case 'Q': {
            constUtf8 p = va_arg(ap, constUtf8);
            size_t n = va_arg(ap, size_t);
            o.quoted(p, p ? p + n : nullptr);
            break;
        }
        case 'd':
            o.number(va_arg(ap, int));
            break;
        case 'u':
            o.codePoint(va_arg(ap, int));
            break;
        default:
            o.put(f - 1, 2);
            break;
        }
        if (!*f) break;
    }
}

// The element whose start tag is pending or whose content the writer is in.
constUtf8 currentElement(cxwWriter w) {
    if (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES)
        return w->nowStarting ? w->nowStarting->type : nullptr;
    return w->frame >= 0 ? w->scope[w->frame].element->type : nullptr;
}

int openElements(cxwWriter w) {
    int n = 0;
    for (int f = w->frame; f >= 0; f = w->scope[f].outer)
        ++n;
    return n;
}

// The state in words, as the end of a sentence about the call.
void sayState(Out &o, cxwWriter w) {
    switch (w->sequence) {
    case SEQUENCE_NO_DOC:
        o.text("with no document started");
        break;
    case SEQUENCE_PRE_DOC:
        o.text("before the root element");
        break;
    case SEQUENCE_POST_DOC:
        o.text("after the root element ended");
        break;
    case SEQUENCE_START_TAG:
        o.text("on the pending start tag of ");
        o.quoted(currentElement(w), nullptr);
        break;
    case SEQUENCE_ATTRIBUTES:
        o.text("after an attribute of ");
        o.quoted(currentElement(w), nullptr);
        break;
    case SEQUENCE_FAILED:
        o.text("in a document that failed on a write error (only cxwAbandonDocument is "
               "accepted)");
        break;
    case SEQUENCE_BUSY:
        o.text("from inside a callback of the writer");
        break;
    default:
        o.text("after content (the start tag of ");
        o.quoted(currentElement(w), nullptr);
        o.text(" is written)");
        break;
    }
}

} // namespace

cxwStatus failDetail(cxwWriter w, cxwStatus s, Call c, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Out o(w);
    compose(o, fmt, ap);
    va_end(ap);
    o.finish(w);
    w->status = s;
    return failedIn(w, c, s);
}

cxwStatus failText(cxwWriter w, cxwStatus s, Call c, const char *what, constUtf8 start,
                   constUtf8 end, constUtf8 of) {
    if (!start) return failDetail(w, s, c, "no %s (NULL)", what);
    // The first character at fault, found as the checks found it.
    constUtf8 p = start;
    const char *fault = nullptr;
    int cp = 0;
    while (end ? p < end : *p != 0) {
        constUtf8 next;
        cp = decodeAt(p, end, &next);
        if (cp < 0) {
            fault = *p ? "malformed UTF-8" : "a NUL byte";
            if (*p && end && cutShort(p, end)) fault = "a character cut short by the end";
            break;
        }
        if (!isXMLChar(cp)) {
            fault = "";
            break;
        }
        p = next;
    }
    Out o(w);
    o.text(what);
    if (of) {
        o.text(" ");
        o.quoted(of, nullptr);
    }
    if (!fault) {
        o.text(" ");
        o.quoted(start, p);
        o.finish(w);
        w->status = s;
        return failedIn(w, c, s);
    }
    o.text(": ");
    if (*fault) {
        o.text(fault);
    } else {
        o.codePoint(cp);
        o.text(", not an XML character,");
    }
    o.text(" at byte offset ");
    o.number((long long)(p - start));
    o.text(": ");
    // A window around it, on character boundaries where the text is good.
    constUtf8 from = p - (size_t(p - start) > kAround ? kAround : size_t(p - start));
    for (int i = 0; i < 3 && from > start && (*from & 0xC0) == 0x80; ++i)
        --from;
    constUtf8 to = p;
    while (size_t(to - p) < kAround && (end ? to < end : *to != 0))
        ++to;
    // Whole characters after the one at fault.
    if (end ? to < end : *to != 0)
        while (to > p + 1 && (*to & 0xC0) == 0x80)
            --to;
    if (!o.quoted(from, to, from > start) && (end ? to < end : *to != 0)) o.put("...", 3);
    o.finish(w);
    w->status = s;
    return failedIn(w, c, s);
}

cxwStatus failName(cxwWriter w, cxwStatus s, Call c, const char *what, constUtf8 name,
                   bool qualified) {
    if (!name) return failDetail(w, s, c, "no %s (NULL)", what);
    if (!*name) return failDetail(w, s, c, "the %s is empty", what);
    if (cxwCheckText(w, name) != CXW_SUCCESS) return failText(w, s, c, what, name, nullptr);
    // The first character a name of its kind cannot hold there.
    bool first = true, colon = false;
    const char *why = nullptr;
    constUtf8 p = name, next = name;
    for (; *p; p = next) {
        int cp = decodeAt(p, nullptr, &next);
        if (cp == ':') {
            if (!qualified) {
                why = "holds";
            } else if (first) {
                why = "begins with";
            } else if (colon) {
                why = "holds a second";
            } else if (!*next) {
                why = "ends with";
            } else {
                colon = first = true;
                continue;
            }
            break;
        }
        if (first ? !isLetter(cp) : !isNameChar(cp)) {
            why = first ? (colon ? "has a local part that begins with" : "begins with") : "holds";
            break;
        }
        first = false;
    }
    if (!why)
        return failDetail(w, s, c, "%s %q is not %s", what, name,
                          qualified ? "a QName" : "an NCName");
    return failDetail(w, s, c, "%s %q is not %s: it %s %Q", what, name,
                      qualified ? "a QName" : "an NCName", why, p, size_t(next - p));
}

namespace {

// The text of a refused write of what (and name) with status st, through
// the channel the document had then (whether it had failed).
void sayWrite(Out &o, WriteChannel channel, bool failed, cxwStatus st, const char *what,
              constUtf8 name) {
    o.text("writing ");
    o.text(what);
    if (name) {
        o.text(" ");
        o.quoted(name, nullptr);
    }
    if (channel == WriteChannel::Memory) {
        o.text(": the memory document cannot grow");
    } else if (channel == WriteChannel::Sender) {
        o.text(": the sender refused it (status ");
        o.number(st);
        o.text(")");
    } else {
        o.text(": the stream failed");
    }
    if (failed) o.text(" (the document has failed)");
}

// Names call c before the fault recorded at kHead.
void stamp(cxwWriter w, Call c) {
    const char *name = kCallNames[size_t(c)];
    size_t n = strlen(name);
    char *at = w->detail + kHead - int(n) - 2;
    memcpy(at, name, n);
    at[n] = ':';
    at[n + 1] = ' ';
    w->detailAt = int(at - w->detail);
}

} // namespace

cxwStatus failWrite(cxwWriter w, cxwStatus st, Call c, const char *what, constUtf8 name) {
    Out o(w);
    sayWrite(o, channelOf(w), w->sequence == SEQUENCE_FAILED, st, what, name);
    o.finish(w);
    w->status = st;
    return failedIn(w, c, st);
}

namespace {

// A detail left to be composed when read (detail.h).
CXW_OUT_OF_LINE void settleDeferred(cxwWriter w) {
    if (w->detailAt == kDetailOfElementWrite) {
        // The write's status and channel, as deferWriteFailure kept them.
        cxwStatus st;
        unsigned char how[2];
        memcpy(&st, w->detail, sizeof st);
        memcpy(how, w->detail + sizeof st, sizeof how);
        Out o(w);
        sayWrite(o, WriteChannel(how[0]), how[1] != 0, st, "the element", nullptr);
        o.finish(w);
    }
    stamp(w, Call::WriteElement);
}

} // namespace

void sayDocumentFailed(cxwWriter w) {
    static const char kFailed[] = " (the document has failed)";
    const size_t k = sizeof kFailed - 1;
    if (w->detailAt < 0) settleDeferred(w);
    // The fault's text stands from kHead on (its call's name before it).
    char *t = w->detail + kHead;
    size_t n = strlen(t);
    if (n >= k && memcmp(t + n - k, kFailed, k) == 0) return;
    if (kHead + n + k < size_t(kDetailBytes)) memcpy(t + n, kFailed, k + 1);
}

cxwStatus refuseIn(cxwWriter w, Call c, const char *kind, constUtf8 name, cxwStatus status) {
    writerSequence seq = w->sequence;
    cxwStatus s = status != CXW_SUCCESS    ? status
                  : seq == SEQUENCE_FAILED ? CXW_IO_ERROR
                                           : CXW_SEQUENCE_ERROR;
    Out o(w);
    bool inside = seq == SEQUENCE_START_TAG || seq == SEQUENCE_ATTRIBUTES ||
                  seq == SEQUENCE_CONTENT || inIndentedContent(w);
    // What was refused (the kind of thing and its name, or the call), then
    // the state that refused it.
    auto sayRefusedInState = [&] {
        if (kind) {
            o.text(kind);
            o.text(" ");
            if (name) {
                o.quoted(name, nullptr);
                o.text(" ");
            }
        } else {
            o.text("called ");
        }
        sayState(o, w);
    };
    if (seq == SEQUENCE_BUSY || seq == SEQUENCE_FAILED) {
        sayRefusedInState();
    } else if ((c == Call::StartDocFile || c == Call::StartDocSender || c == Call::StartDocMemory ||
                c == Call::SetIndent) &&
               seq != SEQUENCE_NO_DOC) {
        o.text("a document is in progress (end or abandon it first)");
    } else if (c == Call::EndDocument && inside) {
        o.text("element ");
        o.quoted(currentElement(w), nullptr);
        o.text(" is still open");
        int open = openElements(w);
        if (open > 1) {
            o.text(" (");
            o.number(open);
            o.text(" elements are open)");
        }
    } else if (c == Call::EndDocument && seq == SEQUENCE_PRE_DOC) {
        o.text("the document has no root element");
    } else if (c == Call::EndElement && (seq == SEQUENCE_PRE_DOC || seq == SEQUENCE_POST_DOC)) {
        o.text("no element is open (");
        sayState(o, w);
        o.text(")");
    } else if (seq == SEQUENCE_NO_DOC && !kind) {
        o.text("no document is started");
    } else {
        sayRefusedInState();
    }
    o.finish(w);
    w->status = s;
    return failedIn(w, c, s);
}

cxwStatus failedIn(cxwWriter w, Call c, cxwStatus s) {
    w->status = s;
    if (c != Call::None) stamp(w, c);
    return s;
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API const char *cxwLastErrorDetail(cxwWriter w) {
    if (!w) return "";
    if (w->detailAt < 0) settleDeferred(w);
    return w->detail + w->detailAt;
}

} // extern "C"
