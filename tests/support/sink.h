// A cxwSender that captures everything a writer sends into a string, with
// failures that can be injected at a chosen write or at the flush.
#ifndef CXW_TESTS_SUPPORT_SINK_H
#define CXW_TESTS_SUPPORT_SINK_H

#include <string>
#include <vector>

#include "cxw/cxw.h"

namespace cxwtest {

// The callbacks receive the writer's userData, so the writer's userData must
// point to the sink: start() sets it.  A test that needs its own userData (for
// allocation hooks) derives from CaptureSink and passes the CaptureSink base
// pointer as userData.
class CaptureSink {
  public:
    CaptureSink();
    CaptureSink(const CaptureSink &) = delete;
    CaptureSink &operator=(const CaptureSink &) = delete;
    virtual ~CaptureSink() = default;

    // Makes this sink the writer's userData and starts a document on it.
    cxwStatus start(cxwWriter w);
    cxwSender *sender() { return &sender_; }

    // Write attempt number k (0-based, send and sendBounded counted together,
    // from the last reset) fails with st; with once false every attempt from
    // k on fails.  A failed write appends nothing.
    void failWrite(int k, cxwStatus st = CXW_IO_ERROR, bool once = true);
    // The next `times` flushes fail with st.
    void failFlush(int times, cxwStatus st = CXW_IO_ERROR);
    // Clears the captured bytes, the counters and the injected failures.
    void reset();

    std::string out;                 // every byte accepted so far
    std::vector<std::string> chunks; // one entry per accepted write
    std::vector<bool> bounded;       // per accepted write: made through sendBounded
    int writes = 0;                  // write attempts, failed ones included
    int failedWrites = 0;
    int flushes = 0; // flush calls, failed ones included
    // Set when the writer passes a null text or an end before its start.
    std::string misuse;

  private:
    static cxwStatus sendCb(void *userData, constUtf8 text);
    static cxwStatus sendBoundedCb(void *userData, constUtf8 start, constUtf8 end);
    static cxwStatus flushCb(void *userData);
    cxwStatus write(const char *p, size_t n, bool isBounded);

    cxwSender sender_;
    int failAt_ = -1;
    bool failOnce_ = true;
    cxwStatus failStatus_ = CXW_IO_ERROR;
    int flushFailures_ = 0;
    cxwStatus flushStatus_ = CXW_IO_ERROR;
};

} // namespace cxwtest

#endif
