// The forms of cxwcanon that signatures use (exclusive canonical XML with
// its InclusiveNamespaces PrefixList, canonical XML 1.1, the subtree of the
// element with an ID, the enveloped signature left out), against answers
// nobody here wrote: libxml2's canonicalizer in each form (a visibility
// callback for the subset) on generated documents and on real ones, the
// C14N test vectors of libxml2's suite, and the digests that the signers of
// signed example documents wrote into them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "canon.h"
#include "support/canonRun.h"
#include "support/oracle.h"

namespace fs = std::filesystem;

// Built with the address sanitizer (as the tool then is).
#if defined(__SANITIZE_ADDRESS__)
#define CXW_FORMS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CXW_FORMS_ASAN 1
#endif
#endif

namespace {

using cxwtest::C14nForm;
using Mode = C14nForm::Mode;

const char *const kDsig = "http://www.w3.org/2000/09/xmldsig#";

using cxwtest::readFile;

using cxwtest::Canon;

canon::Options optionsOf(const C14nForm &form) {
    using Form = canon::Options::Form;
    canon::Options o;
    o.comments = form.comments;
    o.form = form.mode == Mode::Exclusive10   ? Form::Exclusive10
             : form.mode == Mode::Inclusive11 ? Form::Inclusive11
                                              : Form::Inclusive10;
    o.inclusivePrefixes = form.prefixes;
    o.hasSubtree = form.subtreeId.has_value();
    o.subtreeId = form.subtreeId.value_or("");
    for (const auto &a : form.idAttributes)
        o.idAttributes.push_back("{" + a.first + "}" + a.second);
    o.envelopedSignature = form.envelopedSignature;
    return o;
}

// The canonicalizer in-process, on bytes named "doc".
Canon canonicalize(const std::string &bytes, const C14nForm &form) {
    return cxwtest::canonicalizeBytes(bytes, optionsOf(form));
}

// The form as the command line says it.
std::string describe(const C14nForm &f) {
    std::string s = f.mode == Mode::Exclusive10   ? "--exclusive"
                    : f.mode == Mode::Inclusive11 ? "--c14n11"
                                                  : "(1.0)";
    if (!f.prefixes.empty()) {
        s += " --prefixes '";
        for (size_t i = 0; i < f.prefixes.size(); ++i)
            s += (i ? " " : "") + f.prefixes[i];
        s += "'";
    }
    if (!f.comments) s += " --without-comments";
    if (f.envelopedSignature) s += " --enveloped-signature";
    for (const auto &a : f.idAttributes)
        s += " --id-attr '{" + a.first + "}" + a.second + "'";
    if (f.subtreeId) s += " --subtree-id " + *f.subtreeId;
    return s;
}

// cxwcanon gives libxml2's bytes in this form, or refuses a subtree ID that
// no element or several have, as libxml2's tree shows.
::testing::AssertionResult sameAsLibxml2(const std::string &bytes, const C14nForm &form) {
    std::string expected;
    int matches = 1;
    auto lib = cxwtest::libxml2CanonicalForm(bytes, form, &expected, &matches);
    if (!lib) return lib;
    Canon c = canonicalize(bytes, form);
    if (matches != 1) {
        if (c.ok)
            return ::testing::AssertionFailure()
                   << describe(form) << ": accepted, but " << matches
                   << " elements have the ID; output " << cxwtest::quoted(c.out);
        std::string want =
            matches == 0 ? "no element has the ID" : "more than one element has the ID";
        if (c.error.find(want) == std::string::npos)
            return ::testing::AssertionFailure() << describe(form) << ": " << c.error;
        return ::testing::AssertionSuccess();
    }
    if (!c.ok)
        return ::testing::AssertionFailure()
               << describe(form) << ": refused a document libxml2 canonicalizes: " << c.error;
    if (c.out == expected) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < c.out.size() && i < expected.size() && c.out[i] == expected[i])
        ++i;
    size_t from = i > 50 ? i - 50 : 0;
    return ::testing::AssertionFailure()
           << describe(form) << ": first difference at byte " << i << "\n  cxwcanon: ..."
           << cxwtest::quoted(c.out.substr(from, 120)) << "\n  libxml2:  ..."
           << cxwtest::quoted(expected.substr(from, 120));
}

// ---- Generated documents ----------------------------------------------------

// Random documents with what the forms treat differently: namespace
// declarations used and unused, repeated, rebound and undone (xmlns="") at
// any depth, one namespace through several prefixes, xml: attributes at
// various depths, IDs (Id, ID, id, xml:id, one declared ID in the internal
// subset, one in a namespace, one in an entity's text), unique and
// repeated, and Signature elements of the signature namespace, nested too.
class DocGenerator {
  public:
    explicit DocGenerator(unsigned seed) : rng_(seed) {}

