// The canonicalizer behind cxwcanon: reads a document with expat, namespace
// aware, and replays its events into a cxw writer, so that what comes out is
// the document's canonical XML form.  Memory holds the open elements, the
// namespace bindings in scope and the names declared so far (a writer keeps
// every name it was given for its life), never the document.
#ifndef CXW_CANON_CANON_H
#define CXW_CANON_CANON_H

#include <cstdio>
#include <string>
#include <vector>

namespace canon {

// What is written, and in which form.  The defaults are the whole document
// in Canonical XML 1.0 with comments.
struct Options {
    bool comments = true; // keep comments (canonical XML with comments)

    // ---- The form: which namespace declarations and xml: attributes a
    // start tag carries (form.h) ----
    enum class Form {
        Inclusive10, // Canonical XML 1.0
        Inclusive11, // Canonical XML 1.1 (--c14n11)
        Exclusive10, // Exclusive XML Canonicalization 1.0 (--exclusive)
    };
    Form form = Form::Inclusive10;
    // The exclusive form's InclusiveNamespaces PrefixList (--prefixes);
    // "#default" stands for the default namespace.
    std::vector<std::string> inclusivePrefixes;

    // ---- The subset: which nodes are written (subset.h) ----
    // The element whose ID is subtreeId, with its descendants (--subtree-id),
    // when hasSubtree; the whole document otherwise.
    bool hasSubtree = false;
    std::string subtreeId;
    // More ID attributes, each "{namespace name}local", or "local" (or
    // "{}local") in no namespace (--id-attr).
    std::vector<std::string> idAttributes;
    // Every XML signature element left out with its content
    // (--enveloped-signature).
    bool envelopedSignature = false;
};

// Why the options cannot be taken together (an InclusiveNamespaces
// PrefixList without the exclusive form, an ID attribute without a subtree,
// a prefix or an ID attribute that is no name), or "" when they can.
std::string optionsError(const Options &options);

// Elements nested deeper than this are refused: the open elements are the
// only memory that grows with a document of bounded vocabulary.
constexpr int kMaxDepth = 10000;

// Reads one document from `in` (called `name` in messages) and writes its
// canonical form to `out`.  Returns true when the whole document was read and
// written.  Otherwise *error holds one line without its line feed: for a
// document that cannot be canonicalized "name:line:column: reason" (line and
// column counted from 1), for a failed read or write "name: reason"; `out`
// then holds no more than the canonical form of what came before the fault.
// External entities and DTDs are never loaded; entity expansion is bounded
// by expat's amplification limits.
bool canonicalize(std::FILE *in, const std::string &name, std::FILE *out, const Options &options,
                  std::string *error);

} // namespace canon

#endif
