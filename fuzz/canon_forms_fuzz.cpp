// Fuzz target for cxwcanon's forms: the first byte chooses the options (the
// form, comments, the enveloped signature, a subtree by one of four IDs, a
// PrefixList, an ID attribute in a namespace), the rest is the document.
// Whatever the bytes, a refusal is one line; an accepted document's output
// parses and is a fixed point of the canonicalizer's inclusive form; and
// where libxml2 reads the input too (no entity declarations, no parameter
// entities, no xml:base in 1.1: where libxml2 departs from the standards,
// docs/canon.md), the output equals libxml2's canonical form in that form,
// an ID found on no element or several is refused, and the output of a
// refused document is the start of libxml2's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "canon.h"
#include "canonRun.h"
#include "support/oracle.h"

namespace {

struct Stats {
    long accepted = 0, refused = 0, sameAsLibxml2 = 0;
    ~Stats() {
        if (std::getenv("CXW_FUZZ_STATS"))
            std::fprintf(stderr,
                         "documents finished %ld (as libxml2 writes them %ld), refused %ld\n",
                         accepted, sameAsLibxml2, refused);
    }
} gStats;

using cxwfuzz::fault;
using cxwfuzz::run;

const char *const kIds[] = {"a", "b", "i0", "i1"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    if (size == 0) return 0;
    unsigned bits = data[0];
    std::string in(reinterpret_cast<const char *>(data) + 1, size - 1);
    using Mode = cxwtest::C14nForm::Mode;
    cxwtest::C14nForm form;
    canon::Options options;
    static const Mode modes[] = {Mode::Inclusive10, Mode::Exclusive10, Mode::Inclusive11,
                                 Mode::Exclusive10};
    form.mode = modes[bits & 3];
    options.form = form.mode == Mode::Exclusive10   ? canon::Options::Form::Exclusive10
                   : form.mode == Mode::Inclusive11 ? canon::Options::Form::Inclusive11
                                                    : canon::Options::Form::Inclusive10;
    form.comments = options.comments = (bits & 4) == 0;
    form.envelopedSignature = options.envelopedSignature = (bits & 8) != 0;
    if (bits & 16) {
        form.subtreeId = kIds[(bits >> 5) & 3];
        options.hasSubtree = true;
        options.subtreeId = *form.subtreeId;
        if (bits & 128) {
            form.idAttributes = {{"urn:x", "ref"}};
            options.idAttributes = {"{urn:x}ref"};
        }
    } else if ((bits & 128) && form.mode == Mode::Exclusive10) {
        form.prefixes = options.inclusivePrefixes = {"#default", "p"};
    }

    std::string out, error;
    bool ok = run(in, options, &out, &error);
    if (!ok && (error.empty() || error.find('\n') != std::string::npos))
        fault("refused without one line of reason: " + error, in);
    ++(ok ? gStats.accepted : gStats.refused);
    canon::Options inclusive;
    inclusive.comments = form.comments;
    if (ok && !out.empty()) {
        cxwtest::XDoc model;
        auto parsed = cxwtest::parseModel(out, &model);
        if (!parsed) fault("output does not parse: " + std::string(parsed.message()), in);
        std::string again, why;
        if (!run(out, inclusive, &again, &why)) fault("output refused: " + why, in);
        if (again != out) fault("output changed by the inclusive form", in);
    }

    // libxml2 as the oracle where it reads the input as the standards do.
    if (in.find("<!ENTITY") != std::string::npos || in.find('%') != std::string::npos) return 0;
    if (form.mode == Mode::Inclusive11 && in.find("base") != std::string::npos) return 0;
    if (!ok && error.find("not declared in the document") != std::string::npos) return 0;
    std::string expected;
    int matches = 1;
    auto lib = cxwtest::libxml2CanonicalForm(in, form, &expected, &matches);
    if (!lib) return 0;
    if (!ok && matches == 1 && error.find("has the ID") != std::string::npos)
        fault("refused the ID of the one element that has it: " + error, in);
    if (matches != 1) {
        if (ok) fault("accepted an ID that " + std::to_string(matches) + " elements have", in);
        return 0;
    }
    if (ok && out != expected)
        fault("output differs from libxml2's:\n  cxwcanon: " + cxwtest::quoted(out) +
                  "\n  libxml2:  " + cxwtest::quoted(expected),
              in);
    if (ok) ++gStats.sameAsLibxml2;
    if (!ok && expected.compare(0, out.size(), out) != 0)
        fault("output before the fault (" + error + ") is not the start of libxml2's:\n  " +
                  "cxwcanon: " + cxwtest::quoted(out) +
                  "\n  libxml2:  " + cxwtest::quoted(expected),
              in);
    return 0;
}
