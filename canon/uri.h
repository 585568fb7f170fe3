// URI references joined as Canonical XML 1.1 joins the xml:base values of
// the ancestors it leaves out: the resolution of a reference against a base
// (RFC 3986, 5.2.2), where the base may be a relative reference itself, so
// that ".." segments a relative path cannot remove are kept, and a base
// whose last segment is ".." or "." names a directory.
#ifndef CXW_CANON_URI_H
#define CXW_CANON_URI_H

#include <string>

namespace canon {

std::string joinReferences(const std::string &base, const std::string &ref);

} // namespace canon

#endif