    std::string document() {
        out_.clear();
        nextKey_ = nextId_ = 0;
        declaresKey_ = chance(30);
        entity_ = chance(20);
        if (declaresKey_ || entity_) {
            out_ += "<!DOCTYPE r [";
            if (declaresKey_) out_ += "<!ATTLIST e key ID #IMPLIED>";
            // An element with an ID in an entity's text, found where the
            // entity is referred to.
            if (entity_)
                out_ += "<!ENTITY ent \"<f Id='iE' xml:lang='fr' a='x&#38;#60;y'>t&#38;#38;"
                        "<g xml:space='preserve'/>&#233;</f>\">";
            out_ += "]>";
        }
        if (chance(30)) out_ += "<!--before-->";
        if (chance(20)) out_ += "<?pi before?>\n";
        element(0, {});
        if (chance(30)) out_ += "\n<!--after-->";
        return out_;
    }

    // The ID values a subtree may be asked for: the first few the last
    // document used ("k" ones are declared IDs only when its internal subset
    // says so) and one it did not.
    std::vector<std::string> idValues() const {
        std::vector<std::string> v = {"none", "k0", "k1", "iE"};
        for (int i = 0; i < nextId_ && i < 5; ++i)
            v.push_back("i" + std::to_string(i));
        return v;
    }

  private:
    using Scope = std::map<std::string, std::string>; // prefix ("" default) -> namespace name

    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T> const T &oneOf(const std::vector<T> &v) {
        return v[pick(static_cast<int>(v.size()))];
    }

    void element(int depth, Scope scope) {
        static const std::vector<std::string> uris = {"urn:a", "http://example.org/b", "urn:c",
                                                      kDsig};
        static const std::vector<std::string> prefixes = {"", "p", "q", "ds"};
        std::string tag, decls;
        std::set<std::string> declared;
        for (int n = pick(4); n > 0; --n) {
            std::string p = oneOf(prefixes);
            if (!declared.insert(p).second) continue;
            if (p.empty() && chance(30)) {
                decls += " xmlns=\"\"";
                scope.erase("");
                continue;
            }
            std::string u = oneOf(uris);
            decls += p.empty() ? " xmlns=\"" + u + "\"" : " xmlns:" + p + "=\"" + u + "\"";
            scope[p] = u;
        }
        // The name: unprefixed (in the default namespace, if any) or through
        // a prefix in scope.
        std::vector<std::string> bound;
        for (const auto &b : scope)
            if (!b.first.empty()) bound.push_back(b.first);
        std::string prefix = !bound.empty() && chance(50) ? oneOf(bound) : "";
        auto it = scope.find(prefix);
        std::string ns = it == scope.end() ? "" : it->second;
        std::string local =
            ns == kDsig && chance(60) ? "Signature" : oneOf<std::string>({"e", "f", "e", "g"});
        tag = (prefix.empty() ? "" : prefix + ":") + local;
        out_ += "<" + tag + decls;
        // Attributes, each expanded name once.
        std::set<std::string> names;
        auto attr = [&](const std::string &expanded, const std::string &qname,
                        const std::string &value) {
            if (names.insert(expanded).second) out_ += " " + qname + "=\"" + value + "\"";
        };
        for (int n = pick(4); n > 0; --n) {
            switch (pick(9)) {
            case 0:
                attr("a", "a", text(false));
                break;
            case 1: {
                std::string id = oneOf<std::string>({"Id", "ID", "id"});
                attr(id, id, newId());
                break;
            }
            case 2:
                if (declaresKey_ && local == "e" && prefix.empty())
                    attr("key", "key", " k" + std::to_string(nextKey_++) + " ");
                else
                    attr("key", "key", "k1");
                break;
            case 3:
                if (!bound.empty()) {
                    std::string p = oneOf(bound);
                    std::string l = oneOf<std::string>({"a", "ref", "Id"});
                    attr("{" + scope[p] + "}" + l, p + ":" + l, l == "a" ? text(false) : newId());
                }
                break;
            case 4:
                attr("xml:lang", "xml:lang", oneOf<std::string>({"en", "de-CH", ""}));
                break;
            case 5:
                attr("xml:space", "xml:space", oneOf<std::string>({"preserve", "default"}));
                break;
            case 6:
                attr("xml:base", "xml:base",
                     oneOf<std::string>({"a/", "../b/", "http://example.org/x/y/", "c.xml", "/d/e/",
                                         "f/../g/", "./h/", "?q=1", "#f", "//h.example/p/",
                                         "../../x/"}));
                break;
            case 7:
                attr("xml:id", "xml:id", newId());
                break;
            default:
                attr("b", "b", text(false));
                break;
            }
        }
        out_ += ">";
        for (int n = depth < 5 ? pick(5) : pick(2); n > 0; --n) {
            switch (pick(depth < 5 ? 5 : 3)) {
            case 0:
                out_ += entity_ && chance(30) ? "&ent;" : text(true);
                break;
            case 1:
                out_ += "<!--" + oneOf<std::string>({"c", " a comment ", ""}) + "-->";
                break;
            case 2:
                out_ += "<?t " + oneOf<std::string>({"d", "", "x y"}) + "?>";
                break;
            default:
                element(depth + 1, scope);
                break;
            }
        }
        out_ += "</" + tag + ">";
    }

