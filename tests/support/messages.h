// The fixed message of every status code, 0 to 20, as a caller expects to
// read it: written out here independently of the library's own table.
#ifndef CXW_TESTS_SUPPORT_MESSAGES_H
#define CXW_TESTS_SUPPORT_MESSAGES_H

namespace cxwtest {

inline const char *const kStatusMessages[22] = {
    "Success",
    "Bad UTF8",
    "Non XML Character",
    "Bad NAME",
    "Memory allocation failed",
    "Bad namespace name",
    "Internal error",
    "Duplicate prefix",
    "Call out of sequence",
    "No Start-tag for EndElement call",
    "I/O error",
    "Missing attribute value",
    "Malformed comment body",
    "Target of PI matches [xX][mM][lL]",
    "?> in PI",
    "Same attribute specified more than once",
    "Attribute cannot be in default namespace",
    "Declared namespace twice with different prefixes on one element.",
    "Declared a default namespace on an element which is in no namespace",
    "Text in element-only content",
    "Bad public or system identifier",
    "Bad indentation unit",
};

} // namespace cxwtest

#endif
