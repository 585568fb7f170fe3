// The form: which namespace declarations and xml: attributes the start tag
// of a written element carries.
//
//  - Canonical XML 1.0 and 1.1: the declarations the document writes there
//    (the writer leaves out one whose binding is already in effect); on the
//    root of a subtree every binding in scope, and the xml: attributes it
//    inherits from the ancestors left out: in 1.0 each one of theirs it has
//    not itself (the nearest one's value); in 1.1 xml:lang and xml:space so,
//    xml:id never, and xml:base as the ancestors' values and its own joined
//    into one reference.
//  - Exclusive XML Canonicalization 1.0: only the bindings the element's
//    name and its attributes' names use (the writer declares each where it
//    is not in effect), and those in scope whose prefix the
//    InclusiveNamespaces PrefixList names ("#default": the default
//    namespace), as the inclusive form declares them; no xml: attribute is
//    inherited.
//
// What is kept for this: the ancestors' xml: attributes, until the
// subtree's root has been found.
#ifndef CXW_CANON_FORM_H
#define CXW_CANON_FORM_H

#include <string>
#include <vector>

#include "canon.h"
#include "namespaces.h"

namespace canon {

class Form {
  public:
    Form(const Options &options, NamespaceContext &context);

    bool exclusive() const { return exclusive_; }

    // Whether startElement and endElement keep anything (the xml:
    // attributes a subtree's root inherits); where they do not, a reader may
    // leave them out.
    bool followsElements() const { return inheritsXml_; }
    // Whether they still do: until the subtree's root.
    bool following() const { return inheritsXml_ && !rootSeen_; }
    // While it does, every element starts (attributes as expat reports
    // them), written or not, after the subset has decided; root: it is the
    // subtree's root.  Each call is matched by one of endElement, until the
    // root's.
    void startElement(const char **atts, bool root);
    void endElement();

    // The declarations the written start tag carries, in order: f(binding),
    // which returns false to stop.  Called after startElement.
    template <class F> void forEachDeclaration(bool root, F f) const {
        if (!exclusive_ && !root) {
            for (const Binding &b : context_.pending())
                if (!f(b)) return;
        } else if (!exclusive_) {
            context_.forEachInScope(f);
        } else {
            static const Binding undoDefault{"", "", true, nullptr};
            if (listedAt_ != context_.changes() + 1) {
                for (size_t i = 0; i < prefixes_.size(); ++i)
                    listed_[i] = context_.inScope(prefixes_[i]);
                listedAt_ = context_.changes() + 1;
            }
            for (size_t i = 0; i < prefixes_.size(); ++i) {
                const Binding *b = listed_[i];
                if (b != nullptr ? !f(*b) : prefixes_[i].empty() && !f(undoDefault)) return;
            }
        }
    }

    // An xml: attribute the written start tag carries beside its own: local
    // name and value.
    struct XmlAttribute {
        std::string local, value;
        int depth = 0;
    };
    // Those of the subtree's root (for no other element); with
    // replacesBase() its own xml:base is left out, its joined value being
    // among them.
    const std::vector<XmlAttribute> &inherited() const { return inherited_; }
    bool replacesBase() const { return replacesBase_; }

  private:
    NamespaceContext &context_;
    bool exclusive_, c14n11_, inheritsXml_;
    std::vector<std::string> prefixes_; // the PrefixList ("" the default namespace)
    // Their bindings in scope, found when the bindings in scope last changed
    // (listedAt_ is that count plus one; 0: never).
    mutable std::vector<const Binding *> listed_;
    mutable unsigned long listedAt_ = 0;
    int depth_ = 0;
    bool rootSeen_ = false;
    std::vector<XmlAttribute> ancestors_; // the open elements' xml: attributes
    std::vector<XmlAttribute> inherited_;
    bool replacesBase_ = false;
};

} // namespace canon

#endif
