// The writer: its life (creation, hooks, disposal), status messages, and the
// content calls for text, characters, comments and PIs.
#include "cxw/declare.h"
#include "cxw/detail.h"
#include "cxw/escape.h"
#include "cxw/indent.h"
#include "cxw/output.h"
#include "cxw/scope.h"
#include "cxw/store.h"
#include "cxw/tags.h"
#include "cxw/utf8.h"

namespace cxw_internal {
namespace {

// The message of each status code, the same for every writer.
const char *const kMessages[] = {
    "Success",
    "Bad UTF8",
    "Non XML Character",
    "Bad NAME",
    "Memory allocation failed",
    "Bad namespace name",
    "Internal error",
    "Duplicate prefix",
    "Call out of sequence",
    "No Start-tag for EndElement call",
    "I/O error",
    "Missing attribute value",
    "Malformed comment body",
    "Target of PI matches [xX][mM][lL]",
    "?> in PI",
    "Same attribute specified more than once",
    "Attribute cannot be in default namespace",
    "Declared namespace twice with different prefixes on one element.",
    "Declared a default namespace on an element which is in no namespace",
    "Text in element-only content",
    "Bad public or system identifier",
    "Bad indentation unit",
};

constexpr unsigned kMessageCount = sizeof kMessages / sizeof *kMessages;
static_assert(kMessageCount == unsigned(CXW_BAD_INDENT) + 1, "a message per status");

const char kUnknownStatus[] = "Unknown status";

// Sequence rule of the text calls, outside CONTENT: a pending start tag is
// written first.  CXW_SUCCESS: the writer is in CONTENT.  Otherwise, in an
// indented state the call goes on out of line (textIndented), and in any
// other the status is the call's answer.
inline cxwStatus enterContent(cxwWriter w, Call c) {
    if (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) {
        cxwStatus st = w->startTag(w);
        if (CXW_RARE(st != CXW_SUCCESS)) return inIndentedContent(w) ? st : failedIn(w, c, st);
        w->sequence = SEQUENCE_CONTENT;
        return CXW_SUCCESS;
    }
    return inIndentedContent(w) ? kTagIndented
                                : refuseIn(w, c, c == Call::AddCharacter ? "character" : "text");
}

bool hasCR(constUtf8 s) {
    return strchr(reinterpret_cast<const char *>(s), '\r') != nullptr;
}

// Writes a comment or PI of n bytes, composed by `body`, in one write after
// a pending start tag, with the line feed that puts it on a line of its own
// outside the root element: before it after the root, after it before the
// root.
// Inside an element that holds elements only (while indenting), it goes on a
// line of its own, indented, in the same write.
template <typename Body> cxwStatus writeMarkup(cxwWriter w, Call c, size_t n, Body body) {
    const char *what = c == Call::Comment ? "the comment" : "the PI";
    StreamLock lock(w);
    // Behind a pending start tag, the room the markup may need in the markup
    // buffer (with the deepest indentation it can take there) is made before
    // the tag is written, so that a call that fails for lack of memory writes
    // nothing and leaves the tag pending.
    if (w->sequence == SEQUENCE_START_TAG || w->sequence == SEQUENCE_ATTRIBUTES) {
        size_t most =
            n + (w->layout.unit ? 1 + size_t(w->layout.frames.used + 1) * size_t(w->layout.unitLen)
                                : 0);
        if (most >= size_t(w->markup.space) &&
            (most > kMaxLength * 2 || growCollector(w, &w->markup, (long long)most) != CXW_SUCCESS))
            return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for %s", what);
    }
    cxwStatus done = finishStartTag(w);
    if (done != CXW_SUCCESS) return failedIn(w, c, done);
    writerSequence seq = w->sequence;
    bool outside = seq == SEQUENCE_PRE_DOC || seq == SEQUENCE_POST_DOC;
    size_t indent = 0;
    constUtf8 line = nullptr;
    unsigned char *frame = nullptr;
    if (seq == SEQUENCE_ELEMENT_CONTENT) frame = indentBeforeChild(w, &line, &indent);
    size_t total = indent + n + outside;
    utf8 markup = markupRoom(w, total);
    if (!markup) return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for %s", what);
    utf8 d = indent ? put(markup, line, indent) : markup;
    if (seq == SEQUENCE_POST_DOC) *d++ = '\n';
    d = body(d);
    if (seq == SEQUENCE_PRE_DOC) *d = '\n';
    cxwStatus st = sendMarkup(w, markup, total);
    if (st != CXW_SUCCESS) return failWrite(w, st, c, what);
    // The prolog is over once something else stands before the root.
    if (seq == SEQUENCE_PRE_DOC) w->prolog = PROLOG_CLOSED;
    if (frame) *frame |= FRAME_HAD_CHILD;
    return CXW_SUCCESS;
}

// Bounded text: a short plain text, as between elements, is checked in one
// pass and written as one run.
// A run of text written as one piece.
inline cxwStatus sendTextPiece(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    cxwStatus st = sendRun(w, start, end);
    return st == CXW_SUCCESS ? st : failWrite(w, st, c, "text");
}

inline cxwStatus writeBoundedText(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    if (end - start <= 16) {
        constUtf8 p = start;
        while (p < end && !stopsText(*p))
            ++p;
        if (p == end) return p == start ? CXW_SUCCESS : sendTextPiece(w, start, end, c);
    }
    return writeShortText(w, start, end, c);
}

// The text calls once the writer is in content.
inline cxwStatus addText(cxwWriter w, constUtf8 start, Call c) {
    if (!start) return failDetail(w, CXW_BAD_UTF8, c, "no text (NULL)");
    // Short plain texts, the common case between elements, are measured and
    // checked in one pass and written as one run.
    size_t n = 0;
    while (!stopsText(start[n]) && ++n < 16) {
    }
    if (!start[n]) return n ? sendTextPiece(w, start, start + n, c) : CXW_SUCCESS;
    return writeText(w, start, start + n + ulen(start + n), c);
}

// Bounds the bounded and counted text calls refuse.
CXW_OUT_OF_LINE cxwStatus badBounds(cxwWriter w, Call c, constUtf8 start, bool noEnd) {
    return failDetail(w, CXW_BAD_UTF8, c, "%s",
                      !start                      ? "no text (NULL)"
                      : noEnd                     ? "no end (NULL)"
                      : c == Call::AddCountedText ? "a negative byte count"
                                                  : "the end is before the start");
}

inline cxwStatus addBoundedText(cxwWriter w, constUtf8 start, constUtf8 end, Call c) {
    if (!start || !end || end < start) return badBounds(w, c, start, !end);
    return writeBoundedText(w, start, end, c);
}

inline cxwStatus addCountedText(cxwWriter w, constUtf8 start, int byteCount, Call c) {
    if (!start || byteCount < 0) return badBounds(w, c, start, false);
    return writeBoundedText(w, start, start + byteCount, c);
}

CXW_OUT_OF_LINE cxwStatus badCharacter(cxwWriter w, int c) {
    if (c < 0 || c > 0x10FFFF)
        return failDetail(w, CXW_NON_XML_CHARACTER, Call::AddCharacter, "%d is no code point", c);
    return failDetail(w, CXW_NON_XML_CHARACTER, Call::AddCharacter, "%u is not an XML character",
                      c);
}

inline cxwStatus addCharacter(cxwWriter w, int c) {
    if (!isXMLChar(c)) return badCharacter(w, c);
    unsigned char cUTF8[10];
    int n;
    if (c < 0x80) {
        cUTF8[0] = (unsigned char)c;
        n = 1;
    } else if (c < 0x800) {
        cUTF8[0] = (unsigned char)(0xC0 | (c >> 6));
        cUTF8[1] = (unsigned char)(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        cUTF8[0] = (unsigned char)(0xE0 | (c >> 12));
        cUTF8[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        cUTF8[2] = (unsigned char)(0x80 | (c & 0x3F));
        n = 3;
    } else {
        cUTF8[0] = (unsigned char)(0xF0 | (c >> 18));
        cUTF8[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        cUTF8[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        cUTF8[3] = (unsigned char)(0x80 | (c & 0x3F));
        n = 4;
    }
    cUTF8[n] = 0;
    return writeText(w, cUTF8, cUTF8 + n, Call::AddCharacter);
}

// A text call in an indented state: in an element that holds elements only
// the text must be white space (checked only when the call's arguments are
// good: the call refuses bad ones itself), then the call goes on as usual.
// The call's own copy of its body keeps the plain path free of indentation.
enum textKind { TEXT_TO_NUL, TEXT_BOUNDED, TEXT_COUNTED, TEXT_CHARACTER };

constexpr Call textCallOf(textKind kind) {
    return kind == TEXT_TO_NUL    ? Call::AddText
           : kind == TEXT_BOUNDED ? Call::AddBoundedText
           : kind == TEXT_COUNTED ? Call::AddCountedText
                                  : Call::AddCharacter;
}

// The text (up to its NUL, to end, n bytes) or the character n, in CONTENT.
template <textKind kind>
inline cxwStatus textBody(cxwWriter w, constUtf8 start, constUtf8 end, int n) {
    switch (kind) {
    case TEXT_TO_NUL:
        return addText(w, start, Call::AddText);
    case TEXT_BOUNDED:
        return addBoundedText(w, start, end, Call::AddBoundedText);
    case TEXT_COUNTED:
        return addCountedText(w, start, n, Call::AddCountedText);
    default:
        return addCharacter(w, n);
    }
}

template <textKind kind>
CXW_OUT_OF_LINE cxwStatus textIndented(cxwWriter w, constUtf8 start, constUtf8 end, int n) {
    if (w->sequence == SEQUENCE_ELEMENT_CONTENT) {
        if (kind == TEXT_CHARACTER) {
            // White space is ASCII: any other character is refused.
            unsigned char c = n >= 0 && n < 0x80 ? (unsigned char)n : 'x';
            if (c != ' ' && c != '\t' && c != '\n')
                return failDetail(w, CXW_TEXT_IN_ELEMENT_CONTENT, Call::AddCharacter,
                                  "character %u in element-only %q is not white space", n,
                                  w->scope[w->frame].element->type);
        } else if (kind == TEXT_COUNTED) {
            if (start && n >= 0)
                CXW_TRY(checkElementContent(w, start, start + n, true, Call::AddCountedText));
        } else {
            CXW_TRY(checkElementContent(w, start, end, kind == TEXT_BOUNDED, textCallOf(kind)));
        }
    }
    return textBody<kind>(w, start, end, n);
}

// The way of every text call: in CONTENT at once; otherwise once a pending
// start tag is written, in an indented state out of line, or refused.
template <textKind kind>
inline cxwStatus textCall(cxwWriter w, constUtf8 start, constUtf8 end, int n) {
    StreamLock lock(w);
    if (w->sequence != SEQUENCE_CONTENT) {
        cxwStatus st = enterContent(w, textCallOf(kind));
        if (st != CXW_SUCCESS)
            return inIndentedContent(w) ? textIndented<kind>(w, start, end, n) : st;
    }
    return textBody<kind>(w, start, end, n);
}

// cxwAddText's whole way.
CXW_NOINLINE cxwStatus addTextSlowly(cxwWriter w, constUtf8 start) {
    return textCall<TEXT_TO_NUL>(w, start, nullptr, 0);
}

// A plain text in content, written as one run.
CXW_NOINLINE cxwStatus sendTextRun(cxwWriter w, constUtf8 start, constUtf8 end) {
    if (w->sender) {
        // As sendRun does, in content.
        cxwSender *sender = w->sender;
        w->sequence = SEQUENCE_BUSY;
        cxwStatus st = sender->sendBounded(w->senderData, start, end);
        w->sequence = SEQUENCE_CONTENT;
        return st == CXW_SUCCESS ? st : failWrite(w, st, Call::AddText, "text");
    }
    cxwStatus st = sendBytes(w, start, size_t(end - start));
    return st == CXW_SUCCESS ? st : failWrite(w, st, Call::AddText, "text");
}

#if defined(__GLIBC__)
// The common comment or PI in content, on a stream with the room and no
// lock to take: a short text of ASCII characters that the kind takes as it
// is, written in place with no check left to make.  Anything else goes the
// whole way, which checks, refuses and writes it as always.
const size_t kQuickMarkup = 128;
const size_t kNotQuick = kQuickMarkup + 1;

// The length of text when it is at most kQuickMarkup bytes of ASCII XML
// characters but the carriage return, holding no "--" and not ending with
// "-" (a comment) or holding no "?>" (a PI); else kNotQuick.
template <bool comment> inline size_t quickMarkupText(constUtf8 s) {
    for (size_t i = 0;; ++i) {
        unsigned char b = s[i];
        if (stopsText(b)) {
            if (!b) return i;
            if (b != '&' && b != '<' && b != '>') return kNotQuick;
        } else if (comment ? b == '-' && (s[i + 1] == '-' || !s[i + 1])
                           : b == '?' && s[i + 1] == '>') {
            return kNotQuick;
        }
        if (i == kQuickMarkup) return kNotQuick;
    }
}

// The length of a PI target that is an ASCII NCName other than any case of
// "xml", at most kQuickMarkup bytes; else kNotQuick.
inline size_t quickTarget(constUtf8 s) {
    auto letter = [](unsigned char b) {
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
    };
    if (!letter(s[0])) return kNotQuick;
    size_t i = 1;
    for (; s[i]; ++i) {
        unsigned char b = s[i];
        if (!letter(b) && !(b >= '0' && b <= '9') && b != '-' && b != '.') return kNotQuick;
        if (i == kQuickMarkup) return kNotQuick;
    }
    if (i == 3 && (s[0] | 0x20) == 'x' && (s[1] | 0x20) == 'm' && (s[2] | 0x20) == 'l')
        return kNotQuick;
    return i;
}

inline bool quickMarkupState(cxwWriter w) {
    return w->sequence == SEQUENCE_CONTENT && !w->sender && CXW_ONE_THREAD();
}
#endif

// The markup of a comment and of a processing instruction at d, for the
// quick way and the whole way alike: the end of it.
inline utf8 putComment(utf8 d, constUtf8 text, size_t n) {
    return put(put(put(d, "<!--", 4), text, n), "-->", 3);
}

inline utf8 putPI(utf8 d, constUtf8 target, size_t tn, constUtf8 text, size_t n) {
    d = put(put(d, "<?", 2), target, tn);
    if (n) {
        *d++ = ' ';
        d = put(d, text, n);
    }
    return put(d, "?>", 2);
}

} // namespace
} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API const char *cxwGetVersion(void) {
    return "beta5";
}

static void releaseAll(cxwWriter w) {
    for (cxwAttribute a = w->newestAttribute; a; a = a->olderRecord)
        deallocate(w, a->value.buf);
    deallocate(w, w->namespaces.pointers);
    deallocate(w, w->namespaceIndex.records);
    deallocate(w, w->elementIndex.records);
    deallocate(w, w->attributeIndex.records);
    deallocate(w, w->scope);
    deallocate(w, w->scratch.buf);
    deallocate(w, w->markup.buf);
    releaseMemory(w);
    releaseLayout(w);
    releaseArena(w);
}

CXW_API cxwWriter cxwNew(cxwAllocFn alloc, cxwDeallocFn dealloc, void *userData) {
    // The writer's own block: its record, then the first tables of its list
    // of namespaces, its indexes and scope, its scratch buffer, and the first
    // room of its arena.
    cxwWriter w = static_cast<cxwWriter>(alloc ? alloc(userData, kWriterBlock)
                                               : malloc(size_t(kWriterBlock)));
    if (!w) return nullptr;
    // Everything starts out zero, so that a failure below releases exactly
    // the blocks obtained so far; the detail buffer only needs its first
    // byte (no failure yet: "").
    memset(w, 0, offsetof(cxwWriter_rec, detail));
    w->detail[0] = 0;
    w->dealloc = dealloc;
    w->status = CXW_SUCCESS;
    w->alloc = alloc;
    w->userData = userData;
    w->sequence = SEQUENCE_NO_DOC;
    w->frame = -1;
    w->arenaNext = reinterpret_cast<unsigned char *>(w) + kWriterRecordBytes;
    w->arenaEnd = reinterpret_cast<unsigned char *>(w) + kWriterBlock;
    initPlist(w, &w->namespaces);
    initIndexes(w);
    w->scope = static_cast<ScopeEntry *>(take(w, 16 * sizeof(ScopeEntry)));
    w->scopeSpace = 16;
    w->empty = static_cast<utf8>(take(w, 1));
    *w->empty = 0;
    cxwStatus st = w->status = initCollector(w, &w->scratch);
    w->defaultNsDeclared = false;
    w->nextPrefix = 1;
    chooseTagWriters(w);
    if (st == CXW_SUCCESS && !declareWritersNames(w)) st = CXW_ALLOC_FAILED;
    if (st != CXW_SUCCESS) {
        releaseAll(w);
        return nullptr;
    }
    // Entry 0 of the scope is kept for the binding of the prefix "xml",
    // outside every element, made with the xml namespace when it is first
    // asked for.
    w->scopeCount = 1;
    w->status = CXW_SUCCESS;
    return w;
}

// Inside a callback the writer is in use: disposing of it, or changing its
// hooks or user data, is ignored there.
CXW_API void cxwDispose(cxwWriter w) {
    if (w && !busy(w)) releaseAll(w);
}

CXW_API void cxwSetUserData(cxwWriter w, void *userData) {
    if (!w || busy(w)) return;
    w->userData = userData;
    // The caller's sender gets the new user data from the next write on.
    if (!toMemory(w)) w->senderData = userData;
}

CXW_API void *cxwGetUserData(cxwWriter w) {
    return w ? w->userData : nullptr;
}

CXW_API void cxwSetAlloc(cxwWriter w, cxwAllocFn alloc) {
    if (w && !busy(w)) w->alloc = alloc;
}

CXW_API cxwAllocFn cxwGetAlloc(cxwWriter w) {
    return w ? w->alloc : nullptr;
}

CXW_API void cxwSetDealloc(cxwWriter w, cxwDeallocFn dealloc) {
    if (w && !busy(w)) w->dealloc = dealloc;
}

CXW_API cxwDeallocFn cxwGetDealloc(cxwWriter w) {
    return w ? w->dealloc : nullptr;
}

CXW_API const char *cxwGetErrorMessage(cxwWriter, cxwStatus status) {
    unsigned code = unsigned(status);
    return code < kMessageCount ? kMessages[code] : kUnknownStatus;
}

CXW_API const char *cxwLastErrorMessage(cxwWriter w) {
    return w ? cxwGetErrorMessage(w, w->status) : kUnknownStatus;
}

CXW_API cxwStatus cxwAddText(cxwWriter w, constUtf8 start) {
    if (!w) return CXW_SEQUENCE_ERROR;
    // With no lock to take (a sender, or a process of one thread), the
    // pending start tag is written and a short plain text measured, checked
    // and written here; a stream with the room takes it at once.  The start
    // tag goes through the writer's start tag writer, so that a writer that
    // does not indent tests nothing for indentation here: the indenting one
    // answers kTagIndented, and the text goes the indented way.
    if (start && (w->sender || CXW_ONE_THREAD())) {
        if (w->sequence != SEQUENCE_CONTENT) {
            if (w->sequence != SEQUENCE_START_TAG && w->sequence != SEQUENCE_ATTRIBUTES)
                return addTextSlowly(w, start);
            cxwStatus st = writePendingStartTag(w);
            if (CXW_RARE(st != CXW_SUCCESS))
                return inIndentedContent(w) ? textIndented<TEXT_TO_NUL>(w, start, nullptr, 0)
                                            : failedIn(w, Call::AddText, st);
            w->sequence = SEQUENCE_CONTENT;
        }
        size_t n = 0;
        while (!stopsText(start[n]) && ++n < 16) {
        }
        if (!start[n]) {
            if (!n) return CXW_SUCCESS;
            constUtf8 p = start + n;
#if defined(__GLIBC__)
            FILE *f = w->file;
            if (!w->sender && streamRoom(f, n)) {
                copyBytes(f->_IO_write_ptr, start, n);
                f->_IO_write_ptr += n;
                return CXW_SUCCESS;
            }
#endif
            return sendTextRun(w, start, p);
        }
    }
    return addTextSlowly(w, start);
}

CXW_API cxwStatus cxwAddBoundedText(cxwWriter w, constUtf8 start, constUtf8 end) {
    if (!w) return CXW_SEQUENCE_ERROR;
    return textCall<TEXT_BOUNDED>(w, start, end, 0);
}

CXW_API cxwStatus cxwAddCountedText(cxwWriter w, constUtf8 start, int byteCount) {
    if (!w) return CXW_SEQUENCE_ERROR;
    return textCall<TEXT_COUNTED>(w, start, nullptr, byteCount);
}

CXW_API cxwStatus cxwAddCharacter(cxwWriter w, int c) {
    if (!w) return CXW_SEQUENCE_ERROR;
    return textCall<TEXT_CHARACTER>(w, nullptr, nullptr, c);
}

CXW_API cxwStatus cxwComment(cxwWriter w, constUtf8 text) {
    if (!w) return CXW_SEQUENCE_ERROR;
#if defined(__GLIBC__)
    if (text && quickMarkupState(w)) {
        size_t n = quickMarkupText<true>(text);
        FILE *f = w->file;
        if (n < kNotQuick && streamRoom(f, n + 7)) {
            utf8 d = putComment(reinterpret_cast<utf8>(f->_IO_write_ptr), text, n);
            f->_IO_write_ptr = reinterpret_cast<char *>(d);
            return CXW_SUCCESS;
        }
    }
#endif
    const Call c = Call::Comment;
    if (!inDocument(w)) return refuseIn(w, c);
    if (!text) return failDetail(w, CXW_BAD_UTF8, c, "no text (NULL)");
    if (tooLong(text)) return failDetail(w, CXW_ALLOC_FAILED, c, "the text is too long");
    cxwStatus st = cxwCheckText(w, text);
    if (st != CXW_SUCCESS) return failText(w, st, c, "text", text, nullptr);
    size_t n = ulen(text);
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '-' && (i + 1 == n || text[i + 1] == '-'))
            return failDetail(w, CXW_MALFORMED_COMMENT, c, "text %q %s", text,
                              i + 1 == n ? "ends with \"-\"" : "holds \"--\"");
    // A carriage return would come back from a parser as a line feed.
    if (hasCR(text))
        return failDetail(w, CXW_MALFORMED_COMMENT, c,
                          "text %q holds a carriage return, which a parser reads as a line feed",
                          text);
    return writeMarkup(w, c, n + 7, [text, n](utf8 d) { return putComment(d, text, n); });
}

CXW_API cxwStatus cxwPI(cxwWriter w, constUtf8 target, constUtf8 text) {
    if (!w) return CXW_SEQUENCE_ERROR;
#if defined(__GLIBC__)
    if (target && text && quickMarkupState(w) && text[0] != ' ' && text[0] != '\t' &&
        text[0] != '\n') {
        size_t tn = quickTarget(target), n = quickMarkupText<false>(text);
        FILE *f = w->file;
        if (tn < kNotQuick && n < kNotQuick && streamRoom(f, tn + n + 5)) {
            utf8 d = putPI(reinterpret_cast<utf8>(f->_IO_write_ptr), target, tn, text, n);
            f->_IO_write_ptr = reinterpret_cast<char *>(d);
            return CXW_SUCCESS;
        }
    }
#endif
    const Call c = Call::PI;
    if (!inDocument(w)) return refuseIn(w, c);
    if (!target) return failDetail(w, CXW_BAD_NAME, c, "no target (NULL)");
    if (tooLong(target) || (text && tooLong(text)))
        return failDetail(w, CXW_ALLOC_FAILED, c, "the %s is too long",
                          tooLong(target) ? "target" : "text");
    cxwStatus st = cxwCheckText(w, target);
    if (st != CXW_SUCCESS) return failText(w, st, c, "target", target, nullptr);
    st = checkNCName(target);
    if (st != CXW_SUCCESS) return failName(w, st, c, "target", target);
    if (ulen(target) == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
        return failDetail(w, CXW_XML_PI_TARGET, c, "target %q is reserved", target);
    if (!text) return failDetail(w, CXW_BAD_UTF8, c, "no text (NULL)");
    st = cxwCheckText(w, text);
    if (st != CXW_SUCCESS) return failText(w, st, c, "text", text, nullptr);
    if (strstr(reinterpret_cast<const char *>(text), "?>"))
        return failDetail(w, CXW_MALFORMED_PI, c, "text %q holds \"?>\"", text);
    // Leading white space and carriage returns would not survive a parser.
    if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || hasCR(text))
        return failDetail(w, CXW_MALFORMED_PI, c, "text %q %s, which a parser would not keep", text,
                          hasCR(text) ? "holds a carriage return" : "begins with white space");
    size_t tn = ulen(target), n = ulen(text);
    return writeMarkup(w, c, tn + (n ? n + 1 : 0) + 4,
                       [target, text, tn, n](utf8 d) { return putPI(d, target, tn, text, n); });
}

} // extern "C"
