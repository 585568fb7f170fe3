/*
 * Fills expat's table of code points for an encoding expat does not know, by passing byte values
 * one at a time through iconv, and refuses encodings with multi-byte sequences.
 */
#include "encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace canon {

int XMLCALL singleByteEncoding(void *, const XML_Char *name, XML_Encoding *info) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return XML_STATUS_ERROR;
    bool singleByte = true;
    for (int b = 0; b < 256 && singleByte; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[16];
        char *ip = &in, *op = reinterpret_cast<char *>(out);
        size_t il = 1, ol = sizeof out;
        // Back to the initial state, so that no byte's result depends on the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // In windows-1252, byte 0x80 gives AC 20 00 00, stored as 0x20AC.
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        if (r == static_cast<size_t>(-1) && errno == EINVAL)
            singleByte = false; // the first byte of a longer sequence
        else if (r == static_cast<size_t>(-1) || sizeof out - ol != 4)
            info->map[b] = -1;
        else
            info->map[b] = static_cast<int>(out[0] | out[1] << 8 | out[2] << 16 |
                                            static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
    // With no convert function, expat decodes from map alone.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return singleByte ? XML_STATUS_OK : XML_STATUS_ERROR;
}

} // namespace canon
