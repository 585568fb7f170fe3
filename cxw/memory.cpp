// Output to memory: the writer's own sender, which appends to a buffer grown
// through the writer's hooks, and the calls that start a memory document and
// hand its bytes over.
#include "cxw/detail.h"
#include "cxw/output.h"
#include "cxw/store.h"

namespace cxw_internal {
namespace {

// Appends n bytes and keeps a NUL after them; when the buffer cannot grow,
// appends nothing.
cxwStatus append(cxwWriter w, const void *bytes, size_t n) {
    collector *m = &w->memory;
    if (size_t(m->space - m->used) <= n) {
        // Room for the bytes and the NUL, doubling; a document stays below
        // INT_MAX bytes.
        if (n >= size_t(INT_MAX - 1 - m->used)) return CXW_ALLOC_FAILED;
        long long want = m->space ? 2LL * m->space : 256;
        while (want - m->used <= (long long)n)
            want *= 2;
        if (want > INT_MAX) want = INT_MAX;
        utf8 bigger = static_cast<utf8>(allocate(w, int(want)));
        if (!bigger) return CXW_ALLOC_FAILED;
        if (m->used) memcpy(bigger, m->buf, size_t(m->used));
        deallocate(w, m->buf);
        m->buf = bigger;
        m->space = int(want);
    }
    copyBytes(m->buf + m->used, bytes, n);
    m->used += int(n);
    m->buf[m->used] = 0;
    return CXW_SUCCESS;
}

cxwStatus memorySend(void *writer, constUtf8 text) {
    return append(static_cast<cxwWriter>(writer), text, ulen(text));
}

cxwStatus memorySendBounded(void *writer, constUtf8 start, constUtf8 end) {
    return append(static_cast<cxwWriter>(writer), start, size_t(end - start));
}

cxwStatus memoryFlush(void *) {
    return CXW_SUCCESS;
}

} // namespace

void releaseMemory(cxwWriter w) {
    deallocate(w, w->memory.buf);
    w->memory.buf = nullptr;
    w->memory.used = w->memory.space = 0;
}

} // namespace cxw_internal

using namespace cxw_internal;

extern "C" {

CXW_API cxwStatus cxwStartDocMemory(cxwWriter w) {
    if (!w) return CXW_SEQUENCE_ERROR;
    if (w->sequence != SEQUENCE_NO_DOC)
        return refuseIn(w, Call::StartDocMemory, nullptr, nullptr, CXW_SEQUENCE_ERROR);
    releaseMemory(w);
    w->memorySender.send = memorySend;
    w->memorySender.sendBounded = memorySendBounded;
    w->memorySender.flush = memoryFlush;
    openChannel(w, nullptr, &w->memorySender, w);
    return CXW_SUCCESS;
}

CXW_API cxwStatus cxwTakeDocument(cxwWriter w, utf8 *bytesP, size_t *lengthP) {
    if (bytesP) *bytesP = nullptr;
    if (lengthP) *lengthP = 0;
    if (!w) return CXW_SEQUENCE_ERROR;
    // A memory document has ended when its bytes are there and the writer
    // no longer writes to them.
    if (busy(w)) return refuseIn(w, Call::TakeDocument);
    if (toMemory(w))
        return failDetail(w, CXW_SEQUENCE_ERROR, Call::TakeDocument,
                          "the memory document has not ended");
    if (!w->memory.buf)
        return failDetail(w, CXW_SEQUENCE_ERROR, Call::TakeDocument,
                          "no ended memory document is waiting (none was written, or it "
                          "was taken)");
    if (lengthP) *lengthP = size_t(w->memory.used);
    if (bytesP) {
        *bytesP = w->memory.buf;
        w->memory.buf = nullptr;
        w->memory.used = w->memory.space = 0;
    }
    return CXW_SUCCESS;
}

CXW_API void cxwReleaseDocument(cxwWriter w, utf8 bytes) {
    if (w) deallocate(w, bytes);
}

} // extern "C"
