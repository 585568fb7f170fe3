// Encodings beyond the ones expat reads itself (UTF-8, UTF-16, ISO-8859-1,
// US-ASCII).
#ifndef CXW_CANON_ENCODING_H
#define CXW_CANON_ENCODING_H

#include <expat.h>

namespace canon {

// expat's unknown-encoding handler: single-byte encodings the C library
// converts, through the table of each byte's code point.
int XMLCALL singleByteEncoding(void *, const XML_Char *name, XML_Encoding *info);

} // namespace canon

#endif
