// The module cxw._cxw: the Writer (a pybind11 type), its declared names
// and its element scopes (CPython types of their own, which only a writer
// makes).  The calls of hot loops (text, start, end, leaf, element and the
// scope's __enter__/__exit__) are vectorcall methods of the CPython API:
// one crossing each, no argument casting by pybind11; the rest are ordinary
// pybind11 methods.
#define PY_SSIZE_T_CLEAN
#include <pybind11/pybind11.h>

#include <pythread.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "sinks.h"
#include "values.h"
#include "writer.h"

namespace py = pybind11;

namespace cxwpy {

// Null until the module's init function, at the end, fills them. Handles are recognized by
// comparing their type with these pointers, so the types have to exist before a writer can look up
// a name.
PyTypeObject *writerType = nullptr;
PyTypeObject *elementNameType = nullptr;
PyTypeObject *attributeNameType = nullptr;
// Set last in the module's init function. element() allocates its scopes from it.
static PyTypeObject *scopeType = nullptr;

// The exception classes of cxw/_errors.py.
static PyObject *errorDataType = nullptr;
// Like its two neighbours, a reference taken over at import and not given back, so the raw pointer
// stays valid for the life of the process.
static PyObject *errorSequenceType = nullptr;
static PyObject *errorFailedType = nullptr;

// ---- Errors ----

std::nullptr_t raiseError(PyObject *type, cxwStatus status, const std::string &message) {
    // The class is called with (message, status). "s#" reads its length as a Py_ssize_t because
    // PY_SSIZE_T_CLEAN is defined, and decodes the message as UTF-8. Should this call itself fail,
    // its own exception stays set, so the caller has an error pending on either path.
    PyObject *e =
        PyObject_CallFunction(type, "s#i", message.data(), Py_ssize_t(message.size()), int(status));
    if (e) {
        // PyErr_SetObject takes a reference of its own, so the one made above is dropped after it.
        PyErr_SetObject(type, e);
        Py_DECREF(e);
    }
    // The nullptr_t result lets a function returning a pointer of whatever type raise and return
    // in one statement. Functions returning bool use the comma form instead: raise, then false.
    return nullptr;
}

void raiseData(cxwStatus status, const char *message) {
    raiseError(errorDataType, status, message);
}

// For calls out of order that the binding finds itself, before the C library is asked.
std::nullptr_t raiseSequence(const char *message) {
    return raiseError(errorSequenceType, CXW_SEQUENCE_ERROR, message);
}

static std::nullptr_t raiseFailed() {
    return raiseError(errorFailedType, CXW_IO_ERROR,
                      "the document's output failed earlier: abandon() it (or leave its "
                      "with block)");
}

std::nullptr_t raiseStatus(Writer *pw, cxwStatus status, const char *what) {
    // Read first, because the calls below may change errno. Busy set it to 0 before the C call, so
    // a value other than 0 normally comes from the sink's own failure.
    const int err = errno;
    // An exception kept from the sink outranks the status: the user sees what the file object
    // raised, not a general output error.
    if (pw->excType) {
        // The file object's own exception, unchanged.
        PyErr_Restore(pw->excType, pw->excValue, pw->excTrace);
        // PyErr_Restore has taken over the three references. Left in place, the pointers would be
        // released a second time by abandon() or the destructor.
        pw->excType = pw->excValue = pw->excTrace = nullptr;
        pw->failed = true;
        return nullptr;
    }
    // The writer's message, then its detail: the call and the value at
    // fault (or, without one, what the binding knows of the value).
    std::string message = cxwLastErrorMessage(pw->w);
    // Message and detail are joined as "message: detail". The caller's what is used when the
    // library has no detail, so the two do not appear together.
    const char *detail = cxwLastErrorDetail(pw->w);
    if (detail && *detail) {
        message += ": ";
        message += detail;
    } else if (what) {
        message += ": ";
        message += what;
    }
    // A failed write to a path becomes an OSError that carries the file name. With errno 0 there
    // would be no cause to report, so EIO stands in for it. When the document is not open, the
    // error goes on to the general cases below.
    if (status == CXW_IO_ERROR && pw->sink == Sink::Path && pw->open) {
        pw->failed = true;
        errno = err ? err : EIO;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pw->filename);
        return nullptr;
    }
    if (status == CXW_ALLOC_FAILED) {
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        return nullptr;
    }
    // Both statuses mean a call in the wrong order, so they share one exception class. The status
    // passed along still tells them apart.
    if (status == CXW_SEQUENCE_ERROR || status == CXW_NO_START_TAG)
        return raiseError(errorSequenceType, status, message);
    // Marks the document failed, so that enterDocument refuses later calls until abandon() clears
    // the flag.
    if (status == CXW_IO_ERROR) {
        pw->failed = true;
        return raiseError(errorFailedType, status, message);
    }
    // What is left is blamed on the data. The failed flag stays as it was, so the document can go
    // on after such a refusal.
    return raiseError(errorDataType, status, message);
}

[[noreturn]] static void thrown() {
    // Carries the pending Python error through C++ frames to pybind11, which raises it again in
    // Python. An error must already be set. The vectorcall methods are not wrapped by pybind11, so
    // they return nullptr instead of coming here.
    throw py::error_already_set();
}

// ---- Guards ----

// Every call: not from inside the writer's own sink (nor from another
// thread while the sink runs Python code), and not from a thread other
// than the one that has elements open.
static inline bool enterCall(Writer *pw) {
    // Tested before the thread, since a busy writer may be in the middle of a C call that has let
    // go of the GIL.
    if (pw->busy)
        return raiseSequence("the writer is busy: called from inside its own sink, or from "
                             "another thread while the sink writes"),
               false;
    const unsigned long t = PyThread_get_thread_ident();
    if (t != pw->thread) {
        // The writer belongs to a thread only while elements are open. If thread A starts and ends
        // an element, depth is back to 0 and a call from thread B makes B the owner; at depth 1
        // the same call from B is refused.
        if (pw->depth > 0)
            return raiseSequence("another thread has elements of this writer open"), false;
        pw->thread = t;
    }
    return true;
}

// Calls of the document: refused once its output failed.
static inline bool enterDocument(Writer *pw) {
    // The busy and thread checks come first, so failed is read only once the caller may use the
    // writer.
    if (!enterCall(pw)) return false;
    // abandon() and the declaring calls use enterCall instead, which leaves them usable after a
    // failure.
    if (pw->failed) return raiseFailed(), false;
    return true;
}

// Marks the writer busy around a C call, which may run the sink.
struct Busy {
    // Not to be nested: the inner object's destructor would clear the flag while the outer call
    // still runs. Arguments are converted before one is made, because conversion may run Python
    // code.
    explicit Busy(Writer *p) : pw(p) {
        pw->busy = true;
        // Lets raiseStatus tell an errno set during the call from one left by earlier work.
        errno = 0;
    }
    // Runs on each way out of the block, early returns included, so a refused call does not leave
    // the writer locked.
    ~Busy() { pw->busy = false; }
    Writer *pw;
};

