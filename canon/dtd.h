// The document type declaration as the canonicalizer follows it: which
// general entities the document declares, whether declarations are unread
// (an external subset or external parameter entity, which are never read,
// or an undeclared parameter entity), and the refusal of references to
// entities it cannot expand.
#ifndef CXW_CANON_DTD_H
#define CXW_CANON_DTD_H

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "input.h"
#include "run.h"

namespace canon {

class Dtd {
  public:
    explicit Dtd(Run &run) : run_(run) {}

    // The input the parser reads, whose encoding form checkStartTag needs.
    void setInput(const Input *input) { input_ = input; }

    // ---- Events of the prolog ----
    void xmlDecl(const char *version, int standalone);
    void doctypeStart(const char *systemId);
    void doctypeEnd() { inDoctype_ = false; }
    void entityDecl(const char *name, bool isParameter, const char *value, int length);
    // An attribute declaration (element and attribute as the document
    // writes their names, the default value as the parser made it, null
    // for none), called while the parser reports it.  Returns whether it is
    // the first declaration of that attribute, the one that is binding.
    bool attributeDecl(const char *element, const char *attribute, const char *dflt);
    // A reference the parser did not expand: a parameter entity that is not
    // declared, or one after which declarations are not processed; or a
    // general entity whose declaration is not read.
    void skipped(const char *name, bool isParameter);
    // A reference to an external entity (context null for the external
    // subset and parameter entities, which are passed over unread).
    // Returns whether the parser goes on.
    bool external(const char *context, const char *systemId);

    // Comments and PIs inside the document type declaration are not part
    // of the canonical form.
    bool inDoctype() const { return inDoctype_; }

    // Where the DTD has parameter entities (read or not), expat drops a
    // reference to an undeclared entity from an attribute value without a
    // word; a start tag is checked for one by its bytes as read (call before
    // replaying it).
    // The attributes an element takes from a default value are checked too:
    // in the same DTD, a reference to an undeclared entity in the value is
    // dropped from it.  (Atts as expat reports them.)
    bool startTagNeedsCheck() const { return (unread_ || parameterEntities_) && !standalone_; }
    void checkStartTag(const char *name, const char **atts);

  private:
    // A general entity: its replacement text when it is internal, and
    // whether the references in it (followed through the entities they
    // name) were found declared.
    struct Entity {
        bool internal = false;
        enum { Unchecked, Checking, Checked } state = Unchecked;
        std::string value;
    };
    // Refuses a reference to an entity that is not declared, in the text
    // given or in the replacement text of an entity it names.
    void checkReferences(const std::string &text);
    // The first entity that text refers to and that is not declared, in the
    // text or in the replacement text of an entity it names (with
    // parameters, its references to parameter entities followed too):
    // false with *name when there is one.
    bool declaredIn(const std::string &text, bool parameters, std::string *name);
    void refuseUndeclared(const char *name);
    // The bytes of the current event from p on, count of them (or up to the
    // literal's closing quote, where count is negative), as UTF-8.
    std::string eventText(const unsigned char *p, int count, int size) const;

    Run &run_;
    const Input *input_ = nullptr;
    bool inDoctype_ = false, standalone_ = false, unread_ = false;
    bool parameterEntities_ = false;                   // declared, and perhaps referred to
    std::unordered_map<std::string, Entity> entities_; // general entities declared
    // The replacement texts of the internal parameter entities.
    std::unordered_map<std::string, std::string> parameters_;
    // The attributes declared (element, attribute) by qualified names, and
    // those whose default value lost a reference to an undeclared entity,
    // with that entity's name.
    std::set<std::pair<std::string, std::string>> attributes_;
    std::map<std::pair<std::string, std::string>, std::string> lostReferences_;
    std::string qname_, attribute_; // scratch
};

} // namespace canon

#endif
