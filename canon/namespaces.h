// The namespace context: the namespace names the document uses, the prefixes
// it binds each to, and the declarations of the start tag being read.
#ifndef CXW_CANON_NAMESPACES_H
#define CXW_CANON_NAMESPACES_H

#include <string>
#include <string_view>
#include <vector>

#include "cxw/cxw.h"
#include "names.h"

namespace canon {

// A namespace name, its writer handle (made by the output when first needed)
// and the prefixes the document has bound it to: while it is bound through
// one only, that is the one the writer writes its names with; once it is
// bound through several, each name asks for its own.
struct Namespace {
    cxwNamespace h = nullptr;
    bool bound = false, several = false;
    std::string prefix; // the first one bound ("" for the default)
};

// A namespace declaration of a start tag, as the document wrote it.
struct Binding {
    std::string prefix, uri; // prefix "" for the default namespace
    bool undeclare;          // xmlns=""
};

// Whether a namespace name starts with a scheme and a colon, as an absolute
// URI does; canonical XML has no form for a relative one.
bool hasScheme(const char *uri);

class NamespaceContext {
  public:
    Namespace *entry(std::string_view uri) {
        if (Namespace *n = namespaces_.find(uri)) return n;
        return namespaces_.add(uri, Namespace());
    }

    // A declaration of the next start tag (uri null for xmlns="").  The
    // caller has checked that the namespace name can be written.
    void declare(const char *prefix, const char *uri);

    // The declarations of the start tag being replayed, in document order;
    // cleared once the start tag is written.
    const std::vector<Binding> &pending() const { return pending_; }
    void startTagDone() { pending_.clear(); }

  private:
    NameTable<Namespace> namespaces_;
    std::vector<Binding> pending_;
};

} // namespace canon

#endif
