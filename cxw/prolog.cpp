// The prolog: the XML declaration and a document type declaration with an
// external identifier, checked and written before anything else.
#include "cxw/detail.h"
#include "cxw/output.h"
#include "cxw/utf8.h"

namespace cxw_internal {
namespace {

// The characters of a public identifier, but the carriage return, which a
// parser reads back as a line feed.
bool isPubidChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '\n' || (c && strchr("-'()+,./:=?;!*#@$_%", c));
}

// Writes one declaration of the prolog, as one write, and moves the prolog on.
cxwStatus writeDeclaration(cxwWriter w, const void *text, size_t n, prologState next) {
    StreamLock lock(w);
    cxwStatus st = sendPiece(w, text, n);
    if (st != CXW_SUCCESS) return failWrite(w, st, Call::XmlDeclaration, "the XML declaration");
    w->prolog = next;
    return CXW_SUCCESS;
}

// The refusal of a prolog call in PRE_DOC once the prolog has gone past it.
cxwStatus refusePrologCall(cxwWriter w, Call c) {
    writerSequence seq = w->sequence;
    if (seq == SEQUENCE_NO_DOC || seq == SEQUENCE_FAILED || seq == SEQUENCE_BUSY)
        return refuseIn(w, c);
    if (seq != SEQUENCE_PRE_DOC)
        return failDetail(w, CXW_SEQUENCE_ERROR, c, "too late: the root element has started");
    const char *why = w->prolog == PROLOG_CLOSED    ? "something other than the prolog is written"
                      : w->prolog == PROLOG_DOCTYPE ? "the document type declaration is written"
                                                    : "the XML declaration is written";
    return failDetail(w, CXW_SEQUENCE_ERROR, c, "too late: %s already", why);
}

} // namespace
} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwXmlDeclaration(cxwWriter w, int standalone) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_PRE_DOC || w->prolog != PROLOG_OPEN)
        return refusePrologCall(w, Call::XmlDeclaration);
    static const char plain[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    static const char alone[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    return standalone ? writeDeclaration(w, alone, sizeof alone - 1, PROLOG_XML_DECL)
                      : writeDeclaration(w, plain, sizeof plain - 1, PROLOG_XML_DECL);
}

CXW_API cxwStatus cxwDocumentType(cxwWriter w, constUtf8 name, constUtf8 publicId,
                                  constUtf8 systemId) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_PRE_DOC || w->prolog > PROLOG_XML_DECL)
        return refusePrologCall(w, Call::DocumentType);
    const Call c = Call::DocumentType;
    cxwStatus st = checkQName(name);
    if (st != CXW_SUCCESS) return failName(w, st, c, "document type name", name, true);
    if (publicId) {
        for (constUtf8 p = publicId; *p; ++p)
            if (!isPubidChar(*p))
                return failDetail(w, CXW_BAD_EXTERNAL_ID, c,
                                  "public identifier %q holds %Q, not a public identifier "
                                  "character",
                                  publicId, p, size_t(1));
    }
    if (!systemId) return failDetail(w, CXW_BAD_EXTERNAL_ID, c, "no system identifier (NULL)");
    st = cxwCheckText(w, systemId);
    if (st != CXW_SUCCESS) return failText(w, st, c, "system identifier", systemId, nullptr);
    // The literal takes the quotation mark it does not hold.
    const char *s = reinterpret_cast<const char *>(systemId);
    bool hasQuot = strchr(s, '"') != nullptr;
    if (hasQuot && strchr(s, '\''))
        return failDetail(w, CXW_BAD_EXTERNAL_ID, c,
                          "system identifier %q holds both quotation marks", systemId);
    // A carriage return would be read back as a line feed.
    if (strchr(s, '\r'))
        return failDetail(w, CXW_BAD_EXTERNAL_ID, c,
                          "system identifier %q holds a carriage return, which a parser reads "
                          "as a line feed",
                          systemId);
    const char *quote = hasQuot ? "'" : "\"";

    // The whole declaration is made first, so that it goes out in one write
    // or not at all.
    size_t nameLen = ulen(name), pubLen = publicId ? ulen(publicId) : 0, sysLen = strlen(s);
    size_t n = 10 + nameLen + (publicId ? 11 + pubLen : 8) + sysLen + 4;
    if (nameLen > kMaxLength || pubLen > kMaxLength || sysLen > kMaxLength)
        return failDetail(w, CXW_ALLOC_FAILED, c, "a name or identifier is too long");
    StreamLock lock(w);
    utf8 markup = markupRoom(w, n);
    if (!markup) return failDetail(w, CXW_ALLOC_FAILED, c, "out of memory for the declaration");
    utf8 d = put(markup, "<!DOCTYPE ", 10);
    d = put(d, name, nameLen);
    if (publicId) {
        d = put(d, " PUBLIC \"", 9);
        d = put(d, publicId, pubLen);
        d = put(d, "\" ", 2);
    } else {
        d = put(d, " SYSTEM ", 8);
    }
    *d++ = *quote;
    d = put(d, s, sysLen);
    *d++ = *quote;
    put(d, ">\n", 2);
    st = sendMarkup(w, markup, n);
    if (st != CXW_SUCCESS) return failWrite(w, st, c, "the document type declaration");
    w->prolog = PROLOG_DOCTYPE;
    return CXW_SUCCESS;
}

} // extern "C"
