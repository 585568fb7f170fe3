// Growth table: the time and the peak memory of the writer for 10^3 to 10^6
// of one thing at a time (nesting depth, attributes on one element, declared
// element types, attributes and namespaces, namespaces in scope), so that the
// way each cost grows can be read off: the time per item stays flat when the
// cost is linear and grows tenfold per row when it is quadratic.  Each cell
// is the best of three runs.  Memory is counted by the writer's hooks (bytes
// obtained and not yet released), the output goes to a sender that only
// counts it.  A size is left out when the time it would take, going by the
// growth seen so far (at least tenfold), is over the budget
// (CXW_GROWTH_BUDGET seconds, default 30).
//
//   cxw_growth                  # markdown table on standard output
//   cxw_growth 100000           # up to 10^5 only
//   cxw_growth 1000000 declared # the columns whose title holds "declared"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// Hooks that count the bytes live and their peak; each block carries its
// size in front of it (16 bytes, so the block stays aligned for anything).
struct Meter {
    long long live = 0, peak = 0;
    unsigned long long outBytes = 0;
    static void *alloc(void *ud, int n) {
        auto *m = static_cast<Meter *>(ud);
        char *p = static_cast<char *>(std::malloc(size_t(n) + 16));
        if (!p) return nullptr;
        std::memcpy(p, &n, sizeof n);
        m->live += n;
        if (m->live > m->peak) m->peak = m->live;
        return p + 16;
    }
    static void dealloc(void *ud, void *block) {
        auto *m = static_cast<Meter *>(ud);
        char *p = static_cast<char *>(block) - 16;
        int n;
        std::memcpy(&n, p, sizeof n);
        m->live -= n;
        std::free(p);
    }
    static cxwStatus send(void *ud, constUtf8 t) {
        static_cast<Meter *>(ud)->outBytes += std::strlen(reinterpret_cast<const char *>(t));
        return CXW_SUCCESS;
    }
    static cxwStatus sendBounded(void *ud, constUtf8 s, constUtf8 e) {
        static_cast<Meter *>(ud)->outBytes += size_t(e - s);
        return CXW_SUCCESS;
    }
    static cxwStatus flush(void *) { return CXW_SUCCESS; }
};

cxwSender sender = {&Meter::send, &Meter::sendBounded, &Meter::flush};

std::string name(const char *stem, int i) {
    return stem + std::to_string(i);
}

bool ok(cxwStatus st, const char *what) {
    if (st == CXW_SUCCESS) return true;
    std::fprintf(stderr, "%s failed with %d\n", what, int(st));
    std::exit(1);
}

void check(const void *handle, const char *what) {
    if (!handle) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
}

// Each workload does n of its thing on a fresh writer, whole documents
// included, and is timed from its first call to cxwDispose.
void depth(cxwWriter w, int n) {
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    check(e, "declare");
    ok(cxwStartDocSender(w, &sender), "start");
    for (int i = 0; i < n; ++i)
        ok(cxwStartElement(e), "start element");
    for (int i = 0; i < n; ++i)
        ok(cxwEndElement(w), "end element");
    ok(cxwEndDocument(w), "end");
}

void attributesOnOneElement(cxwWriter w, int n) {
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    check(e, "declare");
    std::vector<cxwAttribute> attrs;
    for (int i = 0; i < n; ++i) {
        // Declared and added in an order that is not the canonical one.
        attrs.push_back(cxwDeclareAttribute(w, nullptr, u(name("a", n - i).c_str()), &st));
        check(attrs.back(), "declare attribute");
    }
    ok(cxwStartDocSender(w, &sender), "start");
    ok(cxwStartElement(e), "start element");
    for (cxwAttribute a : attrs)
        ok(cxwAddAttribute(a, u("v")), "attribute");
    ok(cxwEndElement(w), "end element");
    ok(cxwEndDocument(w), "end");
}

void declaredElementTypes(cxwWriter w, int n) {
    cxwStatus st;
    for (int i = 0; i < n; ++i)
        check(cxwDeclareElement(w, nullptr, u(name("e", i).c_str()), &st), "declare");
    // Declared again: the lookups.
    for (int i = 0; i < n; ++i)
        check(cxwDeclareElement(w, nullptr, u(name("e", i).c_str()), &st), "declare");
}

