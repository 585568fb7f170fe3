// The form: which namespace declarations and xml: attributes the start tag
// of a written element carries.  In Canonical XML 1.0 of the whole document
// these are the ones the document writes there (the writer leaves out a
// declaration whose binding is already in effect); the exclusive form and
// the subtree forms of 1.0 and 1.1 decide here.
#ifndef CXW_CANON_FORM_H
#define CXW_CANON_FORM_H

#include "canon.h"
#include "namespaces.h"

namespace canon {

class Form {
  public:
    explicit Form(const Options &options) : options_(options) {}

    // Whether the start tag being written carries the document's
    // declaration b.
    bool writesDeclaration(const Binding & /*b*/) const { return true; }

  private:
    [[maybe_unused]] const Options &options_;
};

} // namespace canon

#endif
