/*
 * Carries a document's text from the C library to one of three destinations and settles the result
 * at the end. A path is handed over as a C stream, while the other two register a table of
 * callbacks that cast userData back to the Writer and append to its state: pending for a file
 * object, block with used and room for bytes. The start functions go through started, which marks
 * the Writer open or raises and drops the sink. After that, finishSink turns success into a closed
 * file or a bytes object, and dropSink discards the output instead.
 */
#define PY_SSIZE_T_CLEAN
#include "sinks.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace cxwpy {

namespace {

constexpr size_t kGather = 64 * 1024;

Writer *writerOf(void *userData) {
    return static_cast<Writer *>(userData);
}

// The sender calls of a sink whose append takes bytes and their count.
template <cxwStatus (*append)(Writer *, const char *, size_t)>
cxwStatus sendText(void *userData, constUtf8 text) {
    const char *s = reinterpret_cast<const char *>(text);
    return append(writerOf(userData), s, std::strlen(s));
}

template <cxwStatus (*append)(Writer *, const char *, size_t)>
cxwStatus sendBounded(void *userData, constUtf8 start, constUtf8 end) {
    return append(writerOf(userData), reinterpret_cast<const char *>(start), size_t(end - start));
}

// Only the first exception is kept. Either branch leaves Python's error indicator clear, so
// control returns to the C library with nothing but a status code.
void keepException(Writer *pw) {
    if (!pw->excType) {
        PyErr_Fetch(&pw->excType, &pw->excValue, &pw->excTrace);
    } else {
        PyErr_Clear();
    }
}

// ---- file object ----

// Hands n bytes to the file object's write, again for the rest when it
// takes part of them (as an unbuffered file may).
bool writeObject(Writer *pw, const char *p, size_t n) {
    while (n) {
        PyObject *chunk = PyBytes_FromStringAndSize(p, Py_ssize_t(n));
        if (!chunk) return false;
        PyObject *r = PyObject_CallOneArg(pw->write, chunk);
        Py_DECREF(chunk);
        if (!r) return false;
        size_t taken = n;
        // A result that is not an int, such as None, counts as having taken everything.
        if (PyLong_Check(r)) {
            const Py_ssize_t k = PyLong_AsSsize_t(r);
            // A result too large for Py_ssize_t comes back as -1 with Python's own exception set,
            // which is then left to stand.
            if (k < 0 || size_t(k) > n) {
                Py_DECREF(r);
                if (!PyErr_Occurred())
                    PyErr_Format(PyExc_OSError, "cxw: write() returned %zd for %zu bytes", k, n);
                return false;
            }
            // Going on after 0 would repeat the same call forever.
            if (k == 0) {
                Py_DECREF(r);
                PyErr_SetString(PyExc_OSError, "cxw: write() took none of the bytes");
                return false;
            }
            taken = size_t(k);
        }
        Py_DECREF(r);
        p += taken;
        n -= taken;
    }
    return true;
}

bool writeGathered(Writer *pw) {
    if (pw->pending.empty()) return true;
    const bool ok = writeObject(pw, pw->pending.data(), pw->pending.size());
    // Cleared even after a failed write, so the same bytes are not offered again.
    pw->pending.clear();
    return ok;
}

cxwStatus streamAppend(Writer *pw, const char *p, size_t n) {
    // With 65,000 bytes pending, 536 more still fit exactly; 537 more send the 65,000 out first
    // and are then gathered themselves.
    if (pw->pending.size() + n <= kGather) {
        pw->pending.append(p, n);
        return CXW_SUCCESS;
    }
    // Full: the gathered bytes go out, then a long piece on its own.
    bool ok = writeGathered(pw);
    if (ok) {
        if (n >= kGather)
            ok = writeObject(pw, p, n);
        else
            pw->pending.append(p, n);
    }
    if (ok) return CXW_SUCCESS;
    keepException(pw);
    return CXW_IO_ERROR;
}

cxwStatus streamFlush(void *userData) {
    Writer *pw = writerOf(userData);
    bool ok = writeGathered(pw);
    // The gathered bytes must reach write before the object's own flush runs.
    if (ok && pw->flushMethod) {
        PyObject *r = PyObject_CallNoArgs(pw->flushMethod);
        ok = r != nullptr;
        Py_XDECREF(r);
    }
    if (ok) return CXW_SUCCESS;
    keepException(pw);
    return CXW_IO_ERROR;
}

cxwSender streamSender = {sendText<streamAppend>, sendBounded<streamAppend>, streamFlush};

// ---- bytes ----

// The block is laid out as a bytes object: its header, the document, and
// room for the NUL after it.
constexpr size_t kHeader = offsetof(PyBytesObject, ob_sval);

// The limit keeps header, room and the final NUL within Py_ssize_t, and comparing n with limit -
// used avoids an overflowing sum. Room doubles so that many small appends cause few reallocations:
// at room 65,536 and used 65,000, 1,000 more bytes give 131,072, but 200,000 more give exactly
// 265,000.
cxwStatus bytesGrow(Writer *pw, size_t n) {
    const size_t limit = size_t(PY_SSIZE_T_MAX) - kHeader - 1;
    if (n > limit - pw->used) return CXW_ALLOC_FAILED;
    size_t room = pw->room < limit / 2 ? pw->room * 2 : limit;
    if (room < pw->used + n) room = pw->used + n;
    if (room < kGather) room = kGather;
    // On failure the block stays as it was, and so does the document.
    void *grown = PyObject_Realloc(pw->block, kHeader + room + 1);
    if (!grown) return CXW_ALLOC_FAILED;
    pw->block = static_cast<char *>(grown);
    pw->room = room;
    return CXW_SUCCESS;
}

inline cxwStatus bytesAppend(Writer *pw, const char *p, size_t n) {
    // used never exceeds room, so the subtraction cannot wrap.
    if (n > pw->room - pw->used) {
        const cxwStatus st = bytesGrow(pw, n);
        if (st != CXW_SUCCESS) return st;
    }
    std::memcpy(pw->block + kHeader + pw->used, p, n);
    pw->used += n;
    return CXW_SUCCESS;
}

cxwStatus bytesFlush(void *) {
    return CXW_SUCCESS;
}

cxwSender bytesSender = {sendText<bytesAppend>, sendBounded<bytesAppend>, bytesFlush};

// Makes the block the bytes object of the document: no copy.
PyObject *bytesOfBlock(Writer *pw) {
    if (!pw->block) return PyBytes_FromStringAndSize(nullptr, 0);
    // Giving back the room not used rarely moves the block.
    void *fitted = PyObject_Realloc(pw->block, kHeader + pw->used + 1);
    // If shrinking fails, the old block is still valid and serves as it is.
    if (fitted) pw->block = static_cast<char *>(fitted);
    PyBytesObject *b = reinterpret_cast<PyBytesObject *>(pw->block);
    // Ownership passes to the bytes object, so a later dropSink must not free this memory.
    pw->block = nullptr;
    PyObject_INIT_VAR(reinterpret_cast<PyVarObject *>(b), &PyBytes_Type, Py_ssize_t(pw->used));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // -1 means the hash is not computed yet; the raw block holds no meaningful value here.
    b->ob_shash = -1;
#pragma GCC diagnostic pop
    b->ob_sval[pw->used] = 0;
    pw->used = pw->room = 0;
    return reinterpret_cast<PyObject *>(b);
}

bool started(Writer *pw, cxwStatus st) {
    if (st != CXW_SUCCESS) {
        raiseStatus(pw, st);
        dropSink(pw);
        return false;
    }
    pw->open = true;
    return true;
}

} // namespace

