// The document calls that open the output channel on a stream or a sender
// and flush and close it at the end of a document.
#include "cxw/output.h"

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwStartDocFile(cxwWriter w, FILE *file) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!file) return fail(w, CXW_IO_ERROR);
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = file;
    w->sender = nullptr;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwStartDocSender(cxwWriter w, cxwSender *sender) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!sender || !sender->send || !sender->sendBounded || !sender->flush)
        return fail(w, CXW_IO_ERROR);
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = nullptr;
    w->sender = sender;
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwEndDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_POST_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (w->sender) {
        cxwStatus st = w->sender->flush(w->userData);
        w->status = st;
        if (st != CXW_SUCCESS) return st;
    } else if (fflush(w->file) == EOF) {
        return fail(w, CXW_IO_ERROR);
    }
    w->sequence = SEQUENCE_NO_DOC;
    w->file = nullptr;
    w->sender = nullptr;
    return CXW_SUCCESS;
}

} // extern "C"
