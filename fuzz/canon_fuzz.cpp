// Fuzz target for cxwcanon's core: any bytes as a document, with comments
// and without.  When the canonicalizer accepts them, its output must parse,
// be its own canonical form and come back unchanged from the canonicalizer,
// and equal libxml2's canonical form of the input wherever libxml2 reads the
// input too.  When it refuses them, the reason is one line, and what was
// written is the start of libxml2's canonical form where libxml2 reads the
// input (so nothing past the fault was written).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canon.h"
#include "canonRun.h"
#include "support/oracle.h"

namespace {

// CXW_FUZZ_STATS=1 prints, at exit, how many documents were checked; run.sh
// shows the line, which begins as the calls target's does.
struct Stats {
    long accepted = 0, refused = 0, sameAsLibxml2 = 0, startOfLibxml2 = 0;
    ~Stats() {
        if (std::getenv("CXW_FUZZ_STATS"))
            std::fprintf(stderr,
                         "documents finished %ld (as libxml2 writes them %ld), refused %ld "
                         "(output the start of libxml2's %ld)\n",
                         accepted, sameAsLibxml2, refused, startOfLibxml2);
    }
} gStats;

using cxwfuzz::fault;

bool run(const std::string &in, bool comments, std::string *out, std::string *error) {
    canon::Options options;
    options.comments = comments;
    return cxwfuzz::run(in, options, out, error);
}

// libxml2 refuses to canonicalize a namespace name it does not take for a
// URI; the canonicalizer refuses relative ones only.
bool libxml2CannotCanonicalize(const ::testing::AssertionResult &r) {
    return std::strstr(r.message(), "libxml2 cannot canonicalize") != nullptr;
}

// A carriage return that a character reference puts into an entity's value
// stays one when the entity is expanded (&#xD; in canonical text); libxml2
// makes it a line feed.  Where the input declares entities, both forms are
// compared as line feeds.
std::string crAsLineFeed(std::string s) {
    for (size_t at = 0; (at = s.find("&#xD;", at)) != std::string::npos;)
        s.replace(at, 5, "\n");
    return s;
}

void check(const std::string &in, bool comments) {
    std::string out, error;
    bool ok = run(in, comments, &out, &error);
    if (!ok && (error.empty() || error.find('\n') != std::string::npos))
        fault("refused without one line of reason: " + error, in);
    ++(ok ? gStats.accepted : gStats.refused);
    if (ok) {
        cxwtest::XDoc model;
        auto parsed = cxwtest::parseModel(out, &model);
        if (!parsed) fault("output does not parse: " + std::string(parsed.message()), in);
        auto canonical = cxwtest::isCanonical(out);
        if (!canonical && !libxml2CannotCanonicalize(canonical))
            fault("output is not canonical: " + std::string(canonical.message()), in);
        std::string again, why;
        if (!run(out, comments, &again, &why)) fault("output refused: " + why, in);
        if (again != out) fault("output changed by a second run", in);
    }
    // libxml2 as the oracle, with its amplification limits off: not on input
    // the canonicalizer refused that declares entities (it may have refused
    // an expansion libxml2 would then make), nor where it refuses external
    // declarations libxml2 passes over.
    if (!ok && (in.find("<!ENTITY") != std::string::npos ||
                error.find("not declared in the document") != std::string::npos))
        return;
    // Nor where the DTD may refer to parameter entities: libxml2 processes
    // the declarations after one it does not read, which XML forbids.
    if (in.find("<!DOCTYPE") != std::string::npos && in.find('%') != std::string::npos) return;
    std::string expected;
    auto lib = cxwtest::libxml2Canonical(in, comments, &expected);
    if (!lib) return;
    if (in.find("<!ENTITY") != std::string::npos) {
        out = crAsLineFeed(out);
        expected = crAsLineFeed(expected);
    }
    if (ok && out != expected)
        fault("output differs from libxml2's:\n  cxwcanon: " + cxwtest::quoted(out) +
                  "\n  libxml2:  " + cxwtest::quoted(expected),
              in);
    ++(ok ? gStats.sameAsLibxml2 : gStats.startOfLibxml2);
    if (!ok && expected.compare(0, out.size(), out) != 0)
        fault("output before the fault (" + error + ") is not the start of libxml2's:\n  " +
                  "cxwcanon: " + cxwtest::quoted(out) +
                  "\n  libxml2:  " + cxwtest::quoted(expected),
              in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    std::string in(reinterpret_cast<const char *>(data), size);
    check(in, true);
    check(in, false);
    return 0;
}
