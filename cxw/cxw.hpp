// cxw for C++: the writer of cxw.h as a class, with exceptions, scope guards
// for elements, std::string_view for every name, value and text, typed
// values and standard sinks.  Header-only; it adds nothing to the library,
// which stays C-compatible.
//
//   cxw::Writer w;                                  // std::bad_alloc when out of memory
//   cxw::Element doc = w.declareElement("doc");
//   cxw::Attribute n = w.declareAttribute("n");
//   std::string out;
//   w.startDocument(out);
//   {
//       auto e = w.element(doc);                    // <doc ...>, ended at scope exit
//       w.addAttribute(n, 0.1);                     // n="0.1"
//       w.addTextList({1.5, 2.0, -0.0});            // 1.5 2 -0
//   }
//   w.endDocument();                                // out: <doc n="0.1">1.5 2 -0</doc>
//
// Errors.  Every call the C interface refuses throws one cxw::Error (derived
// from std::runtime_error) with the status, and its message followed by the
// writer's detail of the failure as what() (cxwLastErrorDetail: "Bad NAME:
// cxwDeclareElement: element type \"1item\" is not an NCName: it begins
// with \"1\"", the C call named as the detail names it); nothing else is
// thrown but std::bad_alloc (creating a writer, copying a long name, PI,
// comment or literal call's value, and a long list of values).  A name, namespace name, comment,
// PI, document type identifier or indentation unit holding a NUL byte, which
// the C call would take as its end, is refused here with the status the C
// call gives a bad character there (CXW_BAD_NAME, CXW_BAD_NAMESPACE_NAME,
// CXW_BAD_UTF8 as for a NUL in bounded text, ...), its what() naming this
// layer's call ("Bad NAME: declareElement: the type holds a NUL byte").
// After an Error the
// writer is in the state the refused C call left it in (cxw.h: consistent,
// usually unchanged, accepting every call its state allows; after a failed
// write the document may have failed, and then every call of it is
// CXW_IO_ERROR), so a caller may catch the error and go on with the
// document, or give it up with abandonDocument() and start the next one on
// the same writer.  A call is never retried and never
// undone.  A writer can be destroyed at any point.
//
// Values.  Typed values (integers, bool, float, double) are written without
// the locale: integers in plain decimal, bool as "true" and "false", floating
// point as the fewest significant digits that read back (strtod, strtof) to
// the same value, in fixed notation for 1e-6 <= |v| < 1e21 (and zero) and in
// scientific notation otherwise, with a plain exponent ("1e21", "5e-324",
// "1.7976931348623157e308": no '+', no leading zeros); "-0" for negative
// zero; "INF", "-INF" and "NaN" for the special values.  Every such text is
// an xs:double (and, for integers, an xs:integer) as XML Schema writes it.
// Lists of numbers are written with one space between values.
//
// Threads and lifetime: as in cxw.h.  Handles stay valid while their Writer
// (or the Writer it was moved to) lives; an ElementScope must not outlive its
// Writer.
#ifndef CXW_CXW_HPP
#define CXW_CXW_HPP

// Below C++17 one line says so instead of a page of errors.  MSVC gives its
// standard in _MSVC_LANG (its __cplusplus stays 199711L by default).
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "cxw.hpp needs C++17 or later"
#else

#include "cxw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace cxw {

// A call refused by the writer: its status, and what() the status's message
// followed by ": " and the detail of the failure (cxwLastErrorDetail), e.g.
// "Bad NAME: cxwDeclareElement: element type \"1item\" is not an NCName: it
// begins with \"1\"".
class Error : public std::runtime_error {
  public:
    Error(cxwStatus status, const char *message) : std::runtime_error(message), status_(status) {}
    Error(cxwStatus status, const std::string &message)
        : std::runtime_error(message), status_(status) {}
    cxwStatus status() const noexcept { return status_; }

  private:
    cxwStatus status_;
};

// Handles of declared namespaces, element types and attributes: the C handle,
// copied freely, valid as long as the writer that declared it.
// A handle a Writer declared remembers that writer, and the Writer's calls
// refuse a handle of another one; a handle made from a C handle does not
// know its writer, and is taken as it is (in C a handle means its writer).
class Writer;
template <typename H> class Handle {
  public:
    Handle() = default;
    explicit Handle(H handle) noexcept : h_(handle) {}
    H get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }
    friend bool operator==(Handle a, Handle b) noexcept { return a.h_ == b.h_; }
    friend bool operator!=(Handle a, Handle b) noexcept { return a.h_ != b.h_; }

  private:
    friend class Writer;
    Handle(H handle, cxwWriter writer) noexcept : h_(handle), w_(writer) {}
    H h_ = nullptr;
    cxwWriter w_ = nullptr;
};
using Namespace = Handle<cxwNamespace>;
using Element = Handle<cxwElement>;
using Attribute = Handle<cxwAttribute>;

