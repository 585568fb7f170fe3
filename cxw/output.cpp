// The output channel: writes through fwrite, and the document calls that
// open it on a stream or a sender, flush it in the middle of a document and
// at the end, or give it up.
#include "cxw/output.h"
#include "cxw/detail.h"
#include "cxw/scope.h"
#include "cxw/store.h"
#include "cxw/tags.h"

namespace cxw_internal {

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

// A document's channel: a stream or a sender (exactly one), opened by the
// start calls with what the document starts with, and closed when the
// document ends or is given up.
void openChannel(cxwWriter w, FILE *file, cxwSender *sender, void *senderData) {
    w->sequence = SEQUENCE_PRE_DOC;
    w->file = file;
    w->sender = sender;
    w->senderData = senderData;
    w->prolog = PROLOG_OPEN;
    w->layout.frames.used = 0;
    // A sender's tags are composed in the markup buffer: its first room
    // comes from the writer's own block while that has it, so that the
    // first tags take the common way as the later ones do.
    if (sender && !w->markup.buf) {
        if (utf8 b = static_cast<utf8>(placeInWriterBlock(w, kFirstMarkup))) {
            b[0] = 0;
            w->markup = collector{b, 0, kFirstMarkup};
        }
    }
    chooseTagWriters(w);
}

namespace {

void closeChannel(cxwWriter w) {
    w->sequence = SEQUENCE_NO_DOC;
    w->file = nullptr;
    w->sender = nullptr;
}

// Flushes the stream, or calls the sender's flush.  After a failed flush of
// a stream the C library has dropped the bytes it could not write, so the
// document fails: it can never end well.
cxwStatus flushOutput(cxwWriter w, Call c) {
    if (w->sender) {
        cxwStatus st = callOut(w, [w] { return w->sender->flush(w->senderData); });
        if (st != CXW_SUCCESS)
            return failDetail(w, st, c, "the sender's flush refused (status %d)", st);
        w->status = st;
        return st;
    }
    FILE *f = w->file;
    bool ok =
        callOut(w, [f] { return fflush(f) == EOF ? CXW_IO_ERROR : CXW_SUCCESS; }) == CXW_SUCCESS &&
        !ferror(f);
    if (ok) return CXW_SUCCESS;
    w->sequence = SEQUENCE_FAILED;
    return failDetail(w, CXW_IO_ERROR, c, "flushing the stream failed (the document has failed)");
}

} // namespace

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwStartDocFile(cxwWriter w, FILE *file) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC)
        return refuseIn(w, Call::StartDocFile, nullptr, nullptr, CXW_SEQUENCE_ERROR);
    // A stream already in error could not tell the writer of its failures.
    if (!file) return failDetail(w, CXW_IO_ERROR, Call::StartDocFile, "no stream (NULL)");
    if (ferror(file))
        return failDetail(w, CXW_IO_ERROR, Call::StartDocFile,
                          "the stream's error indicator is set (clearerr resets it)");
    openChannel(w, file, nullptr, nullptr);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwStartDocSender(cxwWriter w, cxwSender *sender) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC)
        return refuseIn(w, Call::StartDocSender, nullptr, nullptr, CXW_SEQUENCE_ERROR);
    if (!sender || !sender->send || !sender->sendBounded || !sender->flush)
        return failDetail(w, CXW_IO_ERROR, Call::StartDocSender, "%s",
                          !sender                ? "no sender (NULL)"
                          : !sender->send        ? "the sender's send is NULL"
                          : !sender->sendBounded ? "the sender's sendBounded is NULL"
                                                 : "the sender's flush is NULL");
    openChannel(w, nullptr, sender, w->userData);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwEndDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_POST_DOC) return refuseIn(w, Call::EndDocument);
    cxwStatus st = flushOutput(w, Call::EndDocument);
    if (st != CXW_SUCCESS) return st;
    closeChannel(w);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwAbandonDocument(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence == SEQUENCE_NO_DOC || busy(w))
        return refuseIn(w, Call::AbandonDocument, nullptr, nullptr, CXW_SEQUENCE_ERROR);
    closeAllElements(w);
    // An abandoned memory document is no document to take.
    if (toMemory(w)) releaseMemory(w);
    closeChannel(w);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwFlush(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (!inDocument(w)) return refuseIn(w, Call::Flush);
    {
        StreamLock lock(w);
        cxwStatus st = finishStartTag(w);
        if (st != CXW_SUCCESS) return failedIn(w, Call::Flush, st);
    }
    return flushOutput(w, Call::Flush);
}

} // extern "C"
