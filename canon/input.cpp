#include "input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace canon {

namespace {

constexpr size_t kReadSize = 1 << 16;
// The largest read: the parser's buffer is counted in int.
constexpr size_t kMaxRead = size_t(1) << 29;

bool sameName(const std::string &a, const char *b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return true;
}

// EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*.  Anything else is left to the
// parser, which refuses it; so no converter's option ("//IGNORE") can be
// named.
bool encName(const std::string &name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

bool space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding the XML declaration at the start of p names, in bytes that
// are ASCII; "" when there is none to be found there.
std::string declaredEncoding(const unsigned char *p, size_t n) {
    const char *s = reinterpret_cast<const char *>(p);
    std::string head(s, std::min(n, size_t(1024)));
    if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 || !space(head[5])) return "";
    size_t end = head.find("?>");
    if (end == std::string::npos) return "";
    size_t at = head.find("encoding", 6);
    if (at == std::string::npos || at > end || !space(head[at - 1])) return "";
    size_t i = at + 8;
    while (i < end && space(head[i]))
        ++i;
    if (i >= end || head[i] != '=') return "";
    ++i;
    while (i < end && space(head[i]))
        ++i;
    if (i >= end || (head[i] != '"' && head[i] != '\'')) return "";
    size_t close = head.find(head[i], i + 1);
    if (close == std::string::npos || close > end) return "";
    return head.substr(i + 1, close - i - 1);
}

} // namespace

// What the parser has not consumed yet is an unfinished token: while it
// grows, the next read is as large as it, so that each new look at the token
// comes after it has doubled and the looks cost no more than the token.
size_t Input::readSize() {
    XML_Index at = XML_GetCurrentByteIndex(parser_);
    size_t size = kReadSize;
    if (at >= 0 && given_ - at > static_cast<long long>(size))
        size = std::min(kMaxRead, static_cast<size_t>(given_ - at));
    return (size + 1) & ~size_t(1); // whole UTF-16 units
}

bool Input::start(unsigned char *p, size_t n) {
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == '<' && p[1] == 0))) {
        form_ = Form::Utf16LE;
        return false;
    }
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0 && p[1] == '<'))) {
        form_ = Form::Utf16BE;
        return false;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return false;
    std::string name = declaredEncoding(p, n);
    if (sameName(name, "ISO-8859-1")) form_ = Form::Latin1;
    for (const char *own :
         {"", "UTF-8", "US-ASCII", "ISO-8859-1", "UTF-16", "UTF-16LE", "UTF-16BE"})
        if (sameName(name, own)) return false;
    if (!encName(name)) return false;
    cd_ = iconv_open("UTF-8", name.c_str());
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false; // the parser: unknown encoding
    // The parser reads UTF-8 whatever the declaration says.
    XML_SetEncoding(parser_, "UTF-8");
    return true;
}

// A unit that is no UTF-16 (an unpaired surrogate) is replaced by U+FFFF,
// which is no XML character, and the input given ends after it.  A high
// surrogate at the end of a piece waits for the next one.
size_t Input::checkUtf16(unsigned char *p, size_t n, bool last) {
    bool le = form_ == Form::Utf16LE;
    auto unit = [&](size_t i) { return le ? p[i] | p[i + 1] << 8 : p[i] << 8 | p[i + 1]; };
    auto refuse = [&](size_t i) {
        p[i] = p[i + 1] = 0xFF;
        bad_ = true;
        return i + 2;
    };
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        unsigned u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF) return refuse(i);
        if (u < 0xD800 || u > 0xDBFF) continue;
        if (i + 3 >= n) break;
        unsigned next = unit(i + 2);
        if (next < 0xDC00 || next > 0xDFFF) return refuse(i);
        i += 2;
    }
    if (i + 1 < n) { // a high surrogate ends the piece
        if (last) return refuse(i);
        held_[0] = p[i];
        held_[1] = p[i + 1];
        holding_ = true;
        return i;
    }
    return n;
}

Input::Status Input::parse(int n, bool last) {
    given_ += n;
    if (XML_ParseBuffer(parser_, n, last || bad_) != XML_STATUS_OK) return Status::ParseFailed;
    if (bad_) return Status::BadBytes;
    return last ? Status::Done : Status::More;
}

Input::Status Input::next() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) return nextTranscoded();
    size_t size = readSize();
    auto *buf = static_cast<unsigned char *>(XML_GetBuffer(parser_, static_cast<int>(size + 2)));
    if (buf == nullptr) return Status::NoMemory;
    size_t off = 0;
    if (holding_) {
        buf[0] = held_[0];
        buf[1] = held_[1];
        holding_ = false;
        off = 2;
    }
    size_t n = std::fread(buf + off, 1, size, in_);
    if (n < size && std::ferror(in_)) return Status::ReadFailed;
    bool last = std::feof(in_) != 0;
    if (first_) {
        first_ = false;
        if (start(buf, n)) {
            raw_.assign(buf, buf + n);
            rawStart_ = 0;
            rawEnd_ = n;
            eof_ = last;
            return nextTranscoded();
        }
    }
    n += off;
    if (form_ == Form::Utf16LE || form_ == Form::Utf16BE) n = checkUtf16(buf, n, last);
    return parse(static_cast<int>(n), last);
}

Input::Status Input::nextTranscoded() {
    size_t size = readSize();
    if (!eof_ && rawEnd_ - rawStart_ < size) {
        raw_.erase(raw_.begin(), raw_.begin() + static_cast<long>(rawStart_));
        rawEnd_ -= rawStart_;
        rawStart_ = 0;
        raw_.resize(rawEnd_ + size);
        size_t n = std::fread(raw_.data() + rawEnd_, 1, size, in_);
        if (n < size && std::ferror(in_)) return Status::ReadFailed;
        rawEnd_ += n;
        eof_ = std::feof(in_) != 0;
    }
    size_t avail = rawEnd_ - rawStart_;
    size_t room = std::min(kMaxRead, 4 * avail + 16);
    char *out = static_cast<char *>(XML_GetBuffer(parser_, static_cast<int>(room)));
    if (out == nullptr) return Status::NoMemory;
    char *ip = raw_.data() + rawStart_, *op = out;
    size_t il = avail, ol = room;
    size_t r = iconv(cd_, &ip, &il, &op, &ol);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    rawStart_ = static_cast<size_t>(ip - raw_.data());
    bool last = false;
    if (err == EILSEQ || (err == EINVAL && eof_)) {
        *op++ = '\xFF'; // no byte of UTF-8
        bad_ = true;
    } else if (err == 0 && eof_) {
        // The converter may hold back a character to compose it with the
        // next one: the end gives it out.
        if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) {
            *op++ = '\xFF';
            bad_ = true;
        }
        last = true;
    }
    return parse(static_cast<int>(op - out), last);
}

} // namespace canon