template <typename T> static inline T *valueOf(PyObject *o) {
    // Reads the pointer straight from pybind11's instance layout, without a cast through its type
    // registry. Nothing is checked here: o must already be an instance that holds a T in the
    // simple layout.
    return static_cast<T *>(reinterpret_cast<py::detail::instance *>(o)->simple_value_holder[0]);
}

static inline Writer *writerOf(PyObject *self) {
    // The pointer is null when the object was made without running __init__, for example by
    // Writer.__new__(Writer).
    Writer *pw = valueOf<Writer>(self);
    if (!pw || !pw->w) {
        PyErr_SetString(PyExc_TypeError, "cxw.Writer.__init__ was not called");
        return nullptr;
    }
    return pw;
}

// A handle of this writer: one of another writer, or of one that is gone,
// is refused (the C handles would reach another writer or freed memory).
template <typename N> static inline N *checkedName(Writer *pw, N *n, const char *kind) {
    // The core is compared, not the writer's address. Each handle keeps its core alive, so a new
    // writer placed at the address of a dead one still has a different core, and an old handle
    // cannot pass for one of its own.
    if (n->core == pw->core) return n;
    // The writer's destructor sets this to null, while the core itself lives on for the handles
    // that remain.
    if (!n->core->w)
        return raiseError(errorSequenceType, CXW_SEQUENCE_ERROR,
                          std::string("the writer that declared this ") + kind + " is gone");
    return raiseError(errorDataType, CXW_BAD_NAME,
                      std::string("this ") + kind + " was declared on another writer");
}

// The repr of o for a message, of its first 100 characters when it is a
// long str (a name of a gigabyte is not copied for its message).
static std::string reprOf(PyObject *o) {
    // A str of 101 characters is shown as the repr of its first 100 followed by "...". Should the
    // substring fail, head stays null and the whole object is used.
    PyObject *head = nullptr;
    if (PyUnicode_Check(o) && PyUnicode_GET_LENGTH(o) > 100) head = PyUnicode_Substring(o, 0, 100);
    PyObject *r = PyObject_Repr(head ? head : o);
    Py_XDECREF(head);
    std::string s = "?";
    if (r) {
        Py_ssize_t n = 0;
        const char *p = PyUnicode_AsUTF8AndSize(r, &n);
        // The message takes at most 200 bytes of the repr, since escapes can make it much longer
        // than the text it shows.
        if (p) s.assign(p, size_t(n > 200 ? 200 : n));
        Py_DECREF(r);
    }
    // A repr that raised leaves "?" as the text, and its error is dropped so that the caller can
    // raise its own. As this clears whatever is pending, the text has to be made before the
    // caller's error is set.
    PyErr_Clear();
    if (head) s += "...";
    return s;
}

// ---- Names ----

// Splits "{uri}local" (or "local") and declares it: the element type or
// attribute handle object, kept in the writer's table for the next use.
template <typename N, typename H, H (*Declare)(cxwWriter, cxwNamespace, constUtf8, cxwStatus *)>
static PyObject *declareName(Writer *pw, PyObject *table, PyObject *name, const char *kind) {
    if (!PyUnicode_Check(name)) {
        PyErr_Format(PyExc_TypeError,
                     "cxw: %s name is str (\"{uri}local\" or \"local\"), not %.100s", kind,
                     Py_TYPE(name)->tp_name);
        return nullptr;
    }
    Py_ssize_t n = 0;
    const char *s = utf8Of(name, &n);
    if (!s) return nullptr;
    // What the message names, made only when a call fails.
    auto what = [&] { return std::string(kind) + " " + reprOf(name); };
    // The local name is the end of the str's own UTF-8, which is
    // NUL-terminated: passed as it is, never copied (it may be long).
    std::string uri;
    // Without a leading '{' the whole str is the local name and uri stays empty.
    const char *local = s;
    if (n && s[0] == '{') {
        // The first '}' ends the namespace name: "{urn:a}b" gives uri "urn:a" and local "b". The
        // search is bounded by n, so a NUL in the str does not end it early.
        const char *close = static_cast<const char *>(std::memchr(s, '}', size_t(n)));
        if (!close)
            return raiseError(errorDataType, CXW_BAD_NAME,
                              cxwGetErrorMessage(pw->w, CXW_BAD_NAME) + (": no '}' in " + what()));
        uri.assign(s + 1, close);
        local = close + 1;
    }
    // The C functions take NUL-terminated strings and would see only the part before a NUL, so
    // "a\0b" would quietly be declared as "a". Both parts of the name are tested before anything
    // is declared.
    if (uri.find('\0') != std::string::npos)
        return raiseError(errorDataType, CXW_BAD_NAMESPACE_NAME,
                          cxwGetErrorMessage(pw->w, CXW_BAD_NAMESPACE_NAME) + (": " + what()));
    if (std::memchr(local, 0, size_t(s + n - local)))
        return raiseError(errorDataType, CXW_BAD_NAME,
                          cxwGetErrorMessage(pw->w, CXW_BAD_NAME) + (": " + what()));
    cxwStatus st = CXW_SUCCESS;
    cxwNamespace ns = nullptr;
    // "{}b" arrives here with an empty uri and is declared in no namespace, as "b" is. The table
    // is keyed by the str as written, so the two spellings get handle objects of their own.
    if (!uri.empty()) {
        ns = cxwDeclareNamespace(pw->w, reinterpret_cast<constUtf8>(uri.c_str()), nullptr, &st);
        if (!ns) return raiseStatus(pw, st, what().c_str());
    }
    H h = Declare(pw->w, ns, reinterpret_cast<constUtf8>(local), &st);
    if (!h) return raiseStatus(pw, st, what().c_str());
    PyTypeObject *type = std::is_same_v<N, ElementName> ? elementNameType : attributeNameType;
    // PyObject_New runs no constructor. core, handle and tag hold garbage until they are set
    // below, so nothing between here and there may return or release the object, or nameDealloc
    // would read them.
    N *obj = PyObject_New(N, type);
    if (!obj) return nullptr;
    // The handle's own reference to the core, given back in nameDealloc. It is what lets
    // checkedName look at a handle whose writer is gone.
    obj->core = retain(pw->core);
    obj->handle = h;
    Py_INCREF(name);
    obj->tag = name;
    PyObject *o = reinterpret_cast<PyObject *>(obj);
    // The table adds a reference of its own, so the one from PyObject_New is dropped. On success
    // the table alone keeps the object alive; on failure the drop has already freed it, and o must
    // not be returned.
    const int added = PyDict_SetItem(table, name, o);
    Py_DECREF(o);
    return added < 0 ? nullptr : o; // borrowed: the table holds it
}

