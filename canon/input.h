// The input: the document's bytes as the parser reads them.  Its encoding is
// found from its first bytes (byte order mark, or the encoding the XML
// declaration names); UTF-8, UTF-16, ISO-8859-1 and US-ASCII go to expat as
// they are, UTF-16 checked for unpaired surrogates, which expat lets
// through; any other encoding the C library converts is transcoded to UTF-8
// before the parser.  Reads grow while the parser makes no progress, so that
// a token of any size costs time in proportion to its size.
#ifndef CXW_CANON_INPUT_H
#define CXW_CANON_INPUT_H

#include <expat.h>

#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace canon {

class Input {
  public:
    // The encoding form of the bytes given to the parser.
    enum class Form { Utf8, Utf16LE, Utf16BE, Latin1 };
    enum class Status { More, Done, ReadFailed, ParseFailed, NoMemory, BadBytes };

    Input(std::FILE *in, XML_Parser parser) : in_(in), parser_(parser) {}
    ~Input() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // Reads the next piece and gives it to the parser: More while input
    // remains, Done after the last piece, ParseFailed when the parser
    // stopped (at a fault of the document, or one its handlers reported),
    // ReadFailed with errno set, NoMemory when the parser's buffer could
    // not grow.  Bytes that are not well-formed in the input's encoding go
    // to the parser as a byte it refuses where they stand, so that the
    // parser's message and place report them (BadBytes where the parser
    // took them all the same).
    Status next();

    // Known after the first call.
    Form form() const { return form_; }

  private:
    bool start(unsigned char *p, size_t n);
    Status parse(int n, bool last);
    Status nextTranscoded();
    size_t checkUtf16(unsigned char *p, size_t n, bool last);
    size_t readSize();

    std::FILE *in_;
    XML_Parser parser_;
    bool first_ = true, eof_ = false;
    Form form_ = Form::Utf8;
    long long given_ = 0; // bytes given to the parser
    // UTF-16: a high surrogate held back for the next piece.
    unsigned char held_[2];
    bool holding_ = false;
    bool bad_ = false; // bytes not well-formed in the encoding were met
    // Transcoding: the converter and the bytes read but not yet converted.
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    std::vector<char> raw_;
    size_t rawStart_ = 0, rawEnd_ = 0;
};

} // namespace canon

#endif
