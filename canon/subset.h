// The subset: which nodes of the document are written.  Today the whole
// document; a subtree named by an ID and the enveloped signature's removal
// decide here, element by element, as the start and end tags go by.
#ifndef CXW_CANON_SUBSET_H
#define CXW_CANON_SUBSET_H

#include "canon.h"

namespace canon {

class Subset {
  public:
    explicit Subset(const Options &options) : options_(options) {}

    // An element starts (name and attributes as expat reports them): true
    // when it is written, with its start tag.  Each call is matched by one
    // of endElement.
    bool startElement(const char * /*name*/, const char ** /*atts*/) { return true; }
    // The element last started ends: true when its end tag is written.
    bool endElement() { return true; }
    // Whether the text, comments and processing instructions at the
    // current place are written.
    bool visible() const { return true; }

  private:
    [[maybe_unused]] const Options &options_;
};

} // namespace canon

#endif
