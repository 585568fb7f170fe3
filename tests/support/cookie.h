// A standard I/O stream over test code (fopencookie): it keeps every byte
// written to it and one entry per write the C library makes, and can be told
// to fail at a chosen write, refusing it whole or after taking part of it.
#ifndef CXW_TESTS_SUPPORT_COOKIE_H
#define CXW_TESTS_SUPPORT_COOKIE_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cxwtest {

class CookieStream {
  public:
    // buffering: _IONBF, _IOLBF or _IOFBF with a buffer of `size` bytes.
    explicit CookieStream(int buffering = _IONBF, size_t size = 0);
    CookieStream(const CookieStream &) = delete;
    CookieStream &operator=(const CookieStream &) = delete;
    ~CookieStream();

    // Write k (0-based, counted from the last reset) fails; with forGood every
    // write from k on.  With partial the failing write first takes half of
    // its bytes (rounded up) and reports taking them, so the C library makes
    // another write for the rest, which fails.
    void failWrite(int k, bool forGood, bool partial = false);
    void reset();

    FILE *file = nullptr;
    std::string out;                 // every byte taken
    std::vector<std::string> chunks; // one entry per write that took bytes
    int writes = 0;                  // write calls, failed ones included
    // Called at the start of every write, before anything is taken.
    std::function<void()> onWrite;

  private:
    static ssize_t writeCb(void *cookie, const char *buf, size_t n);
    int failAt_ = -1;
    bool forGood_ = false;
    bool partial_ = false;
    bool cut_ = false; // a partial write has just been taken
};

} // namespace cxwtest

#endif
