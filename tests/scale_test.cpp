// Many names: thousands of declared elements, attributes and namespaces are
// found again by every later declaration of the same name, and thousands of
// attributes given to one element in a random order come out in canonical
// order, among them names and namespace names that share their first bytes
// (which the writer's quick order key does not tell apart).  Checked by
// libxml2: the document means what was written and is its own canonical form.
//
// A million of each (declared element types, attributes and namespaces,
// attributes on one element, nesting depth, namespaces in scope, requests for
// the bindings of one namespace in scope): memory per item stays what it is
// for ten thousand, and the whole runs in seconds where a cost growing with
// what the writer holds would take hours; ctest's TIMEOUT for this program is
// the guard.  (How the times grow is measured by bench/growth.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/oracle.h"
#include "support/sink.h"

namespace {

using cxwtest::CaptureSink;
using cxwtest::ModelBuilder;

constUtf8 u(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.c_str());
}

TEST(Scale, DeclaredNamesAreFoundAgain) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwStatus st;
    std::vector<cxwNamespace> nss;
    std::vector<cxwElement> els;
    std::vector<cxwAttribute> ats;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        nss.push_back(cxwDeclareNamespace(w, u("urn:x:" + std::to_string(i)), nullptr, &st));
        ASSERT_NE(nss.back(), nullptr) << i;
        // The same local names in no namespace and in a namespace are
        // different names.
        els.push_back(cxwDeclareElement(w, nullptr, u("e" + std::to_string(i)), &st));
        els.push_back(cxwDeclareElement(w, nss.back(), u("e" + std::to_string(i)), &st));
        ats.push_back(cxwDeclareAttribute(w, nullptr, u("a" + std::to_string(i)), &st));
        ats.push_back(cxwDeclareAttribute(w, nss.back(), u("a" + std::to_string(i)), &st));
        ASSERT_TRUE(els.end()[-1] && els.end()[-2] && els.end()[-1] != els.end()[-2]);
        ASSERT_TRUE(ats.end()[-1] && ats.end()[-2] && ats.end()[-1] != ats.end()[-2]);
    }
    for (int i = n - 1; i >= 0; --i) {
        size_t k = size_t(i);
        EXPECT_EQ(cxwDeclareNamespace(w, u("urn:x:" + std::to_string(i)), nullptr, &st), nss[k]);
        EXPECT_EQ(cxwDeclareElement(w, nullptr, u("e" + std::to_string(i)), &st), els[2 * k]);
        EXPECT_EQ(cxwDeclareElement(w, nss[k], u("e" + std::to_string(i)), &st), els[2 * k + 1]);
        EXPECT_EQ(cxwDeclareAttribute(w, nullptr, u("a" + std::to_string(i)), &st), ats[2 * k]);
        EXPECT_EQ(cxwDeclareAttribute(w, nss[k], u("a" + std::to_string(i)), &st), ats[2 * k + 1]);
    }
    cxwDispose(w);
}

TEST(Scale, ManyAttributesInRandomOrderComeOutCanonical) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        CaptureSink sink;
        cxwStatus st;
        struct Given {
            cxwtest::NsName ns;
            std::string local;
            cxwAttribute handle;
        };
        std::vector<Given> attrs;
        // Namespace names that agree on their first 20 bytes and names that
        // agree on their first 10, besides short ones.
        std::vector<std::string> uris = {"http://example.org/", "http://example.org/a",
                                         "http://example.org/b/c", "urn:z"};
        std::vector<cxwNamespace> nss;
        for (const std::string &uri : uris)
            nss.push_back(cxwDeclareNamespace(w, u(uri), nullptr, &st));
        for (int i = 0; i < 3000; ++i) {
            std::string local = std::string(i % 3 ? "longcommon" : "n") +
                                std::to_string(rng() % 100000) + "_" + std::to_string(i);
            int which = int(rng() % 6);
            cxwNamespace ns = size_t(which) < uris.size() ? nss[size_t(which)] : nullptr;
            cxwtest::NsName nsName;
            if (ns) nsName = uris[size_t(which)];
            attrs.push_back({nsName, local, cxwDeclareAttribute(w, ns, u(local), &st)});
            ASSERT_NE(attrs.back().handle, nullptr);
        }
        std::shuffle(attrs.begin(), attrs.end(), rng);
        cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
        ModelBuilder m;
        m.startElement({}, "e");
        for (const Given &g : attrs) {
            std::string value = "v" + g.local;
            ASSERT_EQ(cxwAddAttribute(g.handle, u(value)), CXW_SUCCESS);
            m.attribute(g.ns, g.local, value);
        }
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        m.endElement();
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        EXPECT_TRUE(cxwtest::checkDocument(sink.out, m.doc()));
        cxwDispose(w);
    }
}

// Hooks that keep the bytes live and their peak; each block carries its size
// in front of it (16 bytes, so that the block stays aligned for anything).
struct Meter {
    long long live = 0, peak = 0;
    static void *alloc(void *ud, int n) {
        auto *m = static_cast<Meter *>(ud);
        char *p = static_cast<char *>(std::malloc(size_t(n) + 16));
        if (!p) return nullptr;
        std::memcpy(p, &n, sizeof n);
        m->live += n;
        m->peak = std::max(m->peak, m->live);
        return p + 16;
    }
    static void dealloc(void *ud, void *block) {
        char *p = static_cast<char *>(block) - 16;
        int n;
        std::memcpy(&n, p, sizeof n);
        static_cast<Meter *>(ud)->live -= n;
        std::free(p);
    }
};