namespace detail {

template <typename T>
constexpr bool isCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                             std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>
#ifdef __cpp_char8_t
                             || std::is_same_v<T, char8_t>
#endif
    ;

// The types written as typed values.  Characters are not numbers here (a
// char is text), and long double has no fixed short form.
template <typename T>
constexpr bool isValue = std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                         std::is_same_v<T, double> ||
                         (std::is_integral_v<T> && !isCharacter<T> && sizeof(T) <= 8);

template <typename T> using EnableValue = std::enable_if_t<isValue<std::decay_t<T>>, int>;

// Room for the longest value text: "-0.0000012345678901234567" and
// "-2.2250738585072014e-308" are 25 and 24 bytes, a 64-bit integer 20; and
// a NUL after it.
constexpr std::size_t kValueRoom = 32;

// Floating point in the form the header describes that is not a whole
// number below 2^53 (2^24 for float): the shortest round-trip digits that
// std::to_chars gives in scientific notation, laid out in place.
template <typename F> [[gnu::noinline]] char *writeNonWhole(char *out, F v) {
    if (v != v) return static_cast<char *>(std::memcpy(out, "NaN", 3)) + 3;
    if (v == std::numeric_limits<F>::infinity())
        return static_cast<char *>(std::memcpy(out, "INF", 3)) + 3;
    if (v == -std::numeric_limits<F>::infinity())
        return static_cast<char *>(std::memcpy(out, "-INF", 4)) + 4;
    // [-]d[.ddd]e(+|-)dd[d]: at most 24 bytes.
    char *const end = std::to_chars(out, out + kValueRoom, v, std::chars_format::scientific).ptr;
    char *const mark = end[-5] == 'e' ? end - 5 : end - 4;       // the 'e'
    char *const first = out + (*out == '-');                     // the first digit
    const int k = mark - first == 1 ? 1 : int(mark - first) - 1; // digits
    int e = (mark[2] - '0') * 10 + (mark[3] - '0');
    if (mark + 5 == end) e = e * 10 + (mark[4] - '0');
    const bool negative = mark[1] == '-';
    if (negative ? e > 6 : e >= 21) {
        // Scientific: the exponent with no '+' and no leading zero.
        char *p = mark + 1;
        if (negative) *p++ = '-';
        if (e >= 100) {
            *p++ = char('0' + e / 100);
            e %= 100;
            *p++ = char('0' + e / 10);
        } else if (e >= 10) {
            *p++ = char('0' + e / 10);
        }
        *p = char('0' + e % 10);
        return p + 1;
    }
    const int point = negative ? 1 - e : e + 1; // digits before the decimal point
    if (point <= 0) {
        // 0.000ddd: the digits after the first move right past the zeros,
        // the first goes before them.
        const int zeros = -point;
        const char d0 = first[0];
        for (int i = k - 1; i >= 1; --i)
            first[2 + zeros + i] = first[1 + i];
        first[2 + zeros] = d0;
        for (int i = 0; i < zeros; ++i)
            first[2 + i] = '0';
        first[0] = '0';
        first[1] = '.';
        return first + 2 + zeros + k;
    }
    if (point >= k) {
        // ddd000: the point dropped, zeros after the digits.
        for (int i = 1; i < k; ++i)
            first[i] = first[i + 1];
        for (int i = k; i < point; ++i)
            first[i] = '0';
        return first + point;
    }
    // dd.ddd: the point moves right.
    for (int i = 1; i < point; ++i)
        first[i] = first[i + 1];
    first[point] = '.';
    return mark;
}

// 20 digits at most, after a sign within kValueRoom.
[[gnu::noinline]] inline char *writeLongDigits(char *out, std::uint64_t v) {
    return std::to_chars(out, out + 20, v).ptr;
}

// The decimal digits of v.  One or two digits (counts, indexes, small
// codes: most integers written) inline; longer ones by std::to_chars.  The
// writers of numbers are inlined into every typed call, also where the
// compiler would keep them out of a long function that makes many calls.
[[gnu::always_inline]] inline char *writeDigits(char *out, std::uint64_t v) {
    if (v < 10) {
        *out = char('0' + v);
        return out + 1;
    }
    if (v < 100) {
        out[0] = char('0' + v / 10);
        out[1] = char('0' + v % 10);
        return out + 2;
    }
    return writeLongDigits(out, v);
}

template <typename I> [[gnu::always_inline]] inline char *writeInteger(char *out, I v) {
    if constexpr (std::is_signed_v<I>) {
        if (v < 0) {
            *out++ = '-';
            // The magnitude in unsigned arithmetic, where the most negative
            // value has one too.
            return writeDigits(out, std::uint64_t(0) - std::uint64_t(v));
        }
    }
    return writeDigits(out, std::uint64_t(v));
}

// Floating point in the form the header describes.  A whole number below
// 2^53 (2^24 for float) is its own shortest text, and the common case of
// measured values: written as an integer, here inline (NaN and the
// infinities fail the range test).
template <typename F> [[gnu::always_inline]] inline char *writeFloating(char *out, F v) {
    // Zero, the commonest measured value (an offset, an origin, a default),
    // with one test and no conversion.
    if (v == 0) {
        if (std::signbit(v)) *out++ = '-';
        *out = '0';
        return out + 1;
    }
    constexpr F exact = F(std::uint64_t(1) << std::numeric_limits<F>::digits);
    // On the magnitude: one test of the range, and no sign to take off the
    // integer (-0 among them, whose sign an integer would lose).
    const F magnitude = std::fabs(v);
    if (magnitude < exact) {
        const std::uint64_t whole = std::uint64_t(std::int64_t(magnitude));
        if (F(std::int64_t(whole)) == magnitude) {
            if (std::signbit(v)) *out++ = '-';
            return writeDigits(out, whole);
        }
    }
    return writeNonWhole(out, v);
}

// Writes the text of v at out (kValueRoom bytes) and returns its end.
template <typename T> [[gnu::always_inline]] inline char *writeValue(char *out, T v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? static_cast<char *>(std::memcpy(out, "true", 4)) + 4
                 : static_cast<char *>(std::memcpy(out, "false", 5)) + 5;
    } else if constexpr (std::is_floating_point_v<T>) {
        return writeFloating(out, v);
    } else {
        return writeInteger(out, v);
    }
}

inline constUtf8 bytes(const char *p) noexcept {
    return reinterpret_cast<constUtf8>(p);
}
// The start of a view as the bounded calls take it: never NULL, which they
// refuse, also for an empty view made without a pointer.
inline const char *start(std::string_view s) noexcept {
    return s.data() ? s.data() : "";
}
inline constUtf8 first(std::string_view s) noexcept {
    return bytes(start(s));
}
inline constUtf8 last(std::string_view s) noexcept {
    return bytes(start(s) + s.size());
}