    // Mostly a new ID, now and then one used before.
    std::string newId() {
        if (nextId_ > 0 && chance(15)) return "i" + std::to_string(pick(nextId_));
        return "i" + std::to_string(nextId_++);
    }

    std::string text(bool content) {
        static const std::vector<std::string> pieces = {
            "x",     " ",     "&amp;", "&lt;", "&gt;",     "\"",
            "'",     "\t",    "\n",    "\r\n", "\xC3\xA9", "\xF0\x9F\x98\x80",
            "&#13;", "&#x9;", "&quot;"};
        std::string s;
        for (int n = pick(5); n > 0; --n) {
            const std::string &p = oneOf(pieces);
            if (!content && p == "\"") continue;
            s += p;
        }
        if (content && chance(20)) s += "<![CDATA[<&]]>";
        return s;
    }

    std::mt19937 rng_;
    std::string out_;
    bool declaresKey_ = false, entity_ = false;
    int nextKey_ = 0, nextId_ = 0;
};

// Every form on each document, and the subtree of each ID value in a
// random form; CXW_FORMS_DOCS documents (default 1000).
TEST(CanonForms, GeneratedDocumentsAsLibxml2) {
    const char *wanted = std::getenv("CXW_FORMS_DOCS");
    const int docs = wanted ? std::atoi(wanted) : 1000;
    int failures = 0, subtrees = 0, refusals = 0;
    std::mt19937 forms(7);
    for (int seed = 1; seed <= docs && failures < 5; ++seed) {
        DocGenerator gen(static_cast<unsigned>(seed));
        std::string doc = gen.document();
        std::vector<C14nForm> list;
        for (Mode mode : {Mode::Inclusive10, Mode::Exclusive10, Mode::Inclusive11})
            for (bool comments : {true, false})
                for (bool enveloped : {false, true}) {
                    C14nForm f;
                    f.mode = mode;
                    f.comments = comments;
                    f.envelopedSignature = enveloped;
                    list.push_back(f);
                }
        static const std::vector<std::string> listed = {"p", "q", "ds", "#default", "zz"};
        auto somePrefixes = [&] {
            std::vector<std::string> p;
            for (const std::string &l : listed)
                if (forms() % 3 == 0) p.push_back(l);
            return p;
        };
        C14nForm withList;
        withList.mode = Mode::Exclusive10;
        withList.prefixes = somePrefixes();
        list.push_back(withList);
        for (const std::string &id : gen.idValues()) {
            C14nForm f;
            f.mode = static_cast<Mode>(forms() % 3);
            f.comments = forms() % 2 == 0;
            f.envelopedSignature = forms() % 2 == 0;
            if (f.mode == Mode::Exclusive10) f.prefixes = somePrefixes();
            if (forms() % 3 == 0) f.idAttributes = {{"urn:c", "ref"}};
            f.subtreeId = id;
            list.push_back(f);
        }
        for (const C14nForm &f : list) {
            int matches = 1;
            std::string ignored;
            if (f.subtreeId) {
                cxwtest::libxml2CanonicalForm(doc, f, &ignored, &matches);
                (matches == 1 ? subtrees : refusals)++;
            }
            auto r = sameAsLibxml2(doc, f);
            if (!r) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << ": " << r.message() << "\ndocument "
                              << cxwtest::quoted(doc);
                break;
            }
        }
    }
    std::printf("%d documents, %d subtrees, %d IDs refused (none or several)\n", docs, subtrees,
                refusals);
}

// ---- Real documents ---------------------------------------------------------

