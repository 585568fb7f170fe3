// Test oracle: parses a written document with libxml2 and compares it with
// the document the test meant to write (its meaning), and compares the bytes
// with libxml2's canonical form of them (C14N 1.0 with comments).
#ifndef CXW_TESTS_SUPPORT_ORACLE_H
#define CXW_TESTS_SUPPORT_ORACLE_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cxwtest {

// A namespace name, or none.
using NsName = std::optional<std::string>;

// The meaning of a document: elements with their expanded names and
// attributes, text, comments and processing instructions.  Namespace
// declarations are not attributes here; adjacent text is one node.
struct XNode {
    enum class Kind { Element, Text, Comment, PI };
    Kind kind = Kind::Element;
    std::string name;                                            // element local name, PI target
    NsName ns;                                                   // element namespace name
    std::string text;                                            // text, comment body, PI data
    std::map<std::pair<NsName, std::string>, std::string> attrs; // (ns, local) -> value
    std::vector<XNode> children;
};

// Top-level nodes in document order: comments and PIs around one root; and
// the prolog as a parser reports it: "xml" (a declaration without
// standalone) or "xml standalone" (standalone="yes"), and the document type
// declaration as "name", "name PUBLIC publicId", then " SYSTEM systemId".
struct XDoc {
    std::string xmlDecl;
    std::string doctype;
    std::vector<XNode> nodes;
};

// Builds the expected model alongside the calls a test makes.
class ModelBuilder {
  public:
    void startElement(const NsName &ns, const std::string &local);
    // A second value for the same attribute replaces the first.
    void attribute(const NsName &ns, const std::string &local, const std::string &value);
    void text(const std::string &t);
    void comment(const std::string &body);
    void pi(const std::string &target, const std::string &data);
    void endElement();
    void xmlDeclaration(bool standalone);
    // publicId may be null.
    void doctype(const std::string &name, const char *publicId, const std::string &systemId);

    int depth() const { return static_cast<int>(open_.size()); }
    const XDoc &doc() const { return doc_; }

  private:
    std::vector<XNode> &siblings();
    XDoc doc_;
    std::vector<XNode *> open_; // path from the root to the innermost open element
};

// One line per node, indented by depth; the form every diff is shown in.
std::string dumpModel(const XDoc &doc);
// Quotes a byte string for messages: printable ASCII as is, the rest escaped.
std::string quoted(const std::string &bytes);

// Parses bytes as a namespace-aware document (no network, no DTD, no entity
// substitution) and fills *model.  Fails, with libxml2's messages, when the
// bytes are not a namespace-well-formed document.
::testing::AssertionResult parseModel(const std::string &bytes, XDoc *model);
// The bytes parse to exactly the expected model.
::testing::AssertionResult meansModel(const std::string &bytes, const XDoc &expected);
// The bytes parse and equal their own canonical form, byte for byte, after
// the prolog (see prologLength).  Namespace names must be absolute URIs for
// libxml2's canonicalizer.
::testing::AssertionResult isCanonical(const std::string &bytes);
// Both of the above.
::testing::AssertionResult checkDocument(const std::string &bytes, const XDoc &expected);
// The length of the lines of an XML declaration and a document type
// declaration at the start of bytes, as the writer writes them (0 if none).
size_t prologLength(const std::string &bytes);
// The canonical form of the whole document is exactly its bytes from
// `from` on (C14N leaves the XML declaration and the DTD out).
::testing::AssertionResult isCanonicalFrom(const std::string &bytes, size_t from);

// libxml2's canonical XML 1.0 (with or without comments) of a document in any
// encoding libxml2 reads, read as a canonicalizer reads it: the entities of
// the internal subset expanded, the attribute defaults declared there
// applied, nothing external (DTD, entity) loaded.  Fails with libxml2's
// messages when it refuses the document.
::testing::AssertionResult libxml2Canonical(const std::string &bytes, bool withComments,
                                            std::string *canonical);

// A form of canonical XML and the document subset it is taken of.
struct C14nForm {
    enum class Mode { Inclusive10, Exclusive10, Inclusive11 };
    Mode mode = Mode::Inclusive10;
    bool comments = true;
    // Exclusive only: the InclusiveNamespaces PrefixList ("#default" for
    // the default namespace).
    std::vector<std::string> prefixes;
    // The subset of the element whose ID is this value, with its
    // descendants: an attribute libxml2 takes for an ID (declared ID in the
    // DTD, xml:id), one named Id, ID or id in no namespace, or one of
    // idAttributes (namespace name, local name).
    std::optional<std::string> subtreeId;
    std::vector<std::pair<std::string, std::string>> idAttributes;
    // Every Signature element of the signature namespace left out, with
    // its content.
    bool envelopedSignature = false;
};

// libxml2's canonical form of a document (read as libxml2Canonical reads
// it) in any of the forms above, through xmlC14NExecute and a visibility
// callback for the subset.  With a subtree ID, *idMatches is the number of
// elements that have it; when it is not 1 the form is not computed and the
// result is a success with an empty *canonical.
::testing::AssertionResult libxml2CanonicalForm(const std::string &bytes, const C14nForm &form,
                                                std::string *canonical, int *idMatches = nullptr);

} // namespace cxwtest

#endif
