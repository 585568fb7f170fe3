/*
 * Records a start tag's namespace declarations, marking namespaces and prefixes bound in more than
 * one way, and finds the binding a prefix has in scope.
 */
#include "namespaces.h"

#include <cstring>

namespace canon {

bool hasScheme(const char *uri) {
    if (!((*uri >= 'a' && *uri <= 'z') || (*uri >= 'A' && *uri <= 'Z'))) return false;
    for (const char *p = uri + 1;; ++p) {
        char c = *p;
        if (c == ':') return true;
        // The terminating NUL fails this test too, which ends the scan; "a/b:c" stops at the
        // slash.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    }
}

void NamespaceContext::declare(const char *prefix, const char *uri) {
    pending_.push_back({prefix ? prefix : "", uri ? uri : "", uri == nullptr, nullptr});
    if (uri == nullptr || (prefix != nullptr && std::strcmp(prefix, "xml") == 0)) return;
    Namespace *n = entry(uri);
    pending_.back().ns = n;
    const char *p = prefix ? prefix : "";
    if (!n->bound) {
        n->bound = true;
        n->prefix = p;
    } else if (n->prefix != p) {
        n->several = true;
    }
    key_.assign(p);
    key_ += ':';
    // The table keeps the first name: with p bound to A, then B, then C, all three entries end up
    // marked.
    if (std::string *first = prefixes_.find(key_)) {
        if (*first != uri) {
            n->prefixShared = true;
            entry(*first)->prefixShared = true;
        }
    } else {
        prefixes_.add(key_, uri);
    }
}

const Binding *NamespaceContext::inScope(std::string_view prefix) const {
    auto it = innermost_.find(std::string(prefix));
    // endElement pops positions but leaves an emptied list in the map.
    if (it == innermost_.end() || it->second.empty()) return nullptr;
    const Binding &b = scope_[it->second.back()];
    // An inner xmlns="" hides any outer default.
    return b.undeclare ? nullptr : &b;
}

} // namespace canon