// The handle object of a name: a handle of this writer as it is, a str
// looked up in the writer's table (and declared when it is not there).  The
// look-up is by an exact str, whose hash and comparison run no Python code
// that could change what the call holds.  Borrowed: the table holds it.
template <typename N, typename H, H (*Declare)(cxwWriter, cxwNamespace, constUtf8, cxwStatus *)>
static PyObject *nameObject(Writer *pw, PyObject *table, PyTypeObject *type, PyObject *o,
                            const char *kind, const char *handleKind) {
    // An exact type test is enough, because the handle types do not allow subclasses. A handle
    // skips the table, but must belong to this writer.
    if (Py_TYPE(o) == type)
        return checkedName(pw, reinterpret_cast<N *>(o), handleKind) ? o : nullptr;
    if (!PyUnicode_CheckExact(o)) {
        if (!PyUnicode_Check(o)) {
            PyErr_Format(PyExc_TypeError,
                         "cxw: an %s name is str (\"{uri}local\" or \"local\") or a handle, "
                         "not %.100s",
                         kind, Py_TYPE(o)->tp_name);
            return nullptr;
        }
        // A str subclass may define its own hash and comparison, so an exact copy is looked up
        // instead. The recursion is one level deep, as the copy passes the test above.
        PyObject *exact = PyUnicode_FromObject(o);
        if (!exact) return nullptr;
        PyObject *h = nameObject<N, H, Declare>(pw, table, type, exact, kind, handleKind);
        // The copy can go, because h is held by the table, which also keeps the key it was stored
        // under.
        Py_DECREF(exact);
        return h;
    }
    // Null has two meanings here: with an error pending the look-up failed, without one the name
    // is new and gets declared.
    PyObject *h = PyDict_GetItemWithError(table, o);
    if (h || PyErr_Occurred()) return h;
    return declareName<N, H, Declare>(pw, table, o, kind);
}

static inline PyObject *elementObject(Writer *pw, PyObject *o) {
    return nameObject<ElementName, cxwElement, cxwDeclareElement>(pw, pw->elements, elementNameType,
                                                                  o, "element", "element type");
}

static inline PyObject *attributeObject(Writer *pw, PyObject *o) {
    return nameObject<AttributeName, cxwAttribute, cxwDeclareAttribute>(
        pw, pw->attributes, attributeNameType, o, "attribute", "attribute name");
}

static inline ElementName *elementOf(Writer *pw, PyObject *o) {
    // A null from the look-up passes through the cast unchanged, with its exception set, and the
    // callers test for it.
    PyObject *h = elementObject(pw, o);
    return reinterpret_cast<ElementName *>(h);
}

static inline AttributeName *attributeOf(Writer *pw, PyObject *o) {
    PyObject *h = attributeObject(pw, o);
    return reinterpret_cast<AttributeName *>(h);
}

// ---- The element calls ----

// The attributes of one start tag, converted before anything is written:
// a value of the wrong type changes nothing.
struct Attributes {
    // Start tags of up to six attributes need no heap block for this list. The seventh, index 6,
    // goes to moreNames[0] and moreValues[0].
    static constexpr int kInline = 6;
    AttributeName *names[kInline];
    Value values[kInline];
    std::vector<AttributeName *> moreNames;
    // A Value points into itself (the text of a number): each kept in a
    // block of its own, which the vector's growth does not move.
    std::vector<std::unique_ptr<Value>> moreValues;
    // Counts both stores together. The arrays are full before the vectors are used, so an index
    // alone tells where an attribute lies.
    Py_ssize_t count = 0;

    bool add(Writer *pw, PyObject *name, PyObject *value) {
        // Names are borrowed pointers, kept alive by the writer's table or by the caller's
        // arguments, so this object must not outlive the call that fills it.
        AttributeName *a = attributeOf(pw, name);
        if (!a) return false;
        Value *v;
        if (count < kInline) {
            names[count] = a;
            v = &values[count];
        } else {
            moreNames.push_back(a);
            moreValues.push_back(std::make_unique<Value>());
            v = moreValues.back().get();
        }
        // Counted before the value is known to be good. After a false return the last entry may be
        // unset, so the callers give up the whole list.
        ++count;
        // None is caught here so that the message can name the attribute.
        if (value == Py_None) {
            PyErr_Format(PyExc_TypeError, "cxw: attribute %s has no value (None)",
                         reprOf(name).c_str());
            return false;
        }
        return toValue(value, *v);
    }
    AttributeName *name(Py_ssize_t i) { return i < kInline ? names[i] : moreNames[i - kInline]; }
    Value &value(Py_ssize_t i) { return i < kInline ? values[i] : *moreValues[i - kInline]; }
};

static inline cxwStatus addText(Writer *pw, const Value &v) {
    const constUtf8 p = reinterpret_cast<constUtf8>(v.p);
    // The text is passed as first byte and end: 5 bytes at p give p and p + 5.
    return cxwAddBoundedText(pw->w, p, p + v.n);
}

// Starts e with the attributes (then the text, when given): the C calls one
// after another, stopping at the first refusal, which is raised.
static bool startTag(Writer *pw, ElementName *e, Attributes &attrs, const Value *text) {
    // Held over the whole sequence, so nothing can slip in between the start tag and its
    // attributes.
    Busy busy(pw);
    cxwStatus st = cxwStartElement(e->get());
    if (st != CXW_SUCCESS) return raiseStatus(pw, st, nullptr), false;
    // Counted as soon as the element is open. If an attribute or the text is refused afterwards,
    // the element stays open and depth still agrees with the C writer.
    ++pw->depth;
    for (Py_ssize_t i = 0; i < attrs.count; ++i) {
        const Value &v = attrs.value(i);
        const constUtf8 p = reinterpret_cast<constUtf8>(v.p);
        st = cxwAddBoundedAttribute(attrs.name(i)->get(), p, p + v.n);
        if (st != CXW_SUCCESS) {
            // The handle's own tag names the attribute in the message, as it was spelled when
            // declared.
            PyObject *tag = attrs.name(i)->tag;
            return raiseStatus(pw, st, ("attribute " + reprOf(tag)).c_str()), false;
        }
    }
    if (text && (st = addText(pw, *text)) != CXW_SUCCESS) return raiseStatus(pw, st), false;
    return true;
}

static inline bool endTag(Writer *pw) {
    Busy busy(pw);
    const cxwStatus st = cxwEndElement(pw->w);
    if (st != CXW_SUCCESS) return raiseStatus(pw, st), false;
    // Lowered only after the C writer has ended the element. A refused end leaves depth unchanged,
    // still matching the open elements.
    --pw->depth;
    return true;
}

