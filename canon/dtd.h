// The document type declaration as the canonicalizer follows it: which
// general entities the document declares, whether declarations may be
// hidden from the parser (an external subset, parameter entities), and the
// refusal of references to entities it cannot expand.
#ifndef CXW_CANON_DTD_H
#define CXW_CANON_DTD_H

#include <string>
#include <unordered_set>
#include <vector>

#include "run.h"

namespace canon {

class Dtd {
  public:
    explicit Dtd(Run &run) : run_(run) {}

    // The code unit of the input (2 for UTF-16), from its first bytes.
    void setInputUnits(int bytes, bool bigEndian) {
        unitBytes_ = bytes;
        bigEndian_ = bigEndian;
    }

    // ---- Events of the prolog ----
    void xmlDecl(int standalone) { standalone_ = standalone == 1; }
    void doctypeStart(const char *systemId);
    void doctypeEnd();
    void entityDecl(const char *name, bool isParameter, const char *value, int length);
    // A reference the parser did not expand: a parameter entity it does not
    // read, or a general entity declared where it does not look.
    void skipped(const char *name, bool isParameter);
    // A reference to an external entity, never read.
    void external(const char *systemId);

    // Comments and PIs inside the document type declaration are not part
    // of the canonical form.
    bool inDoctype() const { return inDoctype_; }

    // Where declarations may be unread, expat drops a reference to an
    // undeclared entity from an attribute value without a word; a start tag
    // is checked for one by its bytes as read (call before replaying it).
    bool startTagNeedsCheck() const { return declarationsUnread(); }
    void checkStartTag();

  private:
    bool declarationsUnread() const { return externalDecls_ && !standalone_; }
    void refuseUndeclared(const std::string &name);

    Run &run_;
    bool inDoctype_ = false, standalone_ = false, externalDecls_ = false;
    int unitBytes_ = 1;                        // code unit of the input: 2 for UTF-16
    bool bigEndian_ = false;                   // of UTF-16 input
    std::unordered_set<std::string> entities_; // general entities declared
    std::vector<std::string> entityValues_;    // internal ones, until the DTD ends
};

} // namespace canon

#endif