// Every form of each document, and the subtree of each of its first IDs.
void everyFormAsLibxml2(const std::string &bytes, int *compared) {
    std::vector<C14nForm> list;
    for (Mode mode : {Mode::Exclusive10, Mode::Inclusive11})
        for (bool comments : {true, false}) {
            C14nForm f;
            f.mode = mode;
            f.comments = comments;
            list.push_back(f);
        }
    // The first few id attributes' values, by their bytes.
    std::set<std::string> ids;
    for (size_t at = bytes.find(" id=\""); at != std::string::npos && ids.size() < 4;
         at = bytes.find(" id=\"", at + 1)) {
        size_t end = bytes.find('"', at + 5);
        if (end != std::string::npos && end - at < 60)
            ids.insert(bytes.substr(at + 5, end - at - 5));
    }
    int k = 0;
    for (const std::string &id : ids) {
        C14nForm f;
        f.mode = static_cast<Mode>(k++ % 3);
        f.comments = k % 2 == 0;
        f.subtreeId = id;
        list.push_back(f);
    }
    for (const C14nForm &f : list) {
        EXPECT_TRUE(sameAsLibxml2(bytes, f));
        ++*compared;
    }
}

TEST(CanonForms, RealDocumentsAsLibxml2) {
    int compared = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(CXW_CANON_DATA) / "real")) {
        SCOPED_TRACE(entry.path().string());
        everyFormAsLibxml2(readFile(entry.path()), &compared);
    }
    EXPECT_GE(compared, 150);
}

// Every SVG, XML and XSL file under /usr/share: opt-in, it takes a while.
TEST(CanonForms, InstalledDocumentsAsLibxml2) {
    if (std::getenv("CXW_CANON_INSTALLED") == nullptr)
        GTEST_SKIP() << "set CXW_CANON_INSTALLED=1 to compare every document installed";
    int files = 0, compared = 0;
    auto keep = [](const fs::path &p) {
        std::string ext = p.extension().string();
        return ext == ".svg" || ext == ".xml" || ext == ".xsl";
    };
    cxwtest::forEachInstalledFile(keep, [&](const fs::path &p, const std::string &bytes) {
        std::string expected;
        // Documents libxml2 refuses, or that need what is never read here,
        // are the whole-document test's concern.
        if (!cxwtest::libxml2Canonical(bytes, true, &expected)) return;
        C14nForm plain;
        Canon c = canonicalize(bytes, plain);
        if (!c.ok || c.out != expected) return;
        SCOPED_TRACE(p.string());
        everyFormAsLibxml2(bytes, &compared);
        ++files;
    });
    std::printf("%d documents, %d forms compared\n", files, compared);
}

// ---- The program --------------------------------------------------------------

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// cxwcanon with args (shell words), in the directory dir.
ToolRun runTool(const std::string &args, const fs::path &dir = fs::temp_directory_path()) {
    static int counter = 0;
    fs::path tmp = fs::path(::testing::TempDir()) /
                   ("cxwforms." + std::to_string(getpid()) + "." + std::to_string(++counter));
    std::string cmd = "cd '" + dir.string() + "' && '" CXW_CANON_TOOL "' " + args +
                      " </dev/null >'" + tmp.string() + ".out' 2>'" + tmp.string() + ".err'";
    int st = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    r.out = readFile(tmp.string() + ".out");
    r.err = readFile(tmp.string() + ".err");
    fs::remove(tmp.string() + ".out");
    fs::remove(tmp.string() + ".err");
    return r;
}