// The whole element in one C call, which writes nothing of it when it
// refuses anything; values beyond the call's int counts go through the
// calls one by one.
static bool writeLeaf(Writer *pw, ElementName *e, Attributes &attrs, const Value *text) {
    constexpr Py_ssize_t kMax = INT_MAX;
    // Lengths are Py_ssize_t here but int in the C call: a value of 2147483647 bytes still fits,
    // one byte more does not. The loop stops at the first value that is too long.
    bool counted = !text || text->n <= kMax;
    for (Py_ssize_t i = 0; counted && i < attrs.count; ++i)
        counted = attrs.value(i).n <= kMax;
    // Comes before this function makes its own Busy, because startTag and endTag each make one.
    if (!counted) return startTag(pw, e, attrs, text) && endTag(pw);
    cxwAttribute handles[Attributes::kInline];
    constUtf8 values[Attributes::kInline];
    int counts[Attributes::kInline];
    std::vector<cxwAttribute> moreHandles;
    std::vector<constUtf8> moreValues;
    std::vector<int> moreCounts;
    cxwAttribute *h = handles;
    constUtf8 *v = values;
    int *c = counts;
    // The C call wants each list in one piece, so with seven attributes the vectors hold all
    // seven, not just the one beyond the inline arrays.
    if (attrs.count > Attributes::kInline) {
        moreHandles.resize(size_t(attrs.count));
        moreValues.resize(size_t(attrs.count));
        moreCounts.resize(size_t(attrs.count));
        h = moreHandles.data();
        v = moreValues.data();
        c = moreCounts.data();
    }
    for (Py_ssize_t i = 0; i < attrs.count; ++i) {
        const Value &value = attrs.value(i);
        h[i] = attrs.name(i)->get();
        v[i] = reinterpret_cast<constUtf8>(value.p);
        // The narrowing loses nothing, since each length was compared with INT_MAX above.
        c[i] = int(value.n);
    }
    Busy busy(pw);
    // depth is not touched: the element is opened and closed inside the one call.
    const cxwStatus st = cxwWriteElement(e->get(), int(attrs.count), h, v, c,
                                         text ? reinterpret_cast<constUtf8>(text->p) : nullptr,
                                         text ? int(text->n) : 0);
    if (st != CXW_SUCCESS) return raiseStatus(pw, st), false;
    return true;
}

// Text from this size on is written to a file without the GIL.
constexpr Py_ssize_t kLongText = 1 << 20;

// text(value)
static PyObject *wText(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    Writer *pw = writerOf(self);
    if (!pw) return nullptr;
    if (nargs != 1) {
        PyErr_SetString(PyExc_TypeError, "text() takes one value");
        return nullptr;
    }
    if (!enterDocument(pw)) return nullptr;
    cxwStatus st;
    PyObject *o = args[0];
    // The common case goes straight to the str's UTF-8, without a Value. A str subclass takes the
    // general path below.
    if (PyUnicode_CheckExact(o)) {
        Py_ssize_t n = 0;
        const char *p = utf8Of(o, &n);
        if (!p) return nullptr;
        Busy busy(pw);
        const constUtf8 first = reinterpret_cast<constUtf8>(p), last = first + n;
        // The limit is 1048576 bytes of UTF-8, not characters. Other sinks keep the GIL, since
        // writing to them may run Python code.
        if (n >= kLongText && pw->sink == Sink::Path) {
            // A long text to a file runs no Python code: other threads run
            // meanwhile (this writer refuses them, as busy).  The str stays
            // alive and unchanged: the call holds it.
            PyThreadState *thread = PyEval_SaveThread();
            // No Python API may be used until the thread state is restored. busy was set while the
            // GIL was still held, so a thread that takes the GIL meanwhile finds the writer closed
            // to it.
            st = cxwAddBoundedText(pw->w, first, last);
            PyEval_RestoreThread(thread);
        } else {
            st = cxwAddBoundedText(pw->w, first, last);
        }
    } else {
        Value v;
        // Converted before Busy is made: a value of the wrong type writes nothing, and Python code
        // run by the conversion does not find the writer marked busy.
        if (!toValue(o, v)) return nullptr;
        Busy busy(pw);
        st = addText(pw, v);
    }
    // Reached with Busy gone and the GIL held again, as raising needs the Python API.
    if (st != CXW_SUCCESS) return raiseStatus(pw, st);
    Py_RETURN_NONE;
}

// Parses (element, name, value, ..., [text]) of start() and leaf().
static bool elementArgs(Writer *pw, PyObject *const *args, Py_ssize_t nargs, const char *call,
                        ElementName **e, Attributes &attrs, Value &text, bool *hasText) {
    if (nargs < 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes an element, then attribute names and values",
                     call);
        return false;
    }
    *e = elementOf(pw, args[0]);
    if (!*e) return false;
    Py_ssize_t i = 1;
    // Takes pairs while two arguments are left. (e, name, value) ends with i = 3 = nargs, so there
    // is no text; (e, name, value, text) ends with i = 3 < 4, and the last one is the text. It
    // follows that start("a", "x") writes "x" as text, not as an attribute name.
    for (; i + 1 < nargs; i += 2)
        if (!attrs.add(pw, args[i], args[i + 1])) return false;
    *hasText = i < nargs;
    return !*hasText || toValue(args[i], text);
}

// The element calls: their arguments read as elementArgs reads them, then
// written by write (the start tag, or the whole element).
template <bool (*write)(Writer *, ElementName *, Attributes &, const Value *)>
static PyObject *elementCall(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                             const char *call) {
    Writer *pw = writerOf(self);
    // The guard runs before the arguments are read, because reading them may declare names on the
    // writer.
    if (!pw || !enterDocument(pw)) return nullptr;
    ElementName *e;
    Attributes attrs;
    Value text;
    bool hasText = false;
    // All arguments are converted before write is called. Names new to the writer do stay declared
    // when a later argument is refused.
    if (!elementArgs(pw, args, nargs, call, &e, attrs, text, &hasText)) return nullptr;
    if (!write(pw, e, attrs, hasText ? &text : nullptr)) return nullptr;
    Py_RETURN_NONE;
}

// start(element, name, value, ..., [text])
static PyObject *wStart(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return elementCall<startTag>(self, args, nargs, "start");
}

// leaf(element, name, value, ..., [text]): the whole element.
static PyObject *wLeaf(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    return elementCall<writeLeaf>(self, args, nargs, "leaf");
}

// end([tail]): ends the innermost element, then writes tail.
static PyObject *wEnd(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    // The argument count is checked before the writer's state, so a wrong call is a TypeError even
    // on a failed document.
    Writer *pw = writerOf(self);
    if (!pw) return nullptr;
    if (nargs > 1) {
        PyErr_SetString(PyExc_TypeError, "end() takes at most one value (the tail)");
        return nullptr;
    }
    if (!enterDocument(pw)) return nullptr;
    Value tail;
    // Converted before the end tag is written, so a tail of the wrong type leaves the element open
    // and the output unchanged.
    if (nargs && !toValue(args[0], tail)) return nullptr;
    if (!endTag(pw)) return nullptr;
    if (nargs) {
        Busy busy(pw);
        // By now the element has ended. If the text is refused here, depth is already one lower
        // and only the tail is missing.
        const cxwStatus st = addText(pw, tail);
        if (st != CXW_SUCCESS) return raiseStatus(pw, st);
    }
    Py_RETURN_NONE;
}

