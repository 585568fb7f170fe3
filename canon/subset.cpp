#include "subset.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "names.h"

namespace canon {

namespace {

const char kXmlId[] = "http://www.w3.org/XML/1998/namespace\x01id";
const char kSignature[] = "http://www.w3.org/2000/09/xmldsig#\x01Signature";

// Whether an expanded name as expat reports it ("uri SEP local [SEP
// prefix]", or "local") is `expanded` ("uri SEP local", or "local").
bool isName(const char *name, const char *expanded, size_t length) {
    return std::strncmp(name, expanded, length) == 0 &&
           (name[length] == '\0' || name[length] == kSep);
}

} // namespace

Subset::Subset(Run &run, const Options &options)
    : run_(run), hasSubtree_(options.hasSubtree), enveloped_(options.envelopedSignature),
      id_(options.subtreeId) {
    update();
    for (const std::string &a : options.idAttributes) {
        // "{uri}local" or "local"; the options were checked.
        if (a[0] == '{') {
            size_t close = a.find('}');
            std::string uri = a.substr(1, close - 1), local = a.substr(close + 1);
            idAttributes_.push_back(uri.empty() ? local : uri + kSep + local);
        } else {
            idAttributes_.push_back(a);
        }
    }
    // The first bytes of the names of ID attributes: Id, ID, id, xml:id
    // (its namespace name), those the options add.
    for (unsigned char c : {'I', 'i', 'h'})
        mayBeId_[c] = true;
    for (const std::string &a : idAttributes_)
        mayBeId_[static_cast<unsigned char>(a[0])] = true;
}

void Subset::attributeDeclared(const char *element, const char *attribute, const char *type) {
    if (hasSubtree_ && std::strcmp(type, "ID") == 0) {
        declaredIds_.insert({element, attribute});
        // Declared by its qualified name, reported by its expanded one: any
        // attribute may be one.
        std::fill(std::begin(mayBeId_), std::end(mayBeId_), true);
    }
}

bool Subset::isSignature(const char *name) {
    return name[0] == kSignature[0] && isName(name, kSignature, sizeof kSignature - 1);
}

bool Subset::hasId(const char *name, const char **atts) {
    if (!declaredIds_.empty()) qualifiedName(name, &qname_);
    for (; *atts != nullptr; atts += 2) {
        const char *a = atts[0];
        if (!mayBeId_[static_cast<unsigned char>(a[0])]) continue;
        // Id, ID or id in no namespace; xml:id (whose namespace name no
        // attribute in no namespace can begin with: it holds the separator).
        bool id = ((a[0] == 'I' && (a[1] == 'd' || a[1] == 'D')) || (a[0] == 'i' && a[1] == 'd')) &&
                  a[2] == '\0';
        if (!id && a[0] == 'h') id = isName(a, kXmlId, sizeof kXmlId - 1);
        for (size_t i = 0; !id && i < idAttributes_.size(); ++i)
            id = a[0] == idAttributes_[i][0] &&
                 isName(a, idAttributes_[i].c_str(), idAttributes_[i].size());
        if (!id && !declaredIds_.empty()) {
            std::string attribute;
            qualifiedName(a, &attribute);
            id = declaredIds_.count({qname_, attribute}) != 0;
        }
        if (id && id_ == atts[1]) return true;
    }
    return false;
}

void Subset::found() {
    if (found_)
        run_.fail("more than one element has the ID " + quote(id_.c_str()) +
                  " (the output may hold the first one's subtree)");
    found_ = justFound_ = true;
    rootDepth_ = depth_;
}

void Subset::endDocument() {
    if (hasSubtree_ && !found_)
        run_.failWith(run_.name() + ": no element has the ID " + quote(id_.c_str()));
}

} // namespace canon
