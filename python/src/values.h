// The text of a Python value as the writer takes it: str and bytes as their
// UTF-8, numbers and bool by the number writers of the C++ layer (so both
// write the same bytes), sequences of numbers with one space between values.
#ifndef CXW_PYTHON_VALUES_H
#define CXW_PYTHON_VALUES_H

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include <cstring>
#include <string>

#include "cxw/cxw.hpp"

namespace cxwpy {

// Raises the module's DataError (defined in errors.cpp).
void raiseData(cxwStatus status, const char *message);

// One value's bytes: p and n point into the str or bytes object (which the
// caller keeps alive), into num, or into list.
struct Value {
    const char *p = nullptr;
    Py_ssize_t n = 0;
    char num[cxw::detail::kValueRoom];
    std::string list;
};

// The UTF-8 of a str; a lone surrogate, which has none, is refused as the
// writer refuses malformed UTF-8.
inline const char *utf8Of(PyObject *s, Py_ssize_t *n) {
    const char *p = PyUnicode_AsUTF8AndSize(s, n);
    if (!p && PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
        PyErr_Clear();
        raiseData(CXW_BAD_UTF8, "Bad UTF8: a lone surrogate has no UTF-8 form");
    }
    return p;
}

// Writes one number of a sequence (or a lone number) at out: 1 when o is
// a number, 0 when it is none (nothing raised), -1 with an exception set.
// Integers beyond 64 bits are written by Python's own decimal conversion
// into big (and *end is null).
inline int numberText(PyObject *o, char *out, char **end, std::string *big) {
    if (o == Py_True || o == Py_False) {
        *end = cxw::detail::writeValue(out, o == Py_True);
        return 1;
    }
    if (PyFloat_Check(o)) {
        *end = cxw::detail::writeValue(out, PyFloat_AS_DOUBLE(o));
        return 1;
    }
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (!overflow) {
            *end = cxw::detail::writeValue(out, v);
            return 1;
        }
        PyObject *digits = PyNumber_ToBase(o, 10);
        Py_ssize_t n = 0;
        const char *p = digits ? PyUnicode_AsUTF8AndSize(digits, &n) : nullptr;
        if (p) big->assign(p, size_t(n));
        Py_XDECREF(digits);
        *end = nullptr;
        return p ? 1 : -1;
    }
    // NumPy's scalars that are neither int nor float, by their type's name:
    // a float32 as the C++ layer writes a float (the shortest text that
    // reads back as that float: 0.1, not 0.10000000149011612), a bool_ as
    // a bool.
    const char *type = Py_TYPE(o)->tp_name;
    if (std::strcmp(type, "numpy.float32") == 0) {
        const double d = PyFloat_AsDouble(o);
        if (d == -1.0 && PyErr_Occurred()) return -1;
        *end = cxw::detail::writeValue(out, static_cast<float>(d));
        return 1;
    }
    if (std::strcmp(type, "numpy.bool_") == 0) {
        const int truth = PyObject_IsTrue(o);
        if (truth < 0) return -1;
        *end = cxw::detail::writeValue(out, truth == 1);
        return 1;
    }
    // Any other integer (NumPy's among them): its exact value, by __index__
    // (which a NumPy array has too: a sequence is no integer).
    if (PyIndex_Check(o) && !PySequence_Check(o)) {
        PyObject *i = PyNumber_Index(o);
        if (!i) return -1;
        const int r = numberText(i, out, end, big);
        Py_DECREF(i);
        return r;
    }
    return 0;
}

inline bool isNumberSequence(PyObject *o) {
    return PyList_Check(o) || PyTuple_Check(o) ||
           (PySequence_Check(o) && !PyUnicode_Check(o) && !PyBytes_Check(o) &&
            !PyByteArray_Check(o) && !PyMemoryView_Check(o));
}

// Fills v from o; false with a Python exception set.
inline bool toValue(PyObject *o, Value &v) {
    if (PyUnicode_Check(o)) {
        v.p = utf8Of(o, &v.n);
        return v.p != nullptr;
    }
    if (PyBytes_Check(o)) {
        v.p = PyBytes_AS_STRING(o);
        v.n = PyBytes_GET_SIZE(o);
        return true;
    }
    char *end = nullptr;
    const int number = numberText(o, v.num, &end, &v.list);
    if (number < 0) return false;
    if (number) {
        if (end) {
            v.p = v.num;
            v.n = end - v.num;
        } else {
            v.p = v.list.data();
            v.n = Py_ssize_t(v.list.size());
        }
        return true;
    }
    if (isNumberSequence(o)) {
        PyObject *seq = PySequence_Fast(o, "cxw: a sequence of numbers");
        if (!seq) return false;
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(seq);
        PyObject **items = PySequence_Fast_ITEMS(seq);
        v.list.clear();
        v.list.reserve(size_t(count) * 4);
        std::string big;
        for (Py_ssize_t i = 0; i < count; ++i) {
            char buf[cxw::detail::kValueRoom];
            char *e = nullptr;
            const int number = numberText(items[i], buf, &e, &big);
            if (number <= 0) {
                if (number == 0)
                    PyErr_Format(
                        PyExc_TypeError,
                        "cxw: a sequence value holds numbers (int, float, bool), not %.100s",
                        Py_TYPE(items[i])->tp_name);
                Py_DECREF(seq);
                return false;
            }
            if (i) v.list.push_back(' ');
            if (e)
                v.list.append(buf, size_t(e - buf));
            else
                v.list.append(big);
        }
        Py_DECREF(seq);
        v.p = v.list.data();
        v.n = Py_ssize_t(v.list.size());
        return true;
    }
    PyErr_Format(PyExc_TypeError,
                 "cxw: a value is str, bytes, int, float, bool or a sequence of numbers, not "
                 "%.100s",
                 Py_TYPE(o)->tp_name);
    return false;
}

} // namespace cxwpy

#endif