// What each option does, on one small document: a signed record whose
// signature is enveloped, with namespaces used and unused, xml: attributes
// on the ancestors of the element referred to, and a comment.
TEST(CanonForms, EachOptionBeforeAndAfter) {
    const std::string doc =
        "<!DOCTYPE r [<!ATTLIST item key ID #IMPLIED>]>\n"
        "<r xmlns='urn:r' xmlns:u='urn:unused' xml:lang='en' xml:base='http://e.org/a/'>"
        "<item key=' k1 ' xml:base='b/'><u:x xmlns:v='urn:v' v:a='1'/><!--c--></item>"
        "<w:rec xmlns:w='urn:w' Id='r1'><w:v>1</w:v></w:rec>"
        "<ds:Signature xmlns:ds='http://www.w3.org/2000/09/xmldsig#'><ds:Ref/></ds:Signature>"
        "</r>";
    struct Case {
        const char *args, *out;
    };
    const Case cases[] = {
        {"--subtree-id k1",
         "<item xmlns=\"urn:r\" xmlns:u=\"urn:unused\" key=\"k1\" xml:base=\"b/\" "
         "xml:lang=\"en\"><u:x xmlns:v=\"urn:v\" v:a=\"1\"></u:x><!--c--></item>"},
        {"--c14n11 --without-comments --subtree-id k1",
         "<item xmlns=\"urn:r\" xmlns:u=\"urn:unused\" key=\"k1\" "
         "xml:base=\"http://e.org/a/b/\" xml:lang=\"en\"><u:x xmlns:v=\"urn:v\" "
         "v:a=\"1\"></u:x></item>"},
        {"--exclusive --subtree-id k1",
         "<item xmlns=\"urn:r\" key=\"k1\" xml:base=\"b/\"><u:x xmlns:u=\"urn:unused\" "
         "xmlns:v=\"urn:v\" v:a=\"1\"></u:x><!--c--></item>"},
        {"--exclusive --prefixes 'u #default' --subtree-id r1",
         "<w:rec xmlns=\"urn:r\" xmlns:u=\"urn:unused\" xmlns:w=\"urn:w\" Id=\"r1\">"
         "<w:v>1</w:v></w:rec>"},
        {"--exclusive --subtree-id r1", "<w:rec xmlns:w=\"urn:w\" Id=\"r1\"><w:v>1</w:v></w:rec>"},
        {"--exclusive --without-comments --enveloped-signature",
         "<r xmlns=\"urn:r\" xml:base=\"http://e.org/a/\" xml:lang=\"en\"><item key=\"k1\" "
         "xml:base=\"b/\"><u:x xmlns:u=\"urn:unused\" xmlns:v=\"urn:v\" v:a=\"1\"></u:x></item>"
         "<w:rec xmlns:w=\"urn:w\" Id=\"r1\"><w:v>1</w:v></w:rec></r>"},
        {"--id-attr '{urn:v}a' --subtree-id 1 --exclusive",
         "<u:x xmlns:u=\"urn:unused\" xmlns:v=\"urn:v\" v:a=\"1\"></u:x>"},
    };
    fs::path dir = fs::path(::testing::TempDir()) / ("cxwforms.each." + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "doc.xml", std::ios::binary) << doc;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = runTool(std::string(c.args) + " doc.xml", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    fs::remove_all(dir);
}

// Where libxml2's canonical form departs from the standards, cxwcanon
// follows them (libxml2 2.9.14 writes what each comment says); the
// generated documents leave these cases out.
TEST(CanonForms, WhereLibxml2Differs) {
    struct Case {
        const char *what, *args, *in, *out;
    };
    const Case cases[] = {
        // libxml2: <a ...><b xml:id="x"></b><c></c></a>.  Nothing is omitted
        // from a whole document, so 1.1 writes every attribute as 1.0 does.
        {"an empty xml:base in 1.1 of the whole document", "--c14n11",
         "<a xml:base='http://e.org/p/q'><b xml:id='x' xml:base=''/><c xml:base=''/></a>",
         "<a xml:base=\"http://e.org/p/q\"><b xml:base=\"\" xml:id=\"x\"></b><c "
         "xml:base=\"\"></c></a>"},
        // libxml2: xml:base="http://e.org/a/../b/./c".  The join is RFC 3986's
        // resolution, which removes dot segments from an absolute reference.
        {"an absolute xml:base joined in 1.1", "--c14n11 --subtree-id x",
         "<a xml:base='http://e.org/p/'><b xml:id='x' xml:base='http://e.org/a/../b/./c'/></a>",
         "<b xml:base=\"http://e.org/b/c\" xml:id=\"x\"></b>"},
        // libxml2 drops the prefix of an attribute in an entity's text (a="1",
        // and no declaration of p in the exclusive form).
        {"a prefixed attribute in an entity's text", "--exclusive --subtree-id k",
         "<!DOCTYPE r [<!ENTITY e \"<x p:a='1' Id='k'>&#38;#38;#60;</x>\">]>"
         "<r xmlns:p='urn:p'>&e;</r>",
         "<x xmlns:p=\"urn:p\" Id=\"k\" p:a=\"1\">&amp;#60;</x>"},
    };
    fs::path dir =
        fs::path(::testing::TempDir()) / ("cxwforms.differs." + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "doc.xml", std::ios::binary) << c.in;
        ToolRun r = runTool(std::string(c.args) + " doc.xml", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    fs::remove_all(dir);
}

// Canonical XML 1.1 joins the xml:base values of a subtree's omitted
// ancestors with the root's own; a base whose last segment is ".." or "."
// names a directory.  The first case is the join in the interop suite's
// vector c14n11xmlbase-c14n11spec3-102 (its b, c and d give "../../x").
TEST(CanonForms, XmlBaseEndingInDotSegmentsJoinedAsDirectories) {
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"<a><b xml:base='..'><c xml:base='..'><d xml:id='t' xml:base='x'/></c></b></a>",
         "<d xml:base=\"../../x\" xml:id=\"t\"></d>"},
        {"<b xml:base='..'><d xml:id='t' xml:base='x'/></b>",
         "<d xml:base=\"../x\" xml:id=\"t\"></d>"},
        {"<b xml:base='..'><d xml:id='t' xml:base='.'/></b>",
         "<d xml:base=\"../\" xml:id=\"t\"></d>"},
        // A ".." that stays is written without a "/"; one that removes a
        // segment leaves the "/".
        {"<b xml:base='c.xml'><d xml:id='t' xml:base='..'/></b>",
         "<d xml:base=\"..\" xml:id=\"t\"></d>"},
        {"<b xml:base='..'><d xml:id='t' xml:base='..'/></b>",
         "<d xml:base=\"../..\" xml:id=\"t\"></d>"},
        {"<b xml:base='a/b/c'><d xml:id='t' xml:base='..'/></b>",
         "<d xml:base=\"a/\" xml:id=\"t\"></d>"},
        {"<b xml:base='http://e.org/a/b/.'><d xml:id='t' xml:base='x'/></b>",
         "<d xml:base=\"http://e.org/a/b/x\" xml:id=\"t\"></d>"},
    };
    C14nForm form;
    form.mode = Mode::Inclusive11;
    form.subtreeId = "t";
    for (const Case &c : cases) {
        Canon r = canonicalize(c.in, form);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, c.out) << c.in;
    }
}

