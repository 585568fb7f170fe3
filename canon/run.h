// The state every module of the canonicalizer shares for one run: the
// input's name, the parser (for the place of a fault) and the first failure.
#ifndef CXW_CANON_RUN_H
#define CXW_CANON_RUN_H

#include <expat.h>

#include <string>

namespace canon {

class Run {
  public:
    explicit Run(const std::string &name) : name_(name) {}

    const std::string &name() const { return name_; }
    XML_Parser parser() const { return parser_; }
    void setParser(XML_Parser p) { parser_ = p; }

    bool failed() const { return failed_; }
    bool outputFailed() const { return outputFailed_; }
    const std::string &error() const { return error_; }

    // A document that cannot be canonicalized: "name:line:column: reason" at
    // the parser's place.  The first failure stops the parser; later events
    // are not replayed and later failures not recorded.
    void fail(const std::string &reason) {
        if (failed_) return;
        failed_ = true;
        error_ = where() + reason;
        if (parser_) XML_StopParser(parser_, XML_FALSE);
    }
    // A failure with its whole line given ("name: reason", or the output's).
    void failWith(const std::string &line, bool output = false) {
        if (failed_) return;
        failed_ = true;
        outputFailed_ = output;
        error_ = line;
        if (parser_) XML_StopParser(parser_, XML_FALSE);
    }
    // "name:line:column: " of the parser's place, counted from 1.
    std::string where() const {
        return name_ + ":" + std::to_string(XML_GetCurrentLineNumber(parser_)) + ":" +
               std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": ";
    }

  private:
    const std::string &name_;
    XML_Parser parser_ = nullptr;
    bool failed_ = false, outputFailed_ = false;
    std::string error_;
};

// A value of the document quoted in a message of one line: control
// characters as character references.
std::string quote(const char *value);

} // namespace canon

#endif
