// The subset: which nodes of the document are written.  The whole document,
// or the subtree of the element whose ID is the one asked for (the document
// subset a same-document reference "#ID" names); either less every XML
// signature element and its content when the enveloped signature is left
// out.  Decided element by element as the start and end tags go by, in one
// pass: what is kept is the depth of the subtree's root and of the
// signature being left out.
//
// An ID is the value of an attribute declared ID in the internal subset, of
// xml:id, of an attribute named Id, ID or id in no namespace, or of one of
// the ID attributes the options add.  No element, or more than one, with the
// ID asked for is a failure of the run: at the end of the document, or at
// the second element's start tag, when the first one's subtree may have
// been written already.
#ifndef CXW_CANON_SUBSET_H
#define CXW_CANON_SUBSET_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canon.h"
#include "run.h"

namespace canon {

class Subset {
  public:
    Subset(Run &run, const Options &options);

    // An attribute the internal subset declares (element and attribute as
    // the document writes their names, the type as expat reports it).
    void attributeDeclared(const char *element, const char *attribute, const char *type);

    // An element starts (name and attributes as expat reports them): true
    // when it is written, with its start tag.  Each call is matched by one
    // of endElement.
    bool startElement(const char *name, const char **atts) {
        ++depth_;
        justFound_ = false;
        if (hasSubtree_ && hasId(name, atts)) found();
        if (enveloped_ && signatureDepth_ == 0 && isSignature(name)) signatureDepth_ = depth_;
        update();
        return visible_;
    }
    // Whether every node is written (no subtree, no signature left out).
    bool wholeDocument() const { return !hasSubtree_ && !enveloped_; }
    // Whether the element last started is the root of the subtree written.
    bool atRoot() const { return hasSubtree_ && rootDepth_ == depth_ && justFound_; }
    // The element last started ends: true when its end tag is written.
    bool endElement() {
        bool written = visible();
        if (depth_ == signatureDepth_) signatureDepth_ = 0;
        if (depth_ == rootDepth_) rootDepth_ = -1;
        --depth_;
        justFound_ = false;
        update();
        return written;
    }
    // Whether the text, comments and processing instructions at the
    // current place are written.
    bool visible() const { return visible_; }
    // The document has ended: the failure of an ID no element has.
    void endDocument();

  private:
    bool hasId(const char *name, const char **atts);
    // The element just started has the ID.
    void found();
    void update() {
        visible_ =
            signatureDepth_ == 0 && (!hasSubtree_ || (rootDepth_ > 0 && depth_ >= rootDepth_));
    }
    static bool isSignature(const char *name);

    Run &run_;
    bool hasSubtree_, enveloped_;
    std::string id_;
    // ID attributes the options add, as expat names them ("uri SEP local").
    std::vector<std::string> idAttributes_;
    // Attributes declared ID: (element, attribute) by their qualified names.
    std::set<std::pair<std::string, std::string>> declaredIds_;
    int depth_ = 0;
    int rootDepth_ = 0;      // of the subtree's root while open; -1 once closed
    int signatureDepth_ = 0; // of the signature left out, while open
    bool found_ = false, justFound_ = false;
    bool visible_;      // at the current place
    std::string qname_; // scratch
    // Whether an attribute whose name (as expat reports it) begins with the
    // byte may be an ID attribute.
    bool mayBeId_[256] = {};
};

} // namespace canon

#endif
