/*
 * Routes a writer's send, bounded send and flush callbacks to the CaptureSink recovered from
 * userData. Both send paths end in write(), which numbers the attempt, then either returns the
 * injected status or records the data. Malformed arguments are noted in misuse instead and never
 * reach write().
 */
#include "support/sink.h"

#include <cstring>

namespace cxwtest {

CaptureSink::CaptureSink() {
    sender_.send = &CaptureSink::sendCb;
    sender_.sendBounded = &CaptureSink::sendBoundedCb;
    sender_.flush = &CaptureSink::flushCb;
}

cxwStatus CaptureSink::start(cxwWriter w) {
    // The callbacks cast userData back to a CaptureSink, so it must be in place before the
    // document can send anything.
    cxwSetUserData(w, this);
    return cxwStartDocSender(w, &sender_);
}

void CaptureSink::failWrite(int k, cxwStatus st, bool once) {
    failAt_ = k;
    failOnce_ = once;
    failStatus_ = st;
}

void CaptureSink::failFlush(int times, cxwStatus st) {
    flushFailures_ = times;
    flushStatus_ = st;
}

void CaptureSink::reset() {
    out.clear();
    chunks.clear();
    bounded.clear();
    writes = failedWrites = flushes = 0;
    misuse.clear();
    failAt_ = -1;
    flushFailures_ = 0;
}

cxwStatus CaptureSink::write(const char *p, size_t n, bool isBounded) {
    int k = writes++;
    // With failAt_ 2, the third attempt fails; if failOnce_ is false, so do attempts 3, 4 and on.
    // Failed attempts use up a number too, so a retry is judged as the next k.
    if (failAt_ >= 0 && (failOnce_ ? k == failAt_ : k >= failAt_)) {
        ++failedWrites;
        return failStatus_;
    }
    out.append(p, n);
    // Grows in step with bounded, so one index describes the same write in both.
    chunks.emplace_back(p, n);
    bounded.push_back(isBounded);
    return CXW_SUCCESS;
}

cxwStatus CaptureSink::sendCb(void *userData, constUtf8 text) {
    auto *self = static_cast<CaptureSink *>(userData);
    if (text == nullptr) {
        // Reports success and leaves writes unchanged, so only misuse reveals the bad call.
        self->misuse += "send(NULL); ";
        return CXW_SUCCESS;
    }
    const char *s = reinterpret_cast<const char *>(text);
    return self->write(s, std::strlen(s), false);
}

cxwStatus CaptureSink::sendBoundedCb(void *userData, constUtf8 start, constUtf8 end) {
    auto *self = static_cast<CaptureSink *>(userData);
    // Tested before the null check, so two null pointers count as an empty write, which still
    // takes an attempt number and adds an empty chunk.
    if (start == end) return self->write("", 0, true);
    if (start == nullptr || end == nullptr || end < start) {
        self->misuse += "sendBounded with a bad range; ";
        return CXW_SUCCESS;
    }
    return self->write(reinterpret_cast<const char *>(start), static_cast<size_t>(end - start),
                       true);
}

cxwStatus CaptureSink::flushCb(void *userData) {
    auto *self = static_cast<CaptureSink *>(userData);
    ++self->flushes;
    // Counts down per flush: after failFlush(2), two flushes fail and the third succeeds.
    if (self->flushFailures_ > 0) {
        --self->flushFailures_;
        return self->flushStatus_;
    }
    return CXW_SUCCESS;
}

} // namespace cxwtest
