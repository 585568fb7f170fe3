// Checks for output that may stop anywhere: a document cut short by a failed
// write or allocation must still be the beginning of a namespace-well-formed
// document.  libxml2's push parser is fed the bytes without being told that
// they end, so it reports what is wrong so far (an undeclared prefix above
// all) and nothing about what is missing.
#ifndef CXW_TESTS_SUPPORT_RELIABILITY_XML_H
#define CXW_TESTS_SUPPORT_RELIABILITY_XML_H

#include <string>

namespace cxwtest {

// The errors libxml2 reports for bytes that are the beginning of a document
// (one message per line); empty when it reports none.
std::string partialDocumentErrors(const std::string &bytes);

} // namespace cxwtest

#endif
