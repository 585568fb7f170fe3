#include "support/cookie.h"

#include <cerrno>

namespace cxwtest {

CookieStream::CookieStream(int buffering, size_t size) {
    cookie_io_functions_t io = {};
    io.write = &CookieStream::writeCb;
    file = fopencookie(this, "w", io);
    if (file) setvbuf(file, nullptr, buffering, size);
}

CookieStream::~CookieStream() {
    if (file) {
        failAt_ = -1;
        onWrite = nullptr;
        std::fclose(file);
    }
}

void CookieStream::failWrite(int k, bool forGood, bool partial) {
    failAt_ = k;
    forGood_ = forGood;
    partial_ = partial;
    cut_ = false;
}

void CookieStream::reset() {
    out.clear();
    chunks.clear();
    writes = 0;
    failAt_ = -1;
    cut_ = false;
    if (file) clearerr(file);
}

// A refused write takes nothing and answers 0, as fopencookie asks of a
// write function: the C library takes a negative answer for a count, and
// then writes on from past the end of the caller's bytes.
ssize_t CookieStream::writeCb(void *cookie, const char *buf, size_t n) {
    auto *self = static_cast<CookieStream *>(cookie);
    if (self->onWrite) self->onWrite();
    int k = self->writes++;
    bool fails = self->failAt_ >= 0 && (self->forGood_ ? k >= self->failAt_ : k == self->failAt_);
    if (self->cut_) {
        // The rest of a write cut short.
        self->cut_ = false;
        errno = EIO;
        return 0;
    }
    if (fails && !(self->partial_ && n > 1)) {
        errno = EIO;
        return 0;
    }
    if (fails) {
        n = (n + 1) / 2;
        self->cut_ = true;
    }
    self->out.append(buf, n);
    self->chunks.emplace_back(buf, n);
    return ssize_t(n);
}

} // namespace cxwtest