// Collects the text of a list of values: on the stack while it fits, then
// on the heap.  Every value is written after a space, and the text begins
// after the first one.
class ListText {
  public:
    template <typename Range> explicit ListText(const Range &values) {
        char *at = begin_;
        for (const auto &v : values) {
            static_assert(isValue<std::decay_t<decltype(v)>>,
                          "a list holds integers, bool, float or double");
            if (std::size_t(end_ - at) < kValueRoom + 1) at = grow(at);
            *at = ' ';
            at = writeValue(at + 1, v);
        }
        size_ = std::size_t(at - begin_);
    }
    ListText(const ListText &) = delete;
    ListText &operator=(const ListText &) = delete;
    // The text, NUL-terminated (there is room for the NUL after the last
    // value).
    const char *c_str() noexcept {
        if (!size_) return "";
        begin_[size_] = 0;
        return begin_ + 1;
    }

  private:
    // Doubles the room (moving the text to the heap) and returns where the
    // text now ends.
    char *grow(char *at) {
        const std::size_t used = std::size_t(at - begin_);
        std::string bigger(std::max(2 * std::size_t(end_ - begin_), used + kValueRoom + 1), '\0');
        std::memcpy(&bigger[0], begin_, used);
        heap_.swap(bigger);
        begin_ = &heap_[0];
        end_ = begin_ + heap_.size();
        return begin_ + used;
    }

    char stack_[256];
    std::string heap_;
    char *begin_ = stack_;
    char *end_ = stack_ + sizeof stack_;
    std::size_t size_ = 0;
};

// The values a sized list (a braced list, a vector, an array) may hold to
// be written on the stack without a bound check per value.
constexpr std::size_t kListOnStack = 8;

template <typename Range, typename = void> struct IsSized : std::false_type {};
template <typename Range>
struct IsSized<Range, std::void_t<decltype(std::size(std::declval<const Range &>()))>>
    : std::true_type {};

// Calls use with the NUL-terminated text of a list of values: for a short
// sized list from a buffer on the stack, for any other from a ListText.
template <typename Range, typename Use>
[[gnu::always_inline]] inline void withListText(const Range &values, Use use) {
    if constexpr (IsSized<Range>::value) {
        if (std::size_t(std::size(values)) <= kListOnStack) {
            char buf[kListOnStack * (kValueRoom + 1)];
            char *at = buf;
            for (const auto &v : values) {
                static_assert(isValue<std::decay_t<decltype(v)>>,
                              "a list holds integers, bool, float or double");
                *at = ' ';
                at = writeValue(at + 1, v);
            }
            *at = 0;
            use(buf + (at != buf));
            return;
        }
    }
    ListText text(values);
    use(text.c_str());
}

// A NUL-terminated copy of a name or markup text for the calls that take one:
// on the stack when short.  hasNul() tells a text that holds a NUL byte,
// which such a call would silently cut short.
class CText {
  public:
    explicit CText(std::string_view s) : nul_(std::memchr(start(s), 0, s.size()) != nullptr) {
        if (s.size() < sizeof small_) {
            std::memcpy(small_, start(s), s.size());
            small_[s.size()] = 0;
            p_ = small_;
        } else {
            big_.assign(start(s), s.size());
            p_ = big_.c_str();
        }
    }
    CText(const CText &) = delete;
    CText &operator=(const CText &) = delete;
    constUtf8 get() const noexcept { return reinterpret_cast<constUtf8>(p_); }
    bool hasNul() const noexcept { return nul_; }

  private:
    bool nul_;
    const char *p_;
    char small_[128];
    std::string big_;
};

// A refusal of the C interface: the message and the writer's detail of it
// (none where the writer recorded nothing, a call given an empty handle,
// unless its last failure had the same status).
[[noreturn, gnu::cold, gnu::noinline]] inline void raise(cxwWriter w, cxwStatus st) {
    std::string what = cxwGetErrorMessage(w, st);
    const char *d = w ? cxwLastErrorDetail(w) : "the Writer was moved from and owns no writer";
    if (*d && (!w || cxwLastErrorMessage(w) == cxwGetErrorMessage(w, st))) {
        what += ": ";
        what += d;
    }
    throw Error(st, what);
}

// A refusal of this layer's own: a text holding a NUL byte, which the C
// call would take as its end; call names the call and the text.
[[noreturn, gnu::cold, gnu::noinline]] inline void refuseNul(cxwStatus st, const char *call) {
    std::string what = cxwGetErrorMessage(nullptr, st);
    what += ": ";
    what += call;
    what += " holds a NUL byte";
    throw Error(st, what);
}

// A handle of another Writer's, refused by this layer: call names the call
// and the handle.
[[noreturn, gnu::cold, gnu::noinline]] inline void refuseForeign(cxwStatus st, const char *call) {
    std::string what = cxwGetErrorMessage(nullptr, st);
    what += ": ";
    what += call;
    what += " was declared by another Writer";
    throw Error(st, what);
}

inline void check(cxwWriter w, cxwStatus st) {
    if (st != CXW_SUCCESS) raise(w, st);
}

// What the C writer's user data points to: the caller's allocation hooks with
// their user data, and the sink of the open document.
struct Context {
    cxwAllocFn alloc;
    cxwDeallocFn dealloc;
    void *userData;
    void *sink;
    // A stream that failed may have taken part of the write: the document
    // cannot go on exactly, so every later write of it fails too.
    bool failed;
};

inline void *allocThrough(void *context, int size) {
    const Context *c = static_cast<const Context *>(context);
    return c->alloc(c->userData, size);
}
inline void deallocThrough(void *context, void *block) {
    const Context *c = static_cast<const Context *>(context);
    c->dealloc(c->userData, block);
}

