// Internal: the output channel, bytes to a stream (straight into its buffer
// where there is room) or to a sender, and the stream lock of a call.
#ifndef CXW_OUTPUT_H
#define CXW_OUTPUT_H

#include "cxw/internal.h"

#include <stdio.h>

#if defined(__GLIBC__)
#define CXW_FWRITE fwrite_unlocked
#define CXW_LOCK(f) flockfile(f)
#define CXW_UNLOCK(f) funlockfile(f)
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
// True while the process has one thread, as the C library tells.
#define CXW_ONE_THREAD() (__libc_single_threaded != 0)
#endif
#else
#define CXW_FWRITE fwrite
#define CXW_LOCK(f) ((void)(f))
#define CXW_UNLOCK(f) ((void)(f))
#endif
#ifndef CXW_ONE_THREAD
#define CXW_ONE_THREAD() false
#endif

namespace cxw_internal {

inline cxwStatus sendBytes(cxwWriter w, const void *s, size_t n) {
#if defined(__GLIBC__)
    // Bytes that fit go straight into the stream's own buffer, as
    // putc_unlocked puts them there one at a time; line-buffered and
    // unbuffered streams never show room there, so they take the fwrite path.
    FILE *f = w->file;
    // Only a byte-oriented stream (_mode < 0) takes bytes this way, as fwrite
    // would; a wide-oriented one is refused by fwrite below.
    if (f->_mode < 0 && f->_IO_write_ptr < f->_IO_write_end &&
        size_t(f->_IO_write_end - f->_IO_write_ptr) >= n) {
        copyBytes(f->_IO_write_ptr, s, n);
        f->_IO_write_ptr += n;
        return CXW_SUCCESS;
    }
#endif
    if (n && CXW_FWRITE(s, 1, n, w->file) != n) return CXW_IO_ERROR;
    return CXW_SUCCESS;
}

inline cxwStatus sendx(cxwWriter w, constUtf8 s) {
    if (w->sender) return w->sender->send(w->userData, s);
    return sendBytes(w, s, ulen(s));
}

// Markup of known length: one write, without measuring it again.
inline cxwStatus sendxn(cxwWriter w, const char *s, size_t n) {
    if (w->sender) return w->sender->send(w->userData, U(s));
    return sendBytes(w, s, n);
}

inline cxwStatus sendxBounded(cxwWriter w, constUtf8 start, constUtf8 end) {
    if (w->sender) return w->sender->sendBounded(w->userData, start, end);
    return sendBytes(w, start, size_t(end - start));
}

// Holds the stream's lock for the duration of one public call, so that the
// fragments of the call are written with unlocked writes and no other
// thread's output comes between them.  While the process has a single
// thread there is no other thread to keep out, and no lock is taken; the
// test is made at the start of each call, so a thread started between two
// calls is kept out from the next call on.
struct StreamLock {
    FILE *f;
    explicit StreamLock(cxwWriter w, bool writes = true)
        : f(writes && w->sequence != SEQUENCE_NO_DOC && !w->sender && !CXW_ONE_THREAD() ? w->file
                                                                                        : nullptr) {
        if (f) CXW_LOCK(f);
    }
    ~StreamLock() {
        if (f) CXW_UNLOCK(f);
    }
    StreamLock(const StreamLock &) = delete;
    StreamLock &operator=(const StreamLock &) = delete;
};

} // namespace cxw_internal

#endif
