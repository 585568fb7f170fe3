// Internal: the detail of a failure, the text of cxwLastErrorDetail: the call
// that failed and what was wrong, with the caller's values quoted and
// escaped, composed in the writer's fixed buffer only when a call fails.
#ifndef CXW_DETAIL_H
#define CXW_DETAIL_H

#include "cxw/internal.h"

namespace cxw_internal {

// The public calls that record failures, each named in its detail.  None:
// the fault was found by a helper that several calls share, and the call
// that made it names itself (failedIn) on its way out.
enum class Call : unsigned char {
    None,
    StartDocFile,
    StartDocSender,
    StartDocMemory,
    EndDocument,
    AbandonDocument,
    Flush,
    TakeDocument,
    XmlDeclaration,
    DocumentType,
    SetIndent,
    SetElementOnly,
    DeclareNamespace,
    DeclareElement,
    DeclareAttribute,
    StartElement,
    StartElementLiteral,
    AddNamespace,
    UnsetDefaultNamespace,
    AddAttribute,
    AddPrefixedAttribute,
    AddBoundedAttribute,
    AddCountedAttribute,
    AddBoundedPrefixedAttribute,
    AddCountedPrefixedAttribute,
    AddAttributeLiteral,
    EndElement,
    AddText,
    AddBoundedText,
    AddCountedText,
    AddCharacter,
    Comment,
    PI,
    WriteElement,
};

// Records failure s of call c: the status, and the detail composed from fmt,
// in which %s is the library's own text (const char *), %q a caller's
// NUL-terminated text (constUtf8; NULL shows as NULL), %Q a caller's bytes
// (constUtf8, size_t), %d an int and %u a code point (int, as U+XXXX).  A
// caller's text is quoted, escaped and cut to a bounded length.  Returns s.
CXW_OUT_OF_LINE cxwStatus failDetail(cxwWriter w, cxwStatus s, Call c, const char *fmt, ...);

// Records the failure s of a text checked as character data or an attribute
// value: the first character at fault found again in [start, end) (end null:
// up to the NUL), with its place; what names the text ("text", "value of
// attribute"), of (when not null) whose it is (the attribute's name).
CXW_OUT_OF_LINE cxwStatus failText(cxwWriter w, cxwStatus s, Call c, const char *what,
                                   constUtf8 start, constUtf8 end, constUtf8 of = nullptr);

// Records the failure s of a name that is not an NCName (or a QName when
// qualified): what names the kind of name ("element type", "prefix"...).
CXW_OUT_OF_LINE cxwStatus failName(cxwWriter w, cxwStatus s, Call c, const char *what,
                                   constUtf8 name, bool qualified = false);

// Records the failure st of a write of what (the start tag of an element,
// text...) through the document's channel: a sender's status, a stream that
// failed, a memory document that could not grow.  name (when not null)
// follows what, quoted.
CXW_OUT_OF_LINE cxwStatus failWrite(cxwWriter w, cxwStatus st, Call c, const char *what,
                                    constUtf8 name = nullptr);

// Records the refusal of call c in the writer's state: CXW_IO_ERROR in a
// document that has failed, else CXW_SEQUENCE_ERROR (or status, when not
// CXW_SUCCESS), with the state said in words; kind and name (when not null)
// tell what the call was given ("attribute", its name).
CXW_OUT_OF_LINE cxwStatus refuseIn(cxwWriter w, Call c, const char *kind = nullptr,
                                   constUtf8 name = nullptr, cxwStatus status = CXW_SUCCESS);

// The document has failed after the failure just recorded (a write of a
// whole element refused after part of it went out): its detail says so.
void sayDocumentFailed(cxwWriter w);

// Names c as the call of the failure just recorded (by a helper that left
// the call to it) and returns s.  Call::None does nothing.
CXW_OUT_OF_LINE cxwStatus failedIn(cxwWriter w, Call c, cxwStatus s);

// The quick way of cxwWriteElement records its failures without a call,
// which would cost its common case registers: the detail is composed when
// it is read (cxwLastErrorDetail).  The fault of a pending tag that could
// not be written was recorded by the tag writer: kDetailOfWriteElement in
// detailAt names the call when read.  A refused write of the element leaves
// its status in the buffer (kDetailOfElementWrite) with the channel and
// whether the document failed, as they were then: the calls that succeed
// before the detail is read (giving the document up, starting another on
// another channel) change nothing of it.
const int kDetailOfWriteElement = -1;
const int kDetailOfElementWrite = -2;

// The channel of a document, as a refused write's detail names it.
enum class WriteChannel : unsigned char { Memory, Sender, Stream };
inline WriteChannel channelOf(cxwWriter w) {
    return w->sender == &w->memorySender ? WriteChannel::Memory
           : w->sender                   ? WriteChannel::Sender
                                         : WriteChannel::Stream;
}

inline void deferWriteFailure(cxwWriter w, cxwStatus st) {
    w->status = st;
    w->detailAt = kDetailOfElementWrite;
    unsigned char how[2] = {static_cast<unsigned char>(channelOf(w)),
                            w->sequence == SEQUENCE_FAILED};
    memcpy(w->detail, &st, sizeof st);
    memcpy(w->detail + sizeof st, how, sizeof how);
}

} // namespace cxw_internal

#endif