// An attribute declared twice is what its first declaration says: an ID
// declared after the attribute was declared CDATA is no ID, and the
// reverse is.
TEST(CanonForms, TheFirstDeclarationOfAnIdAttributeIsBinding) {
    C14nForm form;
    form.subtreeId = "k1";
    Canon cdata = canonicalize("<!DOCTYPE r [<!ATTLIST e key CDATA #IMPLIED>"
                               "<!ATTLIST e key ID #IMPLIED>]><r><e key='k1'/></r>",
                               form);
    EXPECT_FALSE(cdata.ok) << cdata.out;
    EXPECT_EQ(cdata.error, "doc: no element has the ID \"k1\"");
    Canon id = canonicalize("<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED key CDATA #IMPLIED>]>"
                            "<r><e key=' k1 '/></r>",
                            form);
    EXPECT_TRUE(id.ok) << id.error;
    EXPECT_EQ(id.out, "<e key=\"k1\"></e>");
}

// An ID that no element has, or several have: status 1 and one line; the
// second element is found only after the first one's subtree was written.
// A wrong command line: status 2.
TEST(CanonForms, RefusedIdsAndCommandLines) {
    fs::path dir = fs::path(::testing::TempDir()) / ("cxwforms.ids." + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "two.xml", std::ios::binary)
        << "<r><a Id='x'>1</a>\n<b xml:id='x'>2</b></r>";
    // An ID declared after a parameter entity that is not read is not
    // processed, as XML asks of a processor that reads nothing external.
    std::ofstream(dir / "pe.xml", std::ios::binary)
        << "<!DOCTYPE r [<!ENTITY % p SYSTEM 'p.ent'> %p; <!ATTLIST e k ID #IMPLIED>]>"
           "<r><e k='a'/></r>";
    ToolRun unread = runTool("--subtree-id a pe.xml", dir);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "cxwcanon: pe.xml: no element has the ID \"a\"\n");
    ToolRun none = runTool("--subtree-id y two.xml", dir);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "cxwcanon: two.xml: no element has the ID \"y\"\n");
    ToolRun two = runTool("--exclusive --subtree-id x two.xml", dir);
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.out, "<a Id=\"x\">1</a>");
    EXPECT_EQ(two.err, "cxwcanon: two.xml:2:1: more than one element has the ID \"x\" (the output "
                       "may hold the first one's subtree)\n");
    for (const char *bad :
         {"--exclusive --c14n11", "--subtree-id", "--c14n11 --exclusive", "--prefixes a",
          "--prefixes", "--exclusive --prefixes 'a:b'", "--exclusive --prefixes '#all'",
          "--id-attr Id", "--subtree-id a --subtree-id b", "--subtree-id a --id-attr '{urn:x'",
          "--subtree-id a --id-attr '{urn:x}'"}) {
        SCOPED_TRACE(bad);
        ToolRun r = runTool(std::string(bad) + " two.xml", dir);
        // An option without its value, last.
        if (std::string(bad) == "--prefixes" || std::string(bad) == "--subtree-id")
            r = runTool(bad, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: cxwcanon"), std::string::npos) << r.err;
    }
    ToolRun help = runTool("--help", dir);
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--exclusive", "--prefixes", "--c14n11", "--subtree-id", "--id-attr",
                               "--enveloped-signature", "--without-comments"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    fs::remove_all(dir);
}

