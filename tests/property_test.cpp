// Randomized documents through the whole writing interface, each checked by
// libxml2: every document whose calls were all accepted must mean what its
// calls said and must be its own canonical form.
//
// The sessions come from tests/support/session.h; their calls are generated
// up front from a seed, then executed while the expected model is built
// from the calls that succeeded.  CXW_PROPERTY_DOCS sets the number of
// documents (default 3000), CXW_PROPERTY_SEED the first seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/session.h"

namespace {

using namespace cxwtest::session;

// Draws sessions of calls from consecutive seeds, runs each in an Executor of its own and adds up
// the outcomes until enough documents have been seen. An accepted document that carries a failure
// text fails the test. For the first three of these, shrink() cuts the whole session down by
// asking fails() about ever shorter trials, and the full and the shrunk calls are printed. A trial
// counts as failing for whatever failure comes first, so the shrunk session may fail in another
// way than the original.
bool fails(const std::vector<Call> &calls) {
    Executor ex;
    return !ex.run(calls).firstFailure().empty();
}

// Removes calls while the failure stays: chunks first, then single calls.
std::vector<Call> shrink(std::vector<Call> calls) {
    // Each trial executes a whole session, so this bounds the time spent. When it runs out, calls
    // still holds a sequence that fails, because only failing trials replace it.
    int budget = 3000;
    // Twenty calls are tried in chunks of 10, 5, 2 and 1 if none can go. An empty list or a single
    // call gives chunk 0 and comes back unchanged.
    for (size_t chunk = calls.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
        bool progress = true;
        // A pass that removed something is repeated at the same size, since a chunk that was
        // needed before may have become removable.
        while (progress && budget > 0) {
            progress = false;
            // A tail shorter than the chunk is left for smaller sizes: of 7 calls in chunks of 3,
            // the last is first tried alone.
            for (size_t at = 0; at + chunk <= calls.size() && budget > 0;) {
                std::vector<Call> trial(calls.begin(), calls.begin() + at);
                trial.insert(trial.end(), calls.begin() + at + chunk, calls.end());
                --budget;
                if (fails(trial)) {
                    // The position stays, because the calls behind the removed chunk have moved
                    // down to it.
                    calls.swap(trial);
                    progress = true;
                } else {
                    at += chunk;
                }
            }
        }
        if (chunk == 1) break;
    }
    return calls;
}

std::string listing(const std::vector<Call> &calls, int from = 0, int to = -1) {
    std::string r;
    // Both bounds are inclusive and a negative one means the last call. An empty list gives -1
    // here, so the loop does not run.
    if (to < 0) to = static_cast<int>(calls.size()) - 1;
    for (int i = from; i <= to && i < static_cast<int>(calls.size()); ++i)
        r += "  " + show(calls[i]) + "\n";
    return r;
}

unsigned long envNumber(const char *name, unsigned long dflt) {
    const char *v = std::getenv(name);
    if (v == nullptr || *v == '\0') return dflt;
    // Text that does not begin with a number yields 0, not the default.
    return std::strtoul(v, nullptr, 10);
}

TEST(Property, AcceptedDocumentsMeanTheirCallsAndAreCanonical) {
    const unsigned long wanted = envNumber("CXW_PROPERTY_DOCS", 3000);
    unsigned long seed = envNumber("CXW_PROPERTY_SEED", 1);
    unsigned long docs = 0, accepted = 0, sessions = 0, stuck = 0;
    std::map<K, int> succeeded;
    std::map<std::string, int> refusals;
    int reported = 0;
    while (docs < wanted) {
        const unsigned sessionSeed = static_cast<unsigned>(seed++);
        Generator gen(sessionSeed);
        // The number of documents, 1 to 4, comes from a second engine seeded from the same value,
        // so one seed fixes the whole session.
        std::mt19937 sizes(sessionSeed ^ 0x9e3779b9u);
        int ndocs = 1 + static_cast<int>(sizes() % 4);
        std::vector<Call> calls = gen.session(ndocs);
        Executor ex;
        Outcome out = ex.run(calls);
        ++sessions;
        // The count rises only for stuck sessions, and those after the third are counted but not
        // listed. They stay out of reported, as ADD_FAILURE already fails the test.
        if (out.stuck && ++stuck <= 3)
            ADD_FAILURE() << "session seed " << sessionSeed
                          << ": a document could not be brought to its end:\n"
                          << listing(calls);
        for (auto &kv : out.succeeded)
            succeeded[kv.first] += kv.second;
        for (auto &kv : out.refusals)
            refusals[kv.first] += kv.second;
        for (const auto &d : out.docs) {
            ++docs;
            if (d.accepted) ++accepted;
            if (d.accepted && !d.failure.empty() && reported < 3) {
                ++reported;
                std::vector<Call> small = shrink(calls);
                ADD_FAILURE() << "session seed " << sessionSeed
                              << " (CXW_PROPERTY_SEED=" << sessionSeed << "), document of calls "
                              << d.firstCall << ".." << d.lastCall << ":\n"
                              << d.failure << "\nits session:\n"
                              << listing(calls) << "shrunk to " << small.size() << " calls:\n"
                              << listing(small) << "failure of the shrunk session: "
                              << Executor().run(small).firstFailure();
            } else if (d.accepted && !d.failure.empty()) {
                // Later failures are only counted, which spares up to 3000 shrinking runs for
                // each.
                ++reported;
            }
        }
    }
    std::printf(
        "%lu sessions, %lu documents, %lu fully accepted, %lu stuck sessions, %d failures\n",
        sessions, docs, accepted, stuck, reported);
    std::printf("first refused call of the documents not fully accepted:\n");
    for (const auto &kv : refusals)
        std::printf("  %6d  %s\n", kv.second, kv.first.c_str());
    EXPECT_EQ(reported, 0);
    // Integer form of a 70 percent floor: of 3000 documents at least 2100 must be accepted.
    EXPECT_GE(accepted * 10, docs * 7) << "the generator produces too few valid documents";
    // Every kind of call succeeded at least once.
    for (K k : {K::DeclareNs,       K::DeclareElement, K::DeclareAttribute, K::StartDocSender,
                K::StartDocFile,    K::StartElement,   K::StartLiteral,     K::AddNamespace,
                K::UnsetDefault,    K::AddAttribute,   K::AddBoundedAttr,   K::AddCountedAttr,
                K::AddPrefixedAttr, K::AddAttrLiteral, K::AddText,          K::AddBounded,
                K::AddCounted,      K::AddCharacter,   K::Comment,          K::PI,
                K::EndElement,      K::EndDocument})
        EXPECT_GT(succeeded[k], 0) << "no successful call of kind " << static_cast<int>(k);
}

} // namespace