cxwStatus countSend(void *, constUtf8) {
    return CXW_SUCCESS;
}
cxwStatus countSendBounded(void *, constUtf8, constUtf8) {
    return CXW_SUCCESS;
}
cxwStatus countFlush(void *) {
    return CXW_SUCCESS;
}
cxwSender discard = {countSend, countSendBounded, countFlush};

struct Dimension {
    const char *what;
    // n of the thing on w; false (with a failure recorded) when a call fails.
    std::function<void(cxwWriter, int)> run;
};

void declareElements(cxwWriter w, int n) {
    cxwStatus st;
    for (int pass = 0; pass < 2; ++pass) // the second pass finds them again
        for (int i = 0; i < n; ++i)
            ASSERT_NE(cxwDeclareElement(w, nullptr, u("e" + std::to_string(i)), &st), nullptr) << i;
}

void declareAttributes(cxwWriter w, int n) {
    cxwStatus st;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = n; i > 0; --i)
            ASSERT_NE(cxwDeclareAttribute(w, nullptr, u("a" + std::to_string(i)), &st), nullptr)
                << i;
}

void attributesOnOneElement(cxwWriter w, int n) {
    cxwStatus st;
    std::vector<cxwAttribute> attrs;
    for (int i = n; i > 0; --i) { // not in canonical order
        attrs.push_back(cxwDeclareAttribute(w, nullptr, u("a" + std::to_string(i)), &st));
        ASSERT_NE(attrs.back(), nullptr);
    }
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    ASSERT_EQ(cxwStartDocSender(w, &discard), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    for (cxwAttribute a : attrs)
        ASSERT_EQ(cxwAddAttribute(a, u("v")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
}

void nestNoNamespace(cxwWriter w, int n) {
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    ASSERT_EQ(cxwStartDocSender(w, &discard), CXW_SUCCESS);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS) << i;
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS) << i;
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
}

void declareNamespaces(cxwWriter w, int n) {
    cxwStatus st;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            // Every other one with a prefix of its own, the rest generated.
            std::string uri = "urn:n:" + std::to_string(i), prefix = "p" + std::to_string(i);
            ASSERT_NE(cxwDeclareNamespace(w, u(uri), i % 2 ? u(prefix) : nullptr, &st), nullptr)
                << i;
        }
    }
}

void namespacesInScope(cxwWriter w, int n) {
    cxwStatus st;
    std::vector<cxwElement> elements;
    for (int i = 0; i < n; ++i) {
        cxwNamespace ns = cxwDeclareNamespace(w, u("urn:s:" + std::to_string(i)), nullptr, &st);
        ASSERT_NE(ns, nullptr) << i;
        elements.push_back(cxwDeclareElement(w, ns, u("e"), &st));
    }
    ASSERT_EQ(cxwStartDocSender(w, &discard), CXW_SUCCESS);
    for (cxwElement e : elements)
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS) << i;
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
}

// One namespace bound to two prefixes on the root, and n nested elements
// that ask for one binding or the other in turn (nothing is written for
// them) and carry an attribute in that namespace: at every depth the
// element's and the attribute's binding are found among as many requests.
void bindingsAskedForAtEveryDepth(cxwWriter w, int n) {
    cxwStatus st;
    cxwNamespace ns = cxwDeclareNamespace(w, u("urn:one"), u("a"), &st);
    cxwElement e = cxwDeclareElement(w, ns, u("e"), &st);
    cxwAttribute x = cxwDeclareAttribute(w, ns, u("x"), &st);
    ASSERT_TRUE(ns && e && x);
    ASSERT_EQ(cxwStartDocSender(w, &discard), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(ns, u("a")), CXW_SUCCESS);
    ASSERT_EQ(cxwAddNamespace(ns, u("b")), CXW_SUCCESS);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
        ASSERT_EQ(cxwAddNamespace(ns, u(i % 2 ? "a" : "b")), CXW_SUCCESS) << i;
        ASSERT_EQ(cxwAddAttribute(x, u("v")), CXW_SUCCESS) << i;
    }
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS) << i;
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
}

// The peak of the writer's memory for n of the dimension, per item.
double peakPerItem(const Dimension &d, int n) {
    Meter m;
    cxwWriter w = cxwNew(&Meter::alloc, &Meter::dealloc, &m);
    long long base = m.live;
    d.run(w, n);
    cxwDispose(w);
    EXPECT_EQ(m.live, 0) << d.what;
    return double(m.peak - base) / n;
}

TEST(Scale, AMillionOfEachInProportionalMemory) {
    const Dimension dims[] = {
        {"declared element types", declareElements},
        {"declared attributes", declareAttributes},
        {"attributes on one element", attributesOnOneElement},
        {"nesting depth in no namespace", nestNoNamespace},
        {"declared namespaces", declareNamespaces},
        {"namespaces in scope", namespacesInScope},
        {"bindings of one namespace asked for at every depth", bindingsAskedForAtEveryDepth},
    };
    // CXW_SCALE_N sets the large count (the valgrind step takes fewer).
    const char *env = std::getenv("CXW_SCALE_N");
    const int n = env ? std::max(10000, std::atoi(env)) : 1000000;
    for (const Dimension &d : dims) {
        SCOPED_TRACE(d.what);
        double small = peakPerItem(d, 10000);
        if (::testing::Test::HasFatalFailure()) return;
        double large = peakPerItem(d, n);
        if (::testing::Test::HasFatalFailure()) return;
        // Tables that double when full may hold up to twice what a smaller
        // run's hold per item; nothing may grow with the square.
        EXPECT_LT(large, 2 * small + 16)
            << small << " bytes per item for 10^4, " << large << " for " << n;
        std::printf("[ figures  ] %s: %.1f bytes per item for 10^4, %.1f for %d\n", d.what, small,
                    large, n);
    }
}

} // namespace