// The sinks' callbacks.  No exception may cross the C interface: a sink that
// throws reports a failed write instead.  A string that cannot grow takes
// nothing of the write (append is all or nothing), which is what the C
// writer takes a refused write to mean.
inline cxwStatus appendString(Context *c, const char *p, std::size_t n) noexcept {
    try {
        static_cast<std::string *>(c->sink)->append(p, n);
        return CXW_SUCCESS;
    } catch (const std::bad_alloc &) {
        return CXW_ALLOC_FAILED;
    } catch (...) {
        return CXW_IO_ERROR;
    }
}

inline cxwStatus writeStream(Context *c, const char *p, std::size_t n) noexcept {
    try {
        std::ostream &os = *static_cast<std::ostream *>(c->sink);
        if (!c->failed && os.write(p, std::streamsize(n))) return CXW_SUCCESS;
    } catch (...) {
    }
    c->failed = true;
    return CXW_IO_ERROR;
}

inline cxwStatus flushStream(Context *c) noexcept {
    try {
        std::ostream &os = *static_cast<std::ostream *>(c->sink);
        if (!c->failed && os.flush()) return CXW_SUCCESS;
    } catch (...) {
    }
    c->failed = true;
    return CXW_IO_ERROR;
}

inline cxwStatus flushNothing(Context *) noexcept {
    return CXW_SUCCESS;
}

template <cxwStatus (*Write)(Context *, const char *, std::size_t) noexcept,
          cxwStatus (*Flush)(Context *) noexcept>
struct Sender {
    static Context *context(void *userData) { return static_cast<Context *>(userData); }
    static cxwStatus send(void *userData, constUtf8 text) {
        const char *s = reinterpret_cast<const char *>(text);
        return Write(context(userData), s, std::strlen(s));
    }
    static cxwStatus sendBounded(void *userData, constUtf8 start, constUtf8 end) {
        return Write(context(userData), reinterpret_cast<const char *>(start),
                     std::size_t(end - start));
    }
    static cxwStatus flush(void *userData) { return Flush(context(userData)); }
    // Read only; non-const because cxwStartDocSender takes a plain pointer.
    static inline cxwSender record = {send, sendBounded, flush};
};

using StringSender = Sender<appendString, flushNothing>;
using StreamSender = Sender<writeStream, flushStream>;

} // namespace detail

// The text a typed value is written as (see Values above), without the
// writer.
template <typename T, detail::EnableValue<T> = 0> std::string toText(T value) {
    char buf[detail::kValueRoom];
    return std::string(buf, detail::writeValue(buf, value));
}

class ElementScope;

// One attribute of Writer::writeElement with its value: a view (a value of
// any bytes but NUL), a NUL-terminated string (null is CXW_MISSING_VALUE),
// or a typed value, written as addAttribute writes it.  It holds a typed
// value's text and points to the caller's bytes otherwise, so it lives for
// the one call it is made for.
class AttributeValue {
  public:
    AttributeValue(Attribute a, std::string_view value) noexcept
        : a_(a.get()), p_(detail::start(value)), size_(value.size()), counted_(true) {}
    AttributeValue(Attribute a, const std::string &value) noexcept
        : AttributeValue(a, std::string_view(value)) {}
    AttributeValue(Attribute a, const char *value) noexcept
        : a_(a.get()), p_(value), size_(0), counted_(false) {}
    template <typename T, detail::EnableValue<T> = 0>
    AttributeValue(Attribute a, T value) noexcept
        : a_(a.get()), p_(text_), size_(std::size_t(detail::writeValue(text_, value) - text_)),
          counted_(true) {}
    // Not copied: a typed value's text would stay behind.
    AttributeValue(const AttributeValue &) = delete;
    AttributeValue &operator=(const AttributeValue &) = delete;

  private:
    friend class Writer;
    cxwAttribute a_;
    const char *p_;
    std::size_t size_;
    bool counted_;
    char text_[detail::kValueRoom];
};