// libxml2's C14N test vectors (tests/data/canon/vectors): each whole
// document in its form, and each subset that is one element's subtree.  An
// XPath subset "ancestor-or-self::X" is the subtree of the one element X;
// the options name it by an attribute whose value no other element has,
// taken for an ID.
TEST(CanonForms, Libxml2TestVectors) {
    const fs::path root = fs::path(CXW_CANON_DATA) / "vectors";
    struct Vector {
        const char *name, *args;
    };
    const char *const xmlNs = "{http://www.w3.org/XML/1998/namespace}";
    const std::string base = std::string("--id-attr '") + xmlNs + "base' --subtree-id ";
    const std::vector<std::pair<std::string, std::string>> subsets = {
        {"1-1-without-comments/xmlbase-prop-2", base + "/xmlbase1/"},
        {"1-1-without-comments/xmlbase-prop-3", base + "/xmlbase11/"},
        {"1-1-without-comments/xmlbase-prop-4", base + "/xmlbase111/"},
        {"1-1-without-comments/xmlbase-prop-5", base + "/xmlbase21/"},
        {"1-1-without-comments/xmlid-prop-1", "--subtree-id IdInterop"},
        {"1-1-without-comments/xmllang-prop-1",
         std::string("--id-attr '") + xmlNs + "lang' --subtree-id EN"},
        {"1-1-without-comments/xmlspace-prop-1",
         std::string("--id-attr '") + xmlNs + "space' --subtree-id true"},
        {"exc-without-comments/test-0", "--id-attr test --subtree-id ../baz"},
        {"exc-without-comments/test-1", "--id-attr test --subtree-id ../baz"},
        {"without-comments/test-2", std::string("--id-attr '") + xmlNs + "lang' --subtree-id en"},
        {"without-comments/test-3", "--id-attr test --subtree-id ../baz"},
    };
    int whole = 0, subset = 0;
    for (const char *form :
         {"with-comments", "without-comments", "exc-without-comments", "1-1-without-comments"}) {
        fs::path dir = root / "test/c14n" / form;
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".xml") continue;
            std::string name = entry.path().stem().string();
            std::string key = std::string(form) + "/" + name;
            SCOPED_TRACE(key);
            std::string args = std::string(form) == "with-comments" ? "" : "--without-comments";
            if (std::string(form) == "exc-without-comments") args += " --exclusive";
            if (std::string(form) == "1-1-without-comments") args += " --c14n11";
            fs::path ns = dir / (name + ".ns");
            if (fs::exists(ns)) {
                std::string list = readFile(ns);
                while (!list.empty() && (list.back() == '\n' || list.back() == ' '))
                    list.pop_back();
                args += " --prefixes '" + list + "'";
            }
            if (fs::exists(dir / (name + ".xpath"))) {
                auto it = std::find_if(subsets.begin(), subsets.end(),
                                       [&](const auto &s) { return s.first == key; });
                ASSERT_NE(it, subsets.end()) << "a subset no option expresses";
                args += " " + it->second;
                ++subset;
            } else {
                ++whole;
            }
            ToolRun r = runTool(args + " " + name + ".xml", dir);
            if (name == "example-5") {
                // It reads an external entity, which is never loaded.
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("external entity \"world.txt\" is not loaded"),
                          std::string::npos)
                    << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, readFile(root / "result/c14n" / form / name)) << args;
        }
    }
    EXPECT_EQ(whole, 18);
    EXPECT_EQ(subset, static_cast<int>(subsets.size()));
}

// ---- Memory ---------------------------------------------------------------