// ---- Element scopes: with w.element(...) ----

struct ScopeObject {
    PyObject_HEAD PyObject *writer; // the Writer object, kept alive
    Py_ssize_t depth;               // the writer's depth inside the element
    // Set by the first __exit__, whatever its outcome, so a second one does not end another
    // element.
    bool done;
};

static void scopeDealloc(PyObject *o) {
    ScopeObject *s = reinterpret_cast<ScopeObject *>(o);
    PyTypeObject *t = Py_TYPE(o);
    // writer is still null when element() failed to write its start tag, hence the X form.
    Py_XDECREF(s->writer);
    t->tp_free(o);
    // An instance of a heap type holds a reference to its type. It is given back last, because
    // tp_free is read from the type just before.
    Py_DECREF(t);
}

static PyObject *scopeEnter(PyObject *self, PyObject *) {
    // The start tag was written by element() itself, so entering the block has nothing left to do
    // but hand out the scope.
    Py_INCREF(self);
    return self;
}

// Ends the element on a normal exit only: an exception leaves it open, so
// the document is never complete-looking after a failure.
static PyObject *scopeExit(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    ScopeObject *s = reinterpret_cast<ScopeObject *>(self);
    // The first argument is the exception's type, None on a normal exit. Returning False lets the
    // exception go on to the caller.
    if (s->done || (nargs > 0 && args[0] != Py_None)) {
        s->done = true;
        Py_RETURN_FALSE;
    }
    // Set before the checks below, so an exit that fails is not tried again.
    s->done = true;
    Writer *pw = writerOf(s->writer);
    if (!pw || !enterDocument(pw)) return nullptr;
    // If element() left the writer at depth 2, the block must end at depth 2. At 3 a start()
    // inside it lacks its end(), at 1 an end() too many has closed this element; ending the
    // innermost one would then hit the wrong element.
    if (pw->depth != s->depth)
        return raiseSequence(pw->depth > s->depth
                                 ? "an element started inside this with block is still open"
                                 : "the element of this with block was ended inside it");
    if (!endTag(pw)) return nullptr;
    Py_RETURN_FALSE;
}

static PyMethodDef scopeMethods[] = {
    {"__enter__", scopeEnter, METH_NOARGS, nullptr},
    {"__exit__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(scopeExit)),
     METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr}};

static PyType_Slot scopeSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(scopeDealloc)},
    {Py_tp_methods, scopeMethods},
    {Py_tp_doc,
     const_cast<char *>("The open element of Writer.element(): ends it when its with block "
                        "is left normally; an exception leaves it open.")},
    {0, nullptr}};

// Made by Writer.element() only.
static PyType_Spec scopeLayout = {"cxw.ElementScope", sizeof(ScopeObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                  scopeSlots};

// element(tag, attrib=None, /, **attributes)
static PyObject *wElement(PyObject *self, PyObject *const *args, Py_ssize_t nargs,
                          PyObject *kwnames) {
    Writer *pw = writerOf(self);
    if (!pw) return nullptr;
    // nargs counts positional arguments only. Keyword values come after them in args and are
    // handled further down.
    if (nargs < 1 || nargs > 2) {
        PyErr_SetString(PyExc_TypeError, "element() takes a tag, an optional attribute dict "
                                         "and attributes as keywords");
        return nullptr;
    }
    if (!enterDocument(pw)) return nullptr;
    ElementName *e = elementOf(pw, args[0]);
    if (!e) return nullptr;
    Attributes attrs;
    // Declared outside the branch so that the snapshot lives until the function returns. The names
    // and values in attrs are borrowed, and the list keeps the originals alive until the start tag
    // is written.
    py::object items;
    if (nargs == 2 && args[1] != Py_None) {
        // Subclasses of dict pass too; other mappings are refused.
        if (!PyDict_Check(args[1])) {
            PyErr_Format(PyExc_TypeError, "element(): attrib is a dict, not %.100s",
                         Py_TYPE(args[1])->tp_name);
            return nullptr;
        }
        // A snapshot of the items: converting a value may run Python code,
        // which could change the dict under borrowed pointers.
        items = py::reinterpret_steal<py::object>(PyDict_Items(args[1]));
        if (!items) return nullptr;
        const Py_ssize_t n = PyList_GET_SIZE(items.ptr());
        for (Py_ssize_t i = 0; i < n; ++i) {
            // Each item is a (key, value) tuple, borrowed from the list.
            PyObject *item = PyList_GET_ITEM(items.ptr(), i);
            if (!attrs.add(pw, PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1)))
                return nullptr;
        }
    }
    if (kwnames) {
        // With element("a", d, x=1, y=2), nargs is 2, kwnames is ("x", "y") and the values are
        // args[2] and args[3]. The keywords are added after the dict's entries.
        const Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < nk; ++i)
            if (!attrs.add(pw, PyTuple_GET_ITEM(kwnames, i), args[nargs + i])) return nullptr;
    }
    // Allocated before the start tag is written: running out of memory afterwards would leave an
    // element open with no scope to end it.
    ScopeObject *s = PyObject_New(ScopeObject, scopeType);
    if (!s) return nullptr;
    // PyObject_New leaves the fields unset, and scopeDealloc reads this one if the start tag is
    // refused.
    s->writer = nullptr;
    s->done = false;
    if (!startTag(pw, e, attrs, nullptr)) {
        Py_DECREF(s);
        return nullptr;
    }
    Py_INCREF(self);
    s->writer = self;
    // Read after startTag has raised it, so the scope of a root element stores 1.
    s->depth = pw->depth;
    return reinterpret_cast<PyObject *>(s);
}

// Fastcall functions have other parameters than PyCFunction. The detour through void (*)() avoids
// compiler warnings about the cast; the METH_ flags beside each entry tell Python the real
// signature, so the two have to agree.
#define CXW_FAST(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// Attached to the Writer class one by one in the module's init function, which stops at the null
// name. The descriptors point into this table, so it must last as long as the module.
static PyMethodDef writerFast[] = {
    {"text", CXW_FAST(wText), METH_FASTCALL,
     "text(value): character data; value is str, bytes, int, float, bool or a sequence of "
     "numbers."},
    {"start", CXW_FAST(wStart), METH_FASTCALL,
     "start(element, name, value, ..., [text]): starts element (a tag or a handle of "
     "declare_element) with the attributes, then writes text when given."},
    {"leaf", CXW_FAST(wLeaf), METH_FASTCALL,
     "leaf(element, name, value, ..., [text]): a whole element, start tag, attributes, "
     "text and end tag, in one call; a refusal writes nothing of it."},
    {"end", CXW_FAST(wEnd), METH_FASTCALL,
     "end([tail]): ends the innermost open element, then writes tail when given."},
    {"element", CXW_FAST(wElement), METH_FASTCALL | METH_KEYWORDS,
     "element(tag, attrib=None, /, **attributes): starts an element; use it in a with "
     "statement, which ends it on a normal exit only."},
    {nullptr, nullptr, 0, nullptr}};

