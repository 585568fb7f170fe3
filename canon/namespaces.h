// The namespace context: the namespace names the document uses, the prefixes
// it binds each to, the declarations of the start tag being read and, where
// a form needs them, the bindings in scope.
#ifndef CXW_CANON_NAMESPACES_H
#define CXW_CANON_NAMESPACES_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
    // Whether the document binds that prefix to another namespace too.
    bool prefixShared = false;
    // In the exclusive form, while the output binds the namespace to that
    // prefix, the depth of the element that asked for it; 0 otherwise.
    int askedAt = 0;
};

// A namespace declaration of a start tag, as the document wrote it.
struct Binding {
    std::string prefix, uri; // prefix "" for the default namespace
    bool undeclare;          // xmlns=""
    Namespace *ns;           // the namespace's entry; null for xmlns="" and xml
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

    // ---- The bindings in scope, kept only when asked for (a subtree's
    // root declares all of them; an exclusive PrefixList names some) ----
    void keepScope() { keepScope_ = true; }
    // No more bindings come into scope from here on (those of the open
    // elements stay until they end).
    void stopScope() { keepScope_ = false; }
    // The element whose declarations are pending starts: they come into
    // scope (call before its start tag is replayed).  Each call is matched
    // by one of endElement.
    void enterElement() {
        ++depth_;
        if (!keepScope_) return;
        frames_.push_back(scope_.size());
        if (pending_.empty()) return;
        for (size_t i = 0; i < pending_.size(); ++i)
            innermost_[pending_[i].prefix].push_back(scope_.size() + i);
        scope_.insert(scope_.end(), pending_.begin(), pending_.end());
        ++changes_;
    }
    void endElement() {
        // The open elements that brought bindings into scope are the
        // outermost ones.
        if (frames_.size() == static_cast<size_t>(depth_)) {
            if (scope_.size() != frames_.back()) {
                for (size_t i = frames_.back(); i < scope_.size(); ++i)
                    innermost_[scope_[i].prefix].pop_back();
                scope_.resize(frames_.back());
                ++changes_;
            }
            frames_.pop_back();
        }
        --depth_;
    }
    // The binding of prefix ("" for the default namespace) where the
    // document is; null when there is none or xmlns="" undid it.
    const Binding *inScope(std::string_view prefix) const;
    // Counts the changes of the bindings in scope: while it stays the same,
    // so does what inScope gives.
    unsigned long changes() const { return changes_; }
    // Each binding in scope, the innermost of each prefix, xmlns="" left
    // out: f(binding), which returns false to stop.
    // (The prefixes met, from the innermost on, are kept in a set: a
    // document may bring many thousands into scope.)
    template <class F> void forEachInScope(F f) const {
        std::unordered_set<std::string_view> met;
        for (size_t i = scope_.size(); i-- > 0;) {
            const Binding &b = scope_[i];
            if (!met.insert(b.prefix).second) continue; // hidden by an inner one
            if (!b.undeclare && !f(b)) return;
        }
    }

  private:
    NameTable<Namespace> namespaces_;
    // Each prefix bound (by "prefix:" or ":" for the default) and the first
    // namespace name it was bound to.
    NameTable<std::string> prefixes_;
    std::string key_; // scratch
    std::vector<Binding> pending_;
    bool keepScope_ = false;
    int depth_ = 0;
    std::vector<Binding> scope_; // the declarations of the open elements
    std::vector<size_t> frames_; // where each open element's begin in scope_
    // For each prefix, where its bindings are in scope_, innermost last.
    std::unordered_map<std::string, std::vector<size_t>> innermost_;
    unsigned long changes_ = 0;
};

} // namespace canon

#endif