void declaredAttributes(cxwWriter w, int n) {
    cxwStatus st;
    for (int i = 0; i < n; ++i)
        check(cxwDeclareAttribute(w, nullptr, u(name("a", n - i).c_str()), &st), "declare");
    for (int i = 0; i < n; ++i)
        check(cxwDeclareAttribute(w, nullptr, u(name("a", n - i).c_str()), &st), "declare");
}

void declaredNamespaces(cxwWriter w, int n) {
    cxwStatus st;
    // Every other one with a prefix of its own, the rest generated; then
    // the lookups.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i)
            check(cxwDeclareNamespace(w, u(name("urn:d", i).c_str()),
                                      i % 2 ? u(name("p", i).c_str()) : nullptr, &st),
                  "declare namespace");
}

void namespacesInScope(cxwWriter w, int n) {
    cxwStatus st;
    std::vector<cxwElement> elems;
    for (int i = 0; i < n; ++i) {
        cxwNamespace ns =
            cxwDeclareNamespace(w, u(name("urn:n", i).c_str()), u(name("p", i).c_str()), &st);
        check(ns, "declare namespace");
        elems.push_back(cxwDeclareElement(w, ns, u("e"), &st));
        check(elems.back(), "declare element");
    }
    ok(cxwStartDocSender(w, &sender), "start");
    for (cxwElement e : elems)
        ok(cxwStartElement(e), "start element");
    for (int i = 0; i < n; ++i)
        ok(cxwEndElement(w), "end element");
    ok(cxwEndDocument(w), "end");
}

struct Row {
    const char *what;
    void (*run)(cxwWriter, int);
};

} // namespace

int main(int argc, char **argv) {
    int top = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const char *b = std::getenv("CXW_GROWTH_BUDGET");
    double budget = b ? std::atof(b) : 30.0;
    const Row rows[] = {
        {"nesting depth (no namespace)", depth},
        {"attributes on one element", attributesOnOneElement},
        {"declared element types", declaredElementTypes},
        {"declared attributes", declaredAttributes},
        {"declared namespaces", declaredNamespaces},
        {"namespaces in scope", namespacesInScope},
    };
    const char *only = argc > 2 ? argv[2] : "";
    std::vector<int> sizes;
    for (int n = 1000; n <= top; n *= 10)
        sizes.push_back(n);
    std::printf("| n |");
    for (const Row &r : rows)
        if (std::strstr(r.what, only)) std::printf(" %s |", r.what);
    std::printf("\n|---:|");
    for (const Row &r : rows)
        if (std::strstr(r.what, only)) std::printf("---|");
    std::printf("\n");
    std::vector<double> last(sizeof rows / sizeof rows[0], 0), growth(last.size(), 10);
    for (int n : sizes) {
        std::printf("| %d |", n);
        for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
            if (!std::strstr(rows[i].what, only)) continue;
            if (last[i] * growth[i] > budget) {
                std::printf(" (over budget) |");
                std::fflush(stdout);
                continue;
            }
            // The best of three runs, against the machine's noise.
            double s = 0;
            long long peak = 0;
            for (int run = 0; run < 3; ++run) {
                Meter m;
                auto t0 = std::chrono::steady_clock::now();
                cxwWriter w = cxwNew(&Meter::alloc, &Meter::dealloc, &m);
                check(w, "cxwNew");
                rows[i].run(w, n);
                cxwDispose(w);
                double t =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (run == 0 || t < s) s = t;
                peak = m.peak;
                if (s * 3 > budget) break; // one run is enough for the largest
            }
            std::printf(" %.3f s, %.0f ns each", s, s * 1e9 / n);
            if (last[i] > 0 && s / last[i] > growth[i]) growth[i] = s / last[i];
            std::printf(", %.1f MiB |", double(peak) / (1 << 20));
            std::fflush(stdout);
            last[i] = s;
        }
        std::printf("\n");
    }
    return 0;
}
