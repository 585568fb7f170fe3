#include "form.h"

#include <cstring>
#include <unordered_set>

#include "names.h"
#include "uri.h"

namespace canon {

namespace {

const char kXmlNs[] = "http://www.w3.org/XML/1998/namespace\x01";

// The local name of an attribute in the xml namespace (expat's "uri SEP
// local SEP xml"), or null for any other attribute.
const char *xmlLocal(const char *name, size_t *length) {
    if (std::strncmp(name, kXmlNs, sizeof kXmlNs - 1) != 0) return nullptr;
    const char *local = name + sizeof kXmlNs - 1;
    const char *end = std::strchr(local, kSep);
    *length = end ? static_cast<size_t>(end - local) : std::strlen(local);
    return local;
}

} // namespace

Form::Form(const Options &options, NamespaceContext &context)
    : context_(context), exclusive_(options.form == Options::Form::Exclusive10),
      c14n11_(options.form == Options::Form::Inclusive11),
      inheritsXml_(options.hasSubtree && !exclusive_) {
    for (const std::string &p : options.inclusivePrefixes)
        if (p != "xml") prefixes_.push_back(p == "#default" ? "" : p);
    listed_.resize(prefixes_.size());
    // The subtree's root declares every binding in scope; the PrefixList
    // names bindings in scope.
    if ((options.hasSubtree && !exclusive_) || !prefixes_.empty()) context_.keepScope();
}

void Form::startElement(const char **atts, bool root) {
    ++depth_;
    if (!root) {
        for (; *atts != nullptr; atts += 2) {
            size_t length;
            if (const char *local = xmlLocal(atts[0], &length))
                ancestors_.push_back({std::string(local, length), atts[1], depth_});
        }
        return;
    }
    // The root of the subtree: what it inherits from the ancestors.  The
    // bindings in scope are not needed further, but for a PrefixList.
    rootSeen_ = true;
    if (prefixes_.empty()) context_.stopScope();
    // The local names of the xml: attributes it has, then of those it
    // inherits (a set: the ancestors may have many thousands).
    std::unordered_set<std::string> taken;
    const char *ownBase = nullptr;
    for (; *atts != nullptr; atts += 2) {
        size_t length;
        if (const char *local = xmlLocal(atts[0], &length)) {
            taken.emplace(local, length);
            if (length == 4 && std::strncmp(local, "base", 4) == 0) ownBase = atts[1];
        }
    }
    for (size_t i = ancestors_.size(); i-- > 0;) {
        const XmlAttribute &a = ancestors_[i];
        if (c14n11_ && a.local != "lang" && a.local != "space") continue;
        if (!taken.insert(a.local).second) continue;
        inherited_.push_back({a.local, a.value, 0});
    }
    if (c14n11_) {
        // xml:base: the ancestors' values and the root's own joined, from
        // the outermost on.
        bool any = false;
        std::string base;
        for (const XmlAttribute &a : ancestors_) {
            if (a.local != "base") continue;
            base = any ? joinReferences(base, a.value) : a.value;
            any = true;
        }
        if (any) {
            if (ownBase != nullptr) {
                base = joinReferences(base, ownBase);
                replacesBase_ = true;
            }
            inherited_.push_back({"base", base, 0});
        }
    }
    ancestors_.clear();
}

void Form::endElement() {
    while (!ancestors_.empty() && ancestors_.back().depth == depth_)
        ancestors_.pop_back();
    --depth_;
}

} // namespace canon
