// The prolog: the XML declaration and a document type declaration with an
// external identifier, checked and written before anything else.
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
    if (st != CXW_SUCCESS) return fail(w, st);
    w->prolog = next;
    return CXW_SUCCESS;
}

} // namespace
} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwXmlDeclaration(cxwWriter w, int standalone) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_PRE_DOC || w->prolog != PROLOG_OPEN) return refuseCall(w);
    static const char plain[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    static const char alone[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    return standalone ? writeDeclaration(w, alone, sizeof alone - 1, PROLOG_XML_DECL)
                      : writeDeclaration(w, plain, sizeof plain - 1, PROLOG_XML_DECL);
}

CXW_API cxwStatus cxwDocumentType(cxwWriter w, constUtf8 name, constUtf8 publicId,
                                  constUtf8 systemId) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_PRE_DOC || w->prolog > PROLOG_XML_DECL) return refuseCall(w);
    cxwStatus st = checkQName(name);
    if (st != CXW_SUCCESS) return fail(w, st);
    if (publicId) {
        for (constUtf8 p = publicId; *p; ++p)
            if (!isPubidChar(*p)) return fail(w, CXW_BAD_EXTERNAL_ID);
    }
    if (!systemId) return fail(w, CXW_BAD_EXTERNAL_ID);
    st = cxwCheckText(w, systemId);
    if (st != CXW_SUCCESS) return fail(w, st);
    // The literal takes the quotation mark it does not hold.
    const char *s = reinterpret_cast<const char *>(systemId);
    bool hasQuot = strchr(s, '"') != nullptr;
    if (hasQuot && strchr(s, '\'')) return fail(w, CXW_BAD_EXTERNAL_ID);
    // A carriage return would be read back as a line feed.
    if (strchr(s, '\r')) return fail(w, CXW_BAD_EXTERNAL_ID);
    const char *quote = hasQuot ? "'" : "\"";

    // The whole declaration is made first, so that it goes out in one write
    // or not at all.
    size_t nameLen = ulen(name), pubLen = publicId ? ulen(publicId) : 0, sysLen = strlen(s);
    size_t n = 10 + nameLen + (publicId ? 11 + pubLen : 8) + sysLen + 4;
    if (nameLen > kMaxLength || pubLen > kMaxLength || sysLen > kMaxLength)
        return fail(w, CXW_ALLOC_FAILED);
    StreamLock lock(w);
    utf8 markup = markupRoom(w, n);
    if (!markup) return fail(w, CXW_ALLOC_FAILED);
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
    if (st != CXW_SUCCESS) return fail(w, st);
    w->prolog = PROLOG_DOCTYPE;
    return CXW_SUCCESS;
}

} // extern "C"
