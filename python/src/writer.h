// The records behind the Python objects: the writer with its sink, the
// declared names (handles), and the error raising every call shares.
#ifndef CXW_PYTHON_WRITER_H
#define CXW_PYTHON_WRITER_H

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <cstdio>
#include <string>

#include "cxw/cxw.h"

namespace cxwpy {

// The C writer, shared by the Writer object and the handles declared on it
// (all under the GIL).  The Writer disposes of w when it goes; the record
// stays while handles hold it, so a handle of a writer that is gone is
// refused instead of touching freed memory.
struct Core {
    Py_ssize_t refs = 1;
    cxwWriter w = nullptr;
};

inline Core *retain(Core *c) {
    ++c->refs;
    return c;
}
inline void release(Core *c) {
    if (--c->refs == 0) delete c;
}

// A declared element type or attribute name, the Python object itself
// (made by the writer only): the C handle, its writer and the name as
// given ("{uri}local").
struct NameObject {
    PyObject_HEAD Core *core;
    void *handle;
    PyObject *tag;
};
struct ElementName : NameObject {
    cxwElement get() const { return static_cast<cxwElement>(handle); }
};
struct AttributeName : NameObject {
    cxwAttribute get() const { return static_cast<cxwAttribute>(handle); }
};

enum class Sink { Bytes, Path, Stream };

struct Writer {
    Core *core = nullptr;
    cxwWriter w = nullptr;
    Sink sink = Sink::Bytes;

    // Path: the stream the writer opened, the name for OSError.
    std::FILE *file = nullptr;
    PyObject *filename = nullptr;
    // Stream: the file object's write and flush (flush may be null), and
    // the bytes gathered for the next write.
    PyObject *write = nullptr;
    PyObject *flushMethod = nullptr;
    std::string pending;
    // Bytes: the document, grown in place in a block laid out as a bytes
    // object, which becomes the result without a copy.
    char *block = nullptr;
    size_t used = 0, room = 0;
    PyObject *result = nullptr;

    // The exception a file object's write or flush raised, restored by the
    // call that made the write.
    PyObject *excType = nullptr, *excValue = nullptr, *excTrace = nullptr;

    // Tag and attribute names already declared: str -> handle object.
    PyObject *elements = nullptr;
    PyObject *attributes = nullptr;

    bool open = false;   // a document is in progress
    bool failed = false; // its output failed: only abandon() is taken
    bool busy = false;   // inside a C call (and so maybe inside the sink)
    unsigned long thread = 0;
    Py_ssize_t depth = 0; // elements open

    ~Writer();
};

// The Python type objects, set when the module is made.
extern PyTypeObject *writerType;
extern PyTypeObject *elementNameType;
extern PyTypeObject *attributeNameType;

// Raising.  Each returns nullptr (or false) for `return raise...(...)`.
std::nullptr_t raiseError(PyObject *type, cxwStatus status, const std::string &message);
// The exception of a status the C interface returned for w.
std::nullptr_t raiseStatus(Writer *pw, cxwStatus status, const char *what = nullptr);
std::nullptr_t raiseSequence(const char *message);

} // namespace cxwpy

#endif