// Every form in constant memory: a document of about 40 MB streamed through
// a pipe (a signature first, then records with namespaces, xml: attributes
// and IDs) is canonicalized by each in a few megabytes, far below its size.
// GNU time measures the canonicalizer's peak resident memory alone (a
// process forked from the test would count the test's own).
TEST(CanonForms, EveryFormInConstantMemory) {
#ifdef CXW_FORMS_ASAN
    GTEST_SKIP() << "the address sanitizer's quarantine holds freed memory";
#endif
    if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time (Debian's time)";
    const std::string doc =
        "{ printf '<r xmlns=\"urn:r\" xmlns:m=\"urn:m\" Id=\"all\" xml:lang=\"en\">"
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:S/></ds:Signature>"
        "<b Id=\"b\">'; yes '<e m:a=\"1\" xml:space=\"preserve\"><m:f>t &amp; u</m:f><!--c--></e>' "
        "| "
        "head -n 600000; printf '</b></r>'; }";
    const fs::path peak =
        fs::path(::testing::TempDir()) / ("cxwforms.peak." + std::to_string(getpid()));
    for (const char *args :
         {"", "--exclusive", "--c14n11 --subtree-id b", "--exclusive --subtree-id all",
          "--exclusive --prefixes '#default m' --enveloped-signature --without-comments",
          "--enveloped-signature --subtree-id b"}) {
        SCOPED_TRACE(args);
        std::string cmd = doc + " | /usr/bin/time -f %M -o '" + peak.string() + "' '" +
                          CXW_CANON_TOOL "' " + args + " >/dev/null";
        int st = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        long kib = std::atol(readFile(peak).c_str());
        EXPECT_GT(kib, 0);
        EXPECT_LT(kib, 16 * 1024) << kib << " KiB";
    }
    fs::remove(peak);
}

// ---- Signatures ---------------------------------------------------------------

// Signed example documents (tests/data/canon/signed): the digest of each
// reference, computed as docs/canon.md tells, is the DigestValue its signer
// wrote.  Every reference there covers the whole document (URI="" or none)
// with the enveloped-signature transform and canonical XML 1.0 without
// comments.
TEST(CanonForms, SignedExamplesDigestAsTheirSigners) {
    const fs::path dir = fs::path(CXW_CANON_DATA) / "signed";
    int references = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xml") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string doc = readFile(entry.path());
        size_t at = doc.find("DigestValue>");
        ASSERT_NE(at, std::string::npos);
        std::string digest = doc.substr(at + 12, doc.find('<', at) - at - 12);
        ASSERT_NE(doc.find("xmldsig#enveloped-signature"), std::string::npos);
        ASSERT_NE(doc.find("xmldsig#sha1"), std::string::npos);
        ToolRun r = runTool("--enveloped-signature --without-comments '" +
                                entry.path().filename().string() + "'",
                            dir);
        ASSERT_EQ(r.status, 0) << r.err;
        fs::path canonical = fs::path(::testing::TempDir()) / "cxwforms.signed";
        std::ofstream(canonical, std::ios::binary) << r.out;
        std::string cmd = "openssl dgst -sha1 -binary '" + canonical.string() + "' | base64";
        std::string computed;
        if (std::FILE *p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p) != nullptr)
                computed += buf;
            pclose(p);
        }
        fs::remove(canonical);
        EXPECT_EQ(computed, digest + "\n");
        ++references;
    }
    EXPECT_GE(references, 4);
}

// The SignatureValue of each signed example verifies, with the signer's
// public key (rsapub.pem), over its SignedInfo canonicalized as its
// CanonicalizationMethod says: inclusive (whose root carries the namespace
// context of the signature and the document around it, SAML's in
// verify4-res.xml) or exclusive.  SignedInfo has no ID, so the test gives
// its start tag one and takes it out of the canonical bytes again: the
// signer's answer still decides.
TEST(CanonForms, SignedExamplesSignatureValuesVerify) {
    const fs::path data = fs::path(CXW_CANON_DATA) / "signed";
    fs::path dir = fs::path(::testing::TempDir()) / ("cxwforms.verify." + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(data / "rsapub.pem", dir / "rsapub.pem", fs::copy_options::overwrite_existing);
    int verified = 0;
    for (const auto &entry : fs::directory_iterator(data)) {
        if (entry.path().extension() != ".xml") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::string doc = readFile(entry.path());
        ASSERT_NE(doc.find("xmldsig#rsa-sha1"), std::string::npos);
        size_t tag = doc.find("SignedInfo>");
        ASSERT_NE(tag, std::string::npos);
        doc.insert(tag + std::strlen("SignedInfo"), " Id=\"cxw-si\"");
        std::ofstream(dir / "doc.xml", std::ios::binary) << doc;
        bool exclusive = doc.find("CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/"
                                  "xml-exc-c14n#\"") != std::string::npos;
        ASSERT_TRUE(exclusive || doc.find("CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/"
                                          "2001/REC-xml-c14n-20010315\"") != std::string::npos);
        ToolRun r = runTool(std::string(exclusive ? "--exclusive " : "") +
                                "--without-comments --subtree-id cxw-si doc.xml",
                            dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string given = " Id=\"cxw-si\"";
        size_t id = r.out.find(given);
        ASSERT_NE(id, std::string::npos);
        std::ofstream(dir / "signedinfo", std::ios::binary) << r.out.erase(id, given.size());
        size_t value = doc.find("SignatureValue>");
        ASSERT_NE(value, std::string::npos);
        value += 15;
        std::ofstream(dir / "value.b64", std::ios::binary)
            << doc.substr(value, doc.find('<', value) - value);
        std::string cmd = "cd '" + dir.string() +
                          "' && base64 -d -i value.b64 > value.bin && openssl dgst -sha1 -verify "
                          "rsapub.pem -signature value.bin signedinfo 2>&1";
        std::string said;
        if (std::FILE *p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p) != nullptr)
                said += buf;
            pclose(p);
        }
        EXPECT_EQ(said, "Verified OK\n");
        ++verified;
    }
    fs::remove_all(dir);
    EXPECT_GE(verified, 4);
}

} // namespace
