// Internal: the output channel, bytes to a stream (straight into its buffer
// where there is room) or to a sender, and the stream lock of a call.
#ifndef CXW_OUTPUT_H
#define CXW_OUTPUT_H

#include "cxw/detail.h"
#include "cxw/internal.h"
#include "cxw/store.h"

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

#if defined(__GLIBC__)
#define CXW_FERROR ferror_unlocked
#else
#define CXW_FERROR ferror
#endif

namespace cxw_internal {

// Through fwrite, for bytes that do not fit the stream's buffer (and on
// line-buffered and unbuffered streams, whose buffer never shows room).  A
// failure fails the document: the stream may hold part of the bytes.
cxwStatus streamWrite(cxwWriter w, const void *s, size_t n);

// The caller's callbacks run with the writer marked busy, so that a call
// into the writer from inside them is refused; the state comes back after.
template <typename Call> inline cxwStatus callOut(cxwWriter w, Call call) {
    writerSequence seq = w->sequence;
    w->sequence = SEQUENCE_BUSY;
    cxwStatus st = call();
    w->sequence = seq;
    return st;
}

#if defined(__GLIBC__)
// Room for n more bytes in the stream's own buffer, where putc_unlocked puts
// bytes one at a time.  Only a byte-oriented stream (_mode < 0) takes bytes
// this way, as fwrite would; a wide-oriented one is refused by fwrite.  The
// room is a signed difference: a line-buffered stream's pointer runs past
// its end.
inline bool streamRoom(FILE *f, size_t n) {
    return f->_mode < 0 && f->_IO_write_end - f->_IO_write_ptr >= ptrdiff_t(n);
}
#endif

inline cxwStatus sendBytes(cxwWriter w, const void *s, size_t n) {
#if defined(__GLIBC__)
    FILE *f = w->file;
    if (streamRoom(f, n)) {
        copyBytes(f->_IO_write_ptr, s, n);
        f->_IO_write_ptr += n;
        return CXW_SUCCESS;
    }
#endif
    return n ? streamWrite(w, s, n) : CXW_SUCCESS;
}

// One write: markup, or a run of character data (sendBounded).
inline cxwStatus sendPiece(cxwWriter w, const void *p, size_t n) {
    if (w->sender) {
        constUtf8 s = static_cast<constUtf8>(p);
        return callOut(w, [w, s, n] { return w->sender->sendBounded(w->senderData, s, s + n); });
    }
    return sendBytes(w, p, n);
}

inline cxwStatus sendRun(cxwWriter w, constUtf8 start, constUtf8 end) {
    return sendPiece(w, start, size_t(end - start));
}

// One write of n bytes stored by the writer with kSlack bytes to spare
// behind them (the markup of an element type): copied in chunks into the
// stream's buffer where it has the room for them.
inline cxwStatus sendStored(cxwWriter w, constUtf8 p, size_t n) {
#if defined(__GLIBC__)
    FILE *f = w->file;
    if (!w->sender && streamRoom(f, n + kSlack)) {
        copyChunks(f->_IO_write_ptr, p, n);
        f->_IO_write_ptr += n;
        return CXW_SUCCESS;
    }
#endif
    return sendPiece(w, p, n);
}

// A replacement in character data ("&amp;" and the like, NUL-terminated):
// one write (send).
inline cxwStatus sendReplacement(cxwWriter w, const char *s, size_t n) {
    if (w->sender) return callOut(w, [w, s] { return w->sender->send(w->senderData, U(s)); });
    return sendBytes(w, s, n);
}

// Output to memory (memory.cpp).
inline bool toMemory(cxwWriter w) {
    return w->sender == &w->memorySender;
}
void releaseMemory(cxwWriter w);
// Takes back from the memory document what writeText wrote of the text from
// start up to upto (escape.cpp).
void takeBackText(cxwWriter w, constUtf8 start, constUtf8 upto);

// A failed write of character data, after the text from start up to upto had
// gone out.  The document fails when some of it had, as a retry would write
// that part again (on a stream streamWrite has failed it already); a memory
// document takes that part back instead, so the call changes nothing.
inline cxwStatus textFailed(cxwWriter w, cxwStatus st, constUtf8 start, constUtf8 upto, Call c) {
    if (toMemory(w))
        takeBackText(w, start, upto);
    else if (upto > start)
        w->sequence = SEQUENCE_FAILED;
    return failWrite(w, st, c, "text");
}

// Opens a document's channel on a stream or a sender (exactly one of them;
// senderData: the first argument of its callbacks).
void openChannel(cxwWriter w, FILE *file, cxwSender *sender, void *senderData);

// Room to compose n bytes of markup in: in place in the stream's buffer when
// it has the room, otherwise the writer's markup buffer, grown through the
// hooks as needed (null when it cannot grow).
inline utf8 markupRoom(cxwWriter w, size_t n) {
#if defined(__GLIBC__)
    if (!w->sender && streamRoom(w->file, n)) return reinterpret_cast<utf8>(w->file->_IO_write_ptr);
#endif
    if (n >= size_t(w->markup.space) &&
        (n > kMaxLength * 2 || growCollector(w, &w->markup, (long long)n) != CXW_SUCCESS))
        return nullptr;
    return w->markup.buf;
}

// Sends the n bytes of markup composed at p (from markupRoom) in one write.
inline cxwStatus sendMarkup(cxwWriter w, utf8 p, size_t n) {
#if defined(__GLIBC__)
    if (!w->sender && p == reinterpret_cast<utf8>(w->file->_IO_write_ptr)) {
        w->file->_IO_write_ptr += n;
        return CXW_SUCCESS;
    }
#endif
    return sendPiece(w, p, n);
}

// Appends n bytes at d and returns the end.
inline utf8 put(utf8 d, const void *s, size_t n) {
    copyBytes(d, s, n);
    return d + n;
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