// ---- The handle types ----

static void nameDealloc(PyObject *o) {
    // Serves both handle types, reading the fields they share through NameObject.
    NameObject *n = reinterpret_cast<NameObject *>(o);
    PyTypeObject *t = Py_TYPE(o);
    Py_XDECREF(n->tag);
    // This may be the last reference to the core when the writer went first.
    if (n->core) release(n->core);
    t->tp_free(o);
    Py_DECREF(t);
}

static PyObject *nameTag(PyObject *o, void *) {
    // Behind both ElementName.tag and AttributeName.name. The getter returns a new reference, as
    // Python expects.
    PyObject *tag = reinterpret_cast<NameObject *>(o)->tag;
    Py_INCREF(tag);
    return tag;
}

static PyObject *nameRepr(PyObject *o) {
    // Gives, for instance, cxw.ElementName('{urn:a}b').
    return PyUnicode_FromFormat("cxw.%s(%R)",
                                Py_TYPE(o) == elementNameType ? "ElementName" : "AttributeName",
                                reinterpret_cast<NameObject *>(o)->tag);
}

static PyGetSetDef elementNameGetters[] = {
    {"tag", nameTag, nullptr, "The tag as declared (\"{uri}local\" or \"local\").", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
static PyGetSetDef attributeNameGetters[] = {
    {"name", nameTag, nullptr, "The name as declared (\"{uri}local\" or \"local\").", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

static PyType_Slot elementNameSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(nameDealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(nameRepr)},
    {Py_tp_getset, elementNameGetters},
    {Py_tp_doc, const_cast<char *>("An element type declared with Writer.declare_element.")},
    {0, nullptr}};
static PyType_Slot attributeNameSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(nameDealloc)},
    {Py_tp_repr, reinterpret_cast<void *>(nameRepr)},
    {Py_tp_getset, attributeNameGetters},
    {Py_tp_doc, const_cast<char *>("An attribute name declared with Writer.declare_attribute.")},
    {0, nullptr}};
// Made by a writer only; final.
static PyType_Spec elementNameLayout = {"cxw.ElementName", sizeof(ElementName), 0,
                                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                        elementNameSlots};
static PyType_Spec attributeNameLayout = {"cxw.AttributeName", sizeof(AttributeName), 0,
                                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                          attributeNameSlots};

// A type made from its layout; a failure raises.
static PyTypeObject *makeType(PyType_Spec *layout) {
    // The new reference goes to the caller, which keeps it in a global.
    PyObject *t = PyType_FromSpec(layout);
    if (!t) thrown();
    return reinterpret_cast<PyTypeObject *>(t);
}

// ---- The writer's life ----

Writer::~Writer() {
    if (w) {
        if (open) {
            // As Python's files say when one is dropped unclosed.
            PyObject *t, *v, *tb;
            // The destructor may run while an exception is on its way. It is put aside, since
            // warning with an error pending would mix the two, and put back afterwards.
            PyErr_Fetch(&t, &v, &tb);
            // A negative result means that a warning filter turned the warning into an exception.
            // A destructor cannot raise it, so it is reported as unraisable.
            if (PyErr_WarnEx(PyExc_ResourceWarning,
                             "cxw.Writer dropped with its document open: the document is "
                             "abandoned, not ended",
                             1) < 0)
                PyErr_WriteUnraisable(nullptr);
            PyErr_Restore(t, v, tb);
            cxwAbandonDocument(w);
        }
        // The sink is let go while the C writer still exists; the writer is disposed of after it.
        dropSink(this);
        cxwDispose(w);
    }
    if (core) {
        // Tells the handles that outlive this writer that it is gone; checkedName refuses them
        // from here on. Only then is the writer's own hold on the core given up.
        core->w = nullptr;
        release(core);
    }
    // A writer whose construction failed part way comes here too, with some of these still null.
    Py_XDECREF(filename);
    Py_XDECREF(write);
    Py_XDECREF(flushMethod);
    Py_XDECREF(result);
    Py_XDECREF(excType);
    Py_XDECREF(excValue);
    Py_XDECREF(excTrace);
    Py_XDECREF(elements);
    Py_XDECREF(attributes);
}

static Writer *makeWriter(py::object sink, py::object indent) {
    // Owned by the unique_ptr until the end, so a throw from one of the steps below runs the
    // destructor on what has been set up so far.
    std::unique_ptr<Writer> pw(new Writer);
    pw->core = new Core;
    pw->w = pw->core->w = cxwNew(nullptr, nullptr, pw.get());
    if (!pw->w) throw std::bad_alloc();
    pw->thread = PyThread_get_thread_ident();
    pw->elements = PyDict_New();
    pw->attributes = PyDict_New();
    if (!pw->elements || !pw->attributes) thrown();
    if (!indent.is_none()) {
        if (!PyUnicode_Check(indent.ptr())) throw py::type_error("cxw: indent is a str");
        Py_ssize_t n = 0;
        const char *u = utf8Of(indent.ptr(), &n);
        if (!u) thrown();
        // A NUL inside makes strlen shorter than n. The C call would take only the part before it,
        // so the whole indent is refused.
        if (std::strlen(u) != size_t(n)) {
            raiseError(errorDataType, CXW_BAD_INDENT, cxwGetErrorMessage(pw->w, CXW_BAD_INDENT));
            thrown();
        }
        const cxwStatus st = cxwSetIndent(pw->w, reinterpret_cast<constUtf8>(u));
        if (st != CXW_SUCCESS) raiseStatus(pw.get(), st, "indent"), thrown();
    }
    // The order of the tests decides. A text file has write too, so it must be turned away before
    // the test for write; a path is known by being str or bytes or by having __fspath__.
    PyObject *s = sink.ptr();
    bool ok;
    if (s == Py_None)
        ok = startBytes(pw.get());
    else if (PyUnicode_Check(s) || PyBytes_Check(s) || PyObject_HasAttrString(s, "__fspath__"))
        ok = startPath(pw.get(), s);
    else if (py::isinstance(sink, py::module_::import("io").attr("TextIOBase")))
        throw py::type_error("cxw.Writer: sink is a text file; the writer writes bytes (give "
                             "its .buffer, or open the file in binary mode)");
    else if (PyObject_HasAttrString(s, "write"))
        ok = startStream(pw.get(), s);
    else
        throw py::type_error("cxw.Writer: sink is a path, a binary file object (with write) or "
                             "None (bytes in memory)");
    if (!ok) thrown();
    // Ownership passes to pybind11, which destroys the writer together with its Python object.
    return pw.release();
}

static void closeWriter(Writer *pw) {
    // Closing twice is harmless: this comes before the guards, so a finished document raises
    // nothing here.
    if (!pw->open) return;
    if (!enterDocument(pw)) thrown();
    cxwStatus st;
    {
        // The block ends busy before an error is raised or the sink is finished.
        Busy busy(pw);
        st = cxwEndDocument(pw->w);
    }
    if (st != CXW_SUCCESS) raiseStatus(pw, st), thrown();
    // Reached only when the C writer has accepted the end of the document, so a document refused
    // for open elements does not have its sink finished.
    if (!finishSink(pw)) thrown();
}

static void abandonWriter(Writer *pw) {
    // enterCall rather than enterDocument, because a failed document is just what has to be given
    // up here.
    if (!enterCall(pw)) thrown();
    if (!pw->open) return;
    cxwAbandonDocument(pw->w);
    dropSink(pw);
    // With failed, depth and the kept exception cleared, nothing of the given-up document stands
    // in the way of enterCall or lingers in the properties.
    pw->failed = false;
    pw->depth = 0;
    // Py_CLEAR sets the field to null before it drops the reference, so code run by the
    // exception's destruction does not find a dangling pointer.
    Py_CLEAR(pw->excType);
    Py_CLEAR(pw->excValue);
    Py_CLEAR(pw->excTrace);
}

static Writer *live(py::handle self) {
    // The pybind11 methods report errors by C++ exception, so the null of writerOf is turned into
    // a throw here.
    Writer *pw = writerOf(self.ptr());
    if (!pw) thrown();
    return pw;
}

// A str argument as NUL-terminated UTF-8; a NUL inside is refused with
// nulStatus, as the C++ layer refuses it.
struct CArg {
    CArg(Writer *pw, py::handle o, cxwStatus nulStatus, const char *what) {
        // None leaves s null, which stands for "not given". Methods that need the argument test s
        // themselves.
        if (o.is_none()) return;
        Py_ssize_t n = 0;
        const char *p;
        if (PyUnicode_Check(o.ptr())) {
            p = utf8Of(o.ptr(), &n);
            if (!p) thrown();
        } else {
            std::string m =
                std::string("cxw: ") + what + " is str, not " + Py_TYPE(o.ptr())->tp_name;
            throw py::type_error(m);
        }
        // "a\0b" has n = 3 but strlen 1, so it is refused instead of being cut to "a".
        if (std::strlen(p) != size_t(n)) {
            raiseError(errorDataType, nulStatus,
                       std::string(cxwGetErrorMessage(pw->w, nulStatus)) + ": NUL in " + what);
            thrown();
        }
        s = reinterpret_cast<constUtf8>(p);
    }
    // Points into the UTF-8 kept by the str itself, so it is valid while the argument is alive,
    // which covers the call.
    constUtf8 s = nullptr;
};

static void check(Writer *pw, cxwStatus st, const char *what = nullptr) {
    if (st != CXW_SUCCESS) raiseStatus(pw, st, what), thrown();
}

} // namespace cxwpy