bool startPath(Writer *pw, PyObject *path) {
    PyObject *encoded = nullptr;
    if (!PyUnicode_FSConverter(path, &encoded)) return false;
    errno = 0;
    // Not inherited by child processes, as Python's own files.
    pw->file = std::fopen(PyBytes_AS_STRING(encoded), "wbe");
    Py_DECREF(encoded);
    if (!pw->file) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return false;
    }
    // The buffer has to be set before the first read or write on the stream.
    std::setvbuf(pw->file, nullptr, _IOFBF, kGather);
    // An own reference, because finishSink still needs the name if closing fails.
    Py_INCREF(path);
    pw->filename = path;
    pw->sink = Sink::Path;
    return started(pw, cxwStartDocFile(pw->w, pw->file));
}

bool startStream(Writer *pw, PyObject *stream) {
    pw->write = PyObject_GetAttrString(stream, "write");
    if (!pw->write) return false;
    pw->flushMethod = PyObject_GetAttrString(stream, "flush");
    // flush is optional: streamFlush skips a null flushMethod.
    if (!pw->flushMethod) PyErr_Clear();
    pw->sink = Sink::Stream;
    return started(pw, cxwStartDocSender(pw->w, &streamSender));
}

bool startBytes(Writer *pw) {
    pw->sink = Sink::Bytes;
    return started(pw, cxwStartDocSender(pw->w, &bytesSender));
}

bool finishSink(Writer *pw) {
    pw->open = false;
    switch (pw->sink) {
    case Sink::Path: {
        std::FILE *f = pw->file;
        // The stream is gone even when fclose fails, so the pointer is cleared first and dropSink
        // cannot close it twice.
        pw->file = nullptr;
        errno = 0;
        // Closing writes out what stdio still buffers, so an error such as a full disk may first
        // show here.
        if (std::fclose(f) != 0) {
            if (!errno) errno = EIO;
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pw->filename);
            return false;
        }
        return true;
    }
    case Sink::Stream:
        return true;
    case Sink::Bytes:
        pw->result = bytesOfBlock(pw);
        return pw->result != nullptr;
    }
    return true;
}

// Can be called again or on a sink that never got going, since null pointers and empty buffers are
// accepted. The result of fclose is ignored because the output is being given up.
void dropSink(Writer *pw) {
    pw->open = false;
    if (pw->file) {
        std::fclose(pw->file);
        pw->file = nullptr;
    }
    pw->pending.clear();
    pw->pending.shrink_to_fit();
    PyObject_Free(pw->block);
    pw->block = nullptr;
    pw->used = pw->room = 0;
}

} // namespace cxwpy