// The bytes of a memory document (Writer::takeDocument), released through
// the writer's hooks when this goes; move-only.  It must not outlive the
// Writer that wrote it (or the Writer that one was moved to).
class Document {
  public:
    Document() = default;
    Document(Document &&other) noexcept
        : w_(other.w_), bytes_(std::exchange(other.bytes_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    Document &operator=(Document &&other) noexcept {
        if (this != &other) {
            cxwReleaseDocument(w_, bytes_);
            w_ = other.w_;
            bytes_ = std::exchange(other.bytes_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document() { cxwReleaseDocument(w_, bytes_); }

    // The bytes, with a NUL after them (not counted); an empty Document has
    // none ("").
    const char *data() const noexcept {
        return bytes_ ? reinterpret_cast<const char *>(bytes_) : "";
    }
    std::size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return {data(), size_}; }

  private:
    friend class Writer;
    Document(cxwWriter w, utf8 bytes, std::size_t size) noexcept
        : w_(w), bytes_(bytes), size_(size) {}

    cxwWriter w_ = nullptr;
    utf8 bytes_ = nullptr;
    std::size_t size_ = 0;
};

// Owns one cxwWriter; move-only.  A moved-from Writer owns nothing: its calls
// throw Error (CXW_SEQUENCE_ERROR, or CXW_BAD_NAME for a declaration), those
// given a handle included, which would otherwise act on the handle's writer.
// A handle another live Writer declared is refused too (CXW_BAD_NAME, or
// CXW_BAD_NAMESPACE_NAME for a namespace), before it reaches its writer.
class Writer {
  public:
    // A writer on the standard heap; std::bad_alloc when it cannot be made.
    Writer() : Writer(nullptr, nullptr, nullptr) {}
    // A writer whose memory comes from alloc and goes back through dealloc,
    // each given userData, as with cxwNew (either may be null).
    Writer(cxwAllocFn alloc, cxwDeallocFn dealloc, void *userData)
        : c_(new detail::Context{alloc, dealloc, userData, nullptr, false}),
          w_(cxwNew(alloc ? detail::allocThrough : nullptr,
                    dealloc ? detail::deallocThrough : nullptr, c_)) {
        if (!w_) {
            delete c_;
            throw std::bad_alloc();
        }
    }
    Writer(Writer &&other) noexcept
        : c_(std::exchange(other.c_, nullptr)), w_(std::exchange(other.w_, nullptr)) {}
    Writer &operator=(Writer &&other) noexcept {
        if (this != &other) {
            release();
            c_ = std::exchange(other.c_, nullptr);
            w_ = std::exchange(other.w_, nullptr);
        }
        return *this;
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    ~Writer() { release(); }

    // The C writer, for the calls of cxw.h.  Its user data belongs to this
    // object: change it, or start a document through a cxwSender of one's
    // own, and the hooks and sinks of this object no longer work.
    cxwWriter get() const noexcept { return w_; }
    // The message of the last failure the C interface recorded ("Success"
    // when there was none).  A refusal of this layer's own (a NUL byte where
    // the C call takes NUL-terminated text) is in its Error only.
    const char *lastErrorMessage() const noexcept { return cxwLastErrorMessage(w_); }

    // ---- Declarations (see cxw.h) ----
    // A namespace with no preferred prefix: a new one gets a generated gN.
    Namespace declareNamespace(std::string_view uri) { return declareNs(uri, nullptr); }
    // A namespace with a preferred prefix; "" makes it the default namespace.
    Namespace declareNamespace(std::string_view uri, std::string_view prefix) {
        if (!w_) detail::raise(w_, CXW_BAD_NAME);
        detail::CText p(prefix);
        if (p.hasNul()) detail::refuseNul(CXW_BAD_NAME, "declareNamespace: the prefix");
        return declareNs(uri, p.get());
    }
    Element declareElement(std::string_view type) { return declareElement(Namespace(), type); }
    Element declareElement(Namespace ns, std::string_view type) {
        return declare<cxwElement, cxwDeclareElement>(ns, type);
    }
    Attribute declareAttribute(std::string_view name) {
        return declareAttribute(Namespace(), name);
    }
    Attribute declareAttribute(Namespace ns, std::string_view name) {
        return declare<cxwAttribute, cxwDeclareAttribute>(ns, name);
    }

    // ---- Documents ----
    // A document on a stdio stream, which stays the caller's.
    void startDocument(std::FILE *file) { detail::check(w_, cxwStartDocFile(w_, file)); }
    // A document appended to out; out must outlive the document.
    void startDocument(std::string &out) { startOn(&out, &detail::StringSender::record); }
    // A document written to out, flushed when it ends; a write that fails
    // (or throws) is CXW_IO_ERROR, and so is every later write of the
    // document, as the stream may have taken part of it.  out must outlive
    // the document.
    void startDocument(std::ostream &out) { startOn(&out, &detail::StreamSender::record); }
    void endDocument() { detail::check(w_, cxwEndDocument(w_)); }
    // Gives up the document in progress (failed or not, elements open or
    // not): nothing more is written, and the writer takes a new document.
    void abandonDocument() { detail::check(w_, cxwAbandonDocument(w_)); }
    // Writes a pending start tag and flushes the sink (the stream, the
    // ostream; a string has nothing to flush), so that a reader on the other
    // end has every call so far; the document goes on.  A failed flush of a
    // stream or ostream fails the document, as the bytes it held are lost.
    void flush() { detail::check(w_, cxwFlush(w_)); }

    // ---- Documents in memory (see cxw.h) ----
    // A document written into a buffer the writer allocates through its
    // hooks; after endDocument(), takeDocument() hands it over.
    void startDocumentInMemory() { detail::check(w_, cxwStartDocMemory(w_)); }
    // The memory document just ended, as a Document that releases it; Error
    // (CXW_SEQUENCE_ERROR) when none is waiting.
    Document takeDocument();

    // ---- Prolog: first thing in a document, each at most once ----
    // <?xml version="1.0" encoding="UTF-8"?>, with standalone="yes" when asked.
    void xmlDeclaration(bool standalone = false) {
        detail::check(w_, cxwXmlDeclaration(w_, standalone ? 1 : 0));
    }
    // <!DOCTYPE name SYSTEM "systemId">, and with PUBLIC "publicId" before the
    // system identifier.  A NUL byte is refused as the C call refuses a bad
    // character: CXW_BAD_NAME in the name, CXW_BAD_EXTERNAL_ID in an id.
    void documentType(std::string_view name, std::string_view systemId) {
        docType(name, nullptr, systemId);
    }
    void documentType(std::string_view name, std::string_view publicId, std::string_view systemId) {
        detail::CText id(publicId);
        if (id.hasNul())
            detail::refuseNul(CXW_BAD_EXTERNAL_ID, "documentType: the public identifier");
        docType(name, &id, systemId);
    }

    // ---- Indentation of element-only content (see cxw.h) ----
    // The unit (spaces and tabs) each level is indented by; "" turns
    // indentation off.  Between documents only.  Any other character, NUL
    // included, is CXW_BAD_INDENT.
    void setIndent(std::string_view unit) {
        detail::CText u(unit);
        if (u.hasNul()) detail::refuseNul(CXW_BAD_INDENT, "setIndent: the unit");
        detail::check(w_, cxwSetIndent(w_, u.get()));
    }
    // Marks element type e as holding elements only (or not): indented, and
    // refusing text that is not white space.
    void setElementOnly(Element e, bool elementOnly = true) {
        owns(e, CXW_BAD_NAME, "setElementOnly: the element");
        detail::check(w_, cxwSetElementOnly(e.get(), elementOnly ? 1 : 0));
    }

    // ---- Elements and attributes ----
    void startElement(Element e) {
        owns(e, CXW_BAD_NAME, "startElement: the element");
        detail::check(w_, cxwStartElement(e.get()));
    }
    // Starts e and returns a guard that ends it when its scope is left
    // normally (see ElementScope).
    [[nodiscard]] ElementScope element(Element e);
    // Starts e, calls body() and ends e when body returns; when body throws,
    // the exception goes on and e stays open, as with the guard.  The same
    // without the guard's two calls of std::uncaught_exceptions() (a few
    // nanoseconds each): the form for loops over many small elements.
    template <typename Body, typename = std::enable_if_t<std::is_invocable_v<Body &>>>
    void element(Element e, Body &&body) {
        startElement(e);
        body();
        endElement();
    }
    void endElement() { detail::check(w_, cxwEndElement(w_)); }
    // A whole element in one call (cxwWriteElement): its start tag with the
    // attributes (in any order; written in canonical order), its text and
    // its end tag, exactly as element(e) with addAttribute for each and
    // addText would write them; a refused element is written not at all
    // (cxw.h), and the Error is that of the first call of that sequence
    // that would fail.  The text: a view, a NUL-terminated string, a typed
    // value, or none; writeElementList takes a list of values.
    //   w.writeElement(paramVector, {{name, "dPosXYZ"}, {type, "double"}}, "0 0 0");
    void writeElement(Element e, std::initializer_list<AttributeValue> attributes = {}) {
        writeWhole(e, attributes.begin(), attributes.size(), nullptr, CXW_NUL_TERMINATED);
    }
    void writeElement(Element e, std::initializer_list<AttributeValue> attributes,
                      std::string_view text) {
        writeWhole(e, attributes.begin(), attributes.size(), detail::start(text), text.size());
    }
    void writeElement(Element e, std::initializer_list<AttributeValue> attributes,
                      const std::string &text) {
        writeElement(e, attributes, std::string_view(text));
    }
    // Null text is CXW_BAD_UTF8, as for addText.
    void writeElement(Element e, std::initializer_list<AttributeValue> attributes,
                      const char *text) {
        owns(e, CXW_BAD_NAME, "writeElement: the element");
        if (!text) detail::raise(w_, CXW_BAD_UTF8);
        writeWhole(e, attributes.begin(), attributes.size(), text, CXW_NUL_TERMINATED);
    }
    template <typename T, detail::EnableValue<T> = 0>
    void writeElement(Element e, std::initializer_list<AttributeValue> attributes, T value) {
        char buf[detail::kValueRoom];
        *detail::writeValue(buf, value) = 0;
        writeElement(e, attributes, static_cast<const char *>(buf));
    }
    template <typename Range>
    void writeElementList(Element e, std::initializer_list<AttributeValue> attributes,
                          const Range &values) {
        detail::withListText(values, [&](const char *text) { writeElement(e, attributes, text); });
    }
    template <typename T>
    void writeElementList(Element e, std::initializer_list<AttributeValue> attributes,
                          std::initializer_list<T> values) {
        detail::withListText(values, [&](const char *text) { writeElement(e, attributes, text); });
    }
    // Declares ns on the pending start tag with its default prefix, or with
    // prefix ("" as the default namespace).
    void addNamespace(Namespace ns) {
        owns(ns, CXW_BAD_NAMESPACE_NAME, "addNamespace: the namespace");
        detail::check(w_, cxwAddNamespace(ns.get(), nullptr));
    }
    void addNamespace(Namespace ns, std::string_view prefix) {
        owns(ns, CXW_BAD_NAMESPACE_NAME, "addNamespace: the namespace");
        detail::CText p(prefix);
        if (p.hasNul()) detail::refuseNul(CXW_BAD_NAME, "addNamespace: the prefix");
        detail::check(w_, cxwAddNamespace(ns.get(), p.get()));
    }
    void unsetDefaultNamespace() { detail::check(w_, cxwUnsetDefaultNamespace(w_)); }

    void addAttribute(Attribute a, std::string_view value) {
        owns(a, CXW_BAD_NAME, "addAttribute: the attribute");
        detail::check(w_,
                      cxwAddBoundedAttribute(a.get(), detail::first(value), detail::last(value)));
    }
    // A NUL-terminated value (a string literal, say) goes to the C call that
    // takes one, which has the quicker path, without being measured first.
    // Null is CXW_MISSING_VALUE.
    void addAttribute(Attribute a, const char *value) {
        owns(a, CXW_BAD_NAME, "addAttribute: the attribute");
        detail::check(w_, cxwAddAttribute(a.get(), detail::bytes(value)));
    }
    // The text of a typed value holds no NUL byte: it is NUL-terminated for
    // the quicker C calls.
    template <typename T, detail::EnableValue<T> = 0> void addAttribute(Attribute a, T value) {
        char buf[detail::kValueRoom];
        *detail::writeValue(buf, value) = 0;
        addAttribute(a, static_cast<const char *>(buf));
    }
    // The attribute written with prefix (bound to its namespace where it is
    // not yet; see cxwAddPrefixedAttribute); "" is refused as there, a NUL
    // byte in it with CXW_BAD_NAME.
    void addPrefixedAttribute(Attribute a, std::string_view prefix, std::string_view value) {
        owns(a, CXW_BAD_NAME, "addPrefixedAttribute: the attribute");
        detail::CText p(prefix);
        if (p.hasNul()) detail::refuseNul(CXW_BAD_NAME, "addPrefixedAttribute: the prefix");
        detail::check(w_, cxwAddBoundedPrefixedAttribute(a.get(), p.get(), detail::first(value),
                                                         detail::last(value)));
    }
    template <typename T, detail::EnableValue<T> = 0>
    void addPrefixedAttribute(Attribute a, std::string_view prefix, T value) {
        // Zeroed to quiet a false -Wmaybe-uninitialized of g++ -O3.
        char buf[detail::kValueRoom] = {};
        addPrefixedAttribute(a, prefix,
                             std::string_view(buf, detail::writeValue(buf, value) - buf));
    }
    // The values of a range (or braced list) separated by single spaces.
    template <typename Range> void addAttributeList(Attribute a, const Range &values) {
        detail::withListText(values, [&](const char *text) { addAttribute(a, text); });
    }
    template <typename T> void addAttributeList(Attribute a, std::initializer_list<T> values) {
        detail::withListText(values, [&](const char *text) { addAttribute(a, text); });
    }

    // ---- Character data, comments, processing instructions ----
    // Written straight from the caller's bytes; nothing is copied.
    void addText(std::string_view text) {
        detail::check(w_, cxwAddBoundedText(w_, detail::first(text), detail::last(text)));
    }
    // NUL-terminated text, as for addAttribute; null is CXW_BAD_UTF8.
    void addText(const char *text) { detail::check(w_, cxwAddText(w_, detail::bytes(text))); }
    template <typename T, detail::EnableValue<T> = 0> void addText(T value) {
        char buf[detail::kValueRoom];
        *detail::writeValue(buf, value) = 0;
        addText(static_cast<const char *>(buf));
    }
    template <typename Range> void addTextList(const Range &values) {
        detail::withListText(values, [&](const char *text) { addText(text); });
    }
    template <typename T> void addTextList(std::initializer_list<T> values) {
        detail::withListText(values, [&](const char *text) { addText(text); });
    }
    // One code point.
    void addCharacter(char32_t c) { detail::check(w_, cxwAddCharacter(w_, int(c))); }
    // A NUL byte in a comment or PI is CXW_BAD_UTF8, in a target CXW_BAD_NAME.
    void comment(std::string_view text) {
        detail::CText t(text);
        if (t.hasNul()) detail::refuseNul(CXW_BAD_UTF8, "comment: the text");
        detail::check(w_, cxwComment(w_, t.get()));
    }
    void pi(std::string_view target, std::string_view text = {}) {
        detail::CText g(target), t(text);
        if (g.hasNul()) detail::refuseNul(CXW_BAD_NAME, "pi: the target");
        if (t.hasNul()) detail::refuseNul(CXW_BAD_UTF8, "pi: the text");
        detail::check(w_, cxwPI(w_, g.get(), t.get()));
    }

    // ---- Literal calls: names declared on the fly (see cxw.h) ----
    void startElementLiteral(std::string_view type) { startLiteral(nullptr, type); }
    void startElementLiteral(std::string_view xmlns, std::string_view type) {
        detail::CText ns(xmlns);
        if (ns.hasNul())
            detail::refuseNul(CXW_BAD_NAMESPACE_NAME, "startElementLiteral: the namespace name");
        startLiteral(ns.get(), type);
    }
    // A value with a NUL byte is declared for and then refused as by
    // addAttribute (CXW_BAD_UTF8).
    void addAttributeLiteral(std::string_view name, std::string_view value) {
        attributeLiteral(nullptr, {}, name, value);
    }
    void addAttributeLiteral(std::string_view xmlns, std::string_view name,
                             std::string_view value) {
        detail::CText ns(xmlns);
        if (ns.hasNul()) detail::raise(w_, CXW_BAD_NAMESPACE_NAME);
        attributeLiteral(&ns, xmlns, name, value);
    }

  private:
    // The calls given a handle reach the handle's writer through it: on a
    // moved-from Writer they are refused here, and so is a handle another
    // Writer declared (st, which the C call gives a null handle; call names
    // the call and the handle).
    void owned() const {
        if (!w_) detail::raise(w_, CXW_SEQUENCE_ERROR);
    }
    template <typename H> void owns(Handle<H> h, cxwStatus st, const char *call) const {
        owned();
        if (h.w_ != w_ && h.w_) detail::refuseForeign(st, call);
    }
    Namespace declareNs(std::string_view uri, constUtf8 prefix) {
        if (!w_) detail::raise(w_, CXW_BAD_NAME);
        detail::CText u(uri);
        if (u.hasNul()) detail::refuseNul(CXW_BAD_NAMESPACE_NAME, "declareNamespace: the name");
        cxwStatus st = CXW_BAD_NAMESPACE_NAME;
        cxwNamespace ns = cxwDeclareNamespace(w_, u.get(), prefix, &st);
        if (!ns) detail::raise(w_, st);
        return Namespace(ns, w_);
    }
    // The C call with the attributes' handles, values and counts gathered
    // on the stack (on the heap for more than a few); textCount
    // CXW_NUL_TERMINATED for NUL-terminated text, text null for none.  A
    // count an int cannot hold is more than the writer takes in a value
    // (CXW_ALLOC_FAILED, as a value of over a GiB); text that long goes
    // through the calls of the sequence.
    void writeWhole(Element e, const AttributeValue *attrs, std::size_t n, const char *text,
                    std::size_t textCount) {
        owns(e, CXW_BAD_NAME, "writeElement: the element");
        constexpr std::size_t kOnStack = 8;
        constexpr std::size_t kMost = std::size_t(std::numeric_limits<int>::max());
        cxwAttribute handlesOnStack[kOnStack];
        constUtf8 valuesOnStack[kOnStack];
        int countsOnStack[kOnStack];
        std::unique_ptr<cxwAttribute[]> handlesOnHeap;
        std::unique_ptr<constUtf8[]> valuesOnHeap;
        std::unique_ptr<int[]> countsOnHeap;
        cxwAttribute *handles = handlesOnStack;
        constUtf8 *values = valuesOnStack;
        int *counts = countsOnStack;
        if (n > kOnStack) {
            if (n > kMost) detail::raise(w_, CXW_ALLOC_FAILED);
            handlesOnHeap.reset(new cxwAttribute[n]);
            valuesOnHeap.reset(new constUtf8[n]);
            countsOnHeap.reset(new int[n]);
            handles = handlesOnHeap.get();
            values = valuesOnHeap.get();
            counts = countsOnHeap.get();
        }
        for (std::size_t i = 0; i < n; ++i) {
            const AttributeValue &a = attrs[i];
            if (a.counted_ && a.size_ > kMost) detail::raise(w_, CXW_ALLOC_FAILED);
            handles[i] = a.a_;
            values[i] = detail::bytes(a.p_);
            counts[i] = a.counted_ ? int(a.size_) : CXW_NUL_TERMINATED;
        }
        if (text && textCount != std::size_t(CXW_NUL_TERMINATED) && textCount > kMost) {
            startElement(e);
            for (std::size_t i = 0; i < n; ++i) {
                int c = counts[i];
                detail::check(w_, c < 0 ? cxwAddAttribute(handles[i], values[i])
                                        : cxwAddCountedAttribute(handles[i], values[i], c));
            }
            addText(std::string_view(text, textCount));
            endElement();
            return;
        }
        // (No arrays for no attributes: the C call takes none then.)
        detail::check(w_,
                      cxwWriteElement(e.get(), int(n), n ? handles : nullptr, n ? values : nullptr,
                                      n ? counts : nullptr, detail::bytes(text), int(textCount)));
    }

    template <typename H, H (*Declare)(cxwWriter, cxwNamespace, constUtf8, cxwStatus *)>
    Handle<H> declare(Namespace ns, std::string_view name) {
        detail::CText n(name);
        if (n.hasNul())
            detail::refuseNul(CXW_BAD_NAME, std::is_same<H, cxwElement>::value
                                                ? "declareElement: the type"
                                                : "declareAttribute: the name");
        cxwStatus st = CXW_BAD_NAME;
        H h = Declare(w_, ns.get(), n.get(), &st);
        if (!h) detail::raise(w_, st);
        return Handle<H>(h, w_);
    }
    void docType(std::string_view name, const detail::CText *publicId, std::string_view systemId) {
        detail::CText n(name), sys(systemId);
        if (n.hasNul()) detail::refuseNul(CXW_BAD_NAME, "documentType: the name");
        if (sys.hasNul())
            detail::refuseNul(CXW_BAD_EXTERNAL_ID, "documentType: the system identifier");
        detail::check(
            w_, cxwDocumentType(w_, n.get(), publicId ? publicId->get() : nullptr, sys.get()));
    }
    // Through the C literal call, which takes back what it declared when it
    // is refused for lack of memory.
    void attributeLiteral(const detail::CText *ns, std::string_view xmlns, std::string_view name,
                          std::string_view value) {
        owned();
        detail::CText n(name), v(value);
        if (n.hasNul()) detail::raise(w_, CXW_BAD_NAME);
        if (v.hasNul()) {
            addAttribute(declareAttribute(ns ? declareNamespace(xmlns) : Namespace(), name), value);
            return;
        }
        detail::check(w_, cxwAddAttributeLiteral(w_, ns ? ns->get() : nullptr, n.get(), v.get()));
    }
    void startLiteral(constUtf8 xmlns, std::string_view type) {
        detail::CText t(type);
        if (t.hasNul()) detail::refuseNul(CXW_BAD_NAME, "startElementLiteral: the type");
        detail::check(w_, cxwStartElementLiteral(w_, xmlns, t.get()));
    }
    // The sink changes only once the document has started: a refused start
    // leaves the open document where it was.
    void startOn(void *sink, cxwSender *sender) {
        detail::check(w_, cxwStartDocSender(w_, sender));
        c_->sink = sink;
        c_->failed = false;
    }
    void release() noexcept {
        cxwDispose(w_);
        delete c_;
    }

    detail::Context *c_;
    cxwWriter w_;
};

// Ends the element it started when its scope is left normally.  While an
// exception unwinds the scope (std::uncaught_exceptions() has grown since the
// guard was made) it writes nothing: the element stays open, and so does the
// document, so a failed run never leaves output that looks complete.  Ending
// the element may fail (a write error): the destructor then throws Error, as
// end() does; end() ends the element early and disarms the guard.  Inside
// its scope, elements must be balanced: the guard ends the innermost open
// element.
class [[nodiscard]] ElementScope {
  public:
    ElementScope(Writer &w, Element e) : w_(w.get()) {
        w.startElement(e);
        open_ = true;
    }
    ElementScope(const ElementScope &) = delete;
    ElementScope &operator=(const ElementScope &) = delete;
    ~ElementScope() noexcept(false) {
        // The guard goes with this: no need to disarm it.
        if (open_ && std::uncaught_exceptions() <= uncaught_) detail::check(w_, cxwEndElement(w_));
    }
    void end() {
        if (!open_) return;
        open_ = false;
        detail::check(w_, cxwEndElement(w_));
    }

  private:
    cxwWriter w_;
    int uncaught_ = std::uncaught_exceptions();
    bool open_ = false;
};

inline ElementScope Writer::element(Element e) {
    return ElementScope(*this, e);
}

inline Document Writer::takeDocument() {
    utf8 bytes = nullptr;
    std::size_t size = 0;
    detail::check(w_, cxwTakeDocument(w_, &bytes, &size));
    return Document(w_, bytes, size);
}

} // namespace cxw

#endif // C++17
#endif // CXW_CXW_HPP