using namespace cxwpy;

PYBIND11_MODULE(_cxw, m) {
    m.doc() = "cxw: a canonical XML writer (the compiled part of the cxw package).";
    py::module_ errors = py::module_::import("cxw._errors");
    // release() gives up the wrapper's ownership without dropping the reference, which the global
    // then keeps.
    errorDataType = py::object(errors.attr("DataError")).release().ptr();
    errorSequenceType = py::object(errors.attr("SequenceError")).release().ptr();
    errorFailedType = py::object(errors.attr("FailedDocumentError")).release().ptr();

    elementNameType = makeType(&elementNameLayout);
    attributeNameType = makeType(&attributeNameLayout);
    // add_object takes a reference of its own, so the global pointer keeps the one makeType
    // returned.
    m.add_object("ElementName", reinterpret_cast<PyObject *>(elementNameType));
    m.add_object("AttributeName", reinterpret_cast<PyObject *>(attributeNameType));

    py::class_<Writer> writer(m, "Writer", "A canonical XML document written to a sink.");
    writer.def(py::init(&makeWriter), py::arg("sink") = py::none(), py::kw_only(),
               py::arg("indent") = py::none());
    writer.def("__enter__", [](py::object self) {
        live(self);
        return self;
    });
    writer.def("__exit__", [](py::handle self, py::handle type, py::handle, py::handle) {
        Writer *pw = live(self);
        // An exception left the with block.
        if (!type.is_none()) {
            // The exception goes on; the document is given up, never ended.
            if (pw->busy) return false;
            abandonWriter(pw);
            return false;
        }
        try {
            closeWriter(pw);
        } catch (py::error_already_set &) {
            // A close that fails, say because an element is still open, must not leave the sink
            // held, so the document is given up. The error the user sees is still that of the
            // close.
            if (!pw->busy) {
                PyObject *t, *v, *tb;
                PyErr_Fetch(&t, &v, &tb);
                abandonWriter(pw);
                PyErr_Restore(t, v, tb);
            }
            throw;
        }
        return false;
    });
    writer.def(
        "close", [](py::handle self) { closeWriter(live(self)); },
        "Ends the document: every element must be closed.  Does nothing when it has "
        "ended.");
    writer.def(
        "abandon", [](py::handle self) { abandonWriter(live(self)); },
        "Gives up the document, failed or not: nothing more is written; a file the "
        "writer opened is closed as it stands.");
    writer.def(
        "getvalue",
        [](py::handle self) -> py::object {
            Writer *pw = live(self);
            // No guard is used: the result is just read, so it can be fetched from another thread
            // than the one that wrote.
            if (pw->sink != Sink::Bytes)
                raiseSequence("getvalue(): this writer writes to a file"), thrown();
            if (!pw->result)
                raiseSequence("getvalue(): the document has not ended (close() it first)"),
                    thrown();
            return py::reinterpret_borrow<py::object>(pw->result);
        },
        "The bytes of the document written to memory, once close() has ended it.");
    writer.def(
        "flush",
        [](py::handle self) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            cxwStatus st;
            {
                // Ends with the inner block, so the writer is free again when check raises.
                Busy busy(pw);
                st = cxwFlush(pw->w);
            }
            check(pw, st);
        },
        "Writes a pending start tag and flushes the sink: a reader has every call so far.");
    writer.def(
        "declare_element",
        [](py::handle self, py::handle tag) {
            Writer *pw = live(self);
            // Declaring writes nothing to the document, so it is allowed after the output has
            // failed.
            if (!enterCall(pw)) thrown();
            PyObject *h = elementObject(pw, tag.ptr());
            if (!h) thrown();
            // The table owns the handle; borrowing adds the reference that Python receives.
            return py::reinterpret_borrow<py::object>(h);
        },
        py::arg("tag"), "The handle of element type tag (\"{uri}local\" or \"local\").");
    writer.def(
        "declare_attribute",
        [](py::handle self, py::handle name) {
            Writer *pw = live(self);
            if (!enterCall(pw)) thrown();
            PyObject *h = attributeObject(pw, name.ptr());
            if (!h) thrown();
            return py::reinterpret_borrow<py::object>(h);
        },
        py::arg("name"), "The handle of attribute name (\"{uri}local\" or \"local\").");
    writer.def(
        "namespace",
        [](py::handle self, py::handle uri, py::handle prefix) {
            Writer *pw = live(self);
            if (!enterCall(pw)) thrown();
            CArg u(pw, uri, CXW_BAD_NAMESPACE_NAME, "namespace name");
            CArg p(pw, prefix, CXW_BAD_NAME, "prefix");
            // None passes CArg as a null pointer, but a namespace name is required, so it is
            // refused here. A prefix of None goes on as null.
            if (!u.s) throw py::type_error("cxw: namespace name is str");
            cxwStatus st = CXW_SUCCESS;
            if (!cxwDeclareNamespace(pw->w, u.s, p.s, &st))
                check(pw, st, reprOf(uri.ptr()).c_str());
        },
        py::arg("uri"), py::arg("prefix"),
        "Chooses the prefix namespace uri is written with (\"\": the default namespace).");
    writer.def(
        "add_namespace",
        [](py::handle self, py::handle uri, py::handle prefix) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            CArg u(pw, uri, CXW_BAD_NAMESPACE_NAME, "namespace name");
            CArg p(pw, prefix, CXW_BAD_NAME, "prefix");
            if (!u.s) throw py::type_error("cxw: namespace name is str");
            cxwStatus st = CXW_SUCCESS;
            // The null prefix asks for no particular one. The prefix given by the caller goes to
            // cxwAddNamespace below, for this element.
            cxwNamespace ns = cxwDeclareNamespace(pw->w, u.s, nullptr, &st);
            if (!ns) check(pw, st, reprOf(uri.ptr()).c_str());
            Busy busy(pw);
            st = cxwAddNamespace(ns, p.s);
            if (st != CXW_SUCCESS) raiseStatus(pw, st), thrown();
        },
        py::arg("uri"), py::arg("prefix") = py::none(),
        "Declares namespace uri on the element just started (its start tag still pending), "
        "with prefix (None: its own prefix; \"\": as the default namespace), whether or not a "
        "name there uses it: for prefixes that content refers to (QNames in values and "
        "text).");
    writer.def(
        "set_element_only",
        [](py::handle self, py::handle tag, bool on) {
            Writer *pw = live(self);
            if (!enterCall(pw)) thrown();
            // A str not seen before is declared by this, so the mark can be set before the first
            // use of the tag.
            ElementName *e = elementOf(pw, tag.ptr());
            if (!e) thrown();
            check(pw, cxwSetElementOnly(e->get(), on ? 1 : 0));
        },
        py::arg("tag"), py::arg("element_only") = true,
        "Marks element type tag as holding elements only: indented, text other than white "
        "space refused.");
    writer.def(
        "xml_declaration",
        [](py::handle self, py::object standalone) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            cxwStatus st;
            {
                Busy busy(pw);
                st = cxwXmlDeclaration(pw->w, !standalone.is_none() &&
                                                  PyObject_IsTrue(standalone.ptr()) == 1);
            }
            check(pw, st);
        },
        py::arg("standalone") = py::none());
    writer.def(
        "doctype",
        [](py::handle self, py::handle name, py::handle publicId, py::handle systemId) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            // All three are converted before Busy is made. The two identifiers may be None, which
            // is passed on as null; the name may not.
            CArg n(pw, name, CXW_BAD_NAME, "document type name");
            CArg p(pw, publicId, CXW_BAD_EXTERNAL_ID, "public identifier");
            CArg s(pw, systemId, CXW_BAD_EXTERNAL_ID, "system identifier");
            if (!n.s) throw py::type_error("cxw: the document type name is str");
            cxwStatus st;
            {
                Busy busy(pw);
                st = cxwDocumentType(pw->w, n.s, p.s, s.s);
            }
            check(pw, st);
        },
        py::arg("name"), py::arg("public_id") = py::none(), py::arg("system_id") = py::none());
    writer.def(
        "comment",
        [](py::handle self, py::handle text) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            CArg t(pw, text, CXW_BAD_UTF8, "comment");
            if (!t.s) throw py::type_error("cxw: a comment is str");
            cxwStatus st;
            {
                Busy busy(pw);
                st = cxwComment(pw->w, t.s);
            }
            check(pw, st);
        },
        py::arg("text"));
    writer.def(
        "pi",
        [](py::handle self, py::handle target, py::handle data) {
            Writer *pw = live(self);
            if (!enterDocument(pw)) thrown();
            CArg g(pw, target, CXW_BAD_NAME, "PI target");
            CArg d(pw, data, CXW_BAD_UTF8, "PI data");
            if (!g.s) throw py::type_error("cxw: a PI target is str");
            cxwStatus st;
            {
                Busy busy(pw);
                // Data of None is sent as an empty string, the same as the default, so the C call
                // does not get a null pointer for it.
                st = cxwPI(pw->w, g.s, d.s ? d.s : reinterpret_cast<constUtf8>(""));
            }
            check(pw, st);
        },
        py::arg("target"), py::arg("data") = "");
    // Neither property calls a guard, so both can be read while the writer is busy or after its
    // document failed.
    writer.def_property_readonly(
        "depth", [](py::handle self) { return live(self)->depth; }, "The number of open elements.");
    writer.def_property_readonly(
        "failed", [](py::handle self) { return live(self)->failed; },
        "True once the document's output failed (until abandon()).");

    // Shown as cxw.Writer, where users find it.
    writer.attr("__module__") = "cxw";
    writerType = reinterpret_cast<PyTypeObject *>(writer.ptr());
    for (PyMethodDef *d = writerFast; d->ml_name; ++d) {
        // The method descriptor checks that self is a Writer before it calls the function.
        // writerOf relies on that, since it reads the instance without a check.
        PyObject *descr = PyDescr_NewMethod(writerType, d);
        if (!descr || PyObject_SetAttrString(writer.ptr(), d->ml_name, descr) < 0) thrown();
        // The class holds the descriptor from here on.
        Py_DECREF(descr);
    }
    scopeType = makeType(&scopeLayout);
    m.add_object("ElementScope", reinterpret_cast<PyObject *>(scopeType));
    m.attr("version") = cxwGetVersion();
}
