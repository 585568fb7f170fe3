// The output channel: writes through fwrite, and the document calls that
// open it on a stream or a sender, flush it at the end, or give it up.
#include "cxw/output.h"
#include "cxw/scope.h"

namespace cxw_internal {
namespace {

// A document's channel: a stream or a sender, opened by the start calls and
// closed when the document ends or is given up.
void openChannel(cxwWriter w, FILE *file, cxwSender *sender) {
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = file;
    w->sender = sender;
}

void closeChannel(cxwWriter w) {
    w->sequence = SEQUENCE_NO_DOC;
    w->file = nullptr;
    w->sender = nullptr;
}

} // namespace

cxwStatus streamWrite(cxwWriter w, const void *s, size_t n) {
    FILE *f = w->file;
    writerSequence seq = w->sequence;
    // The write function of a stream made by the caller may call back.
    w->sequence = SEQUENCE_BUSY;
    // A line-buffered stream whose flush at a line feed fails reports the
    // bytes written and drops them; its error indicator tells.
    bool ok = CXW_FWRITE(s, 1, n, f) == n && !CXW_FERROR(f);
    w->sequence = ok ? seq : SEQUENCE_FAILED;
    return ok ? CXW_SUCCESS : CXW_IO_ERROR;
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwStartDocFile(cxwWriter w, FILE *file) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    // A stream already in error could not tell the writer of its failures.
    if (!file || ferror(file)) return fail(w, CXW_IO_ERROR);
    openChannel(w, file, nullptr);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwStartDocSender(cxwWriter w, cxwSender *sender) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC) return fail(w, CXW_SEQUENCE_ERROR);
    if (!sender || !sender->send || !sender->sendBounded || !sender->flush)
        return fail(w, CXW_IO_ERROR);
    openChannel(w, nullptr, sender);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwEndDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_POST_DOC) return refuseCall(w);
    if (w->sender) {
        cxwStatus st = callOut(w, [w] { return w->sender->flush(w->userData); });
        w->status = st;
        if (st != CXW_SUCCESS) return st;
    } else {
        FILE *f = w->file;
        // After a failed flush the C library has dropped the bytes it could
        // not write, so the document fails: it can never end well.
        bool ok = callOut(w, [f] { return fflush(f) == EOF ? CXW_IO_ERROR : CXW_SUCCESS; }) ==
                      CXW_SUCCESS &&
                  !ferror(f);
        if (!ok) {
            w->sequence = SEQUENCE_FAILED;
            return fail(w, CXW_IO_ERROR);
        }
    }
    closeChannel(w);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwAbandonDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence == SEQUENCE_NO_DOC || busy(w)) return fail(w, CXW_SEQUENCE_ERROR);
    closeAllElements(w);
    closeChannel(w);
    return CXW_SUCCESS;
}

} // extern "C"
