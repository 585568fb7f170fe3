// The writer object: memory hooks, release on disposal and on failure,
// container growth as seen by the allocator, messages and version.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/alloc.h"
#include "support/messages.h"

using cxw_test::CountingAlloc;

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}
constUtf8 u(const std::string &s) {
    return u(s.c_str());
}

// Runs body between the start and the end of a document on a temporary
// stream (the writer's userData belongs to the allocator) and returns the bytes.
template <class Body> std::string onStream(cxwWriter w, Body body) {
    FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    body();
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += (char)c;
    std::fclose(f);
    return s;
}

bool nsWellFormed(const std::string &doc) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr d = xmlCtxtReadMemory(ctxt, doc.data(), (int)doc.size(), "mem.xml", nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    bool ok = d && ctxt->wellFormed && ctxt->nsWellFormed;
    xmlFreeDoc(d);
    xmlFreeParserCtxt(ctxt);
    return ok;
}

// Declarations and a document that use every kind of block the writer
// allocates: namespace, element and attribute records, prefixes, grown
// lists, a deep stack and grown value buffers.
void exercise(cxwWriter w) {
    cxwStatus st;
    cxwNamespace d = cxwDeclareNamespace(w, u("urn:default"), u(""), &st);
    cxwNamespace p = cxwDeclareNamespace(w, u("urn:p"), u("p"), &st);
    ASSERT_TRUE(d && p);
    std::vector<cxwElement> elems;
    std::vector<cxwAttribute> attrs;
    for (int i = 0; i < 25; ++i) {
        cxwNamespace n = cxwDeclareNamespace(w, u("urn:gen" + std::to_string(i)), nullptr, &st);
        ASSERT_NE(n, nullptr);
        elems.push_back(cxwDeclareElement(w, i % 2 ? n : d, u("e" + std::to_string(i)), &st));
        attrs.push_back(
            cxwDeclareAttribute(w, i % 3 ? p : nullptr, u("a" + std::to_string(i)), &st));
        ASSERT_TRUE(elems.back() && attrs.back());
    }
    std::string doc = onStream(w, [&] {
        std::string big(500, 'v');
        for (size_t i = 0; i < elems.size(); ++i) {
            ASSERT_EQ(cxwStartElement(elems[i]), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(attrs[i], u(big)), CXW_SUCCESS);
        }
        for (size_t i = 0; i < elems.size(); ++i)
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    });
    EXPECT_TRUE(nsWellFormed(doc)) << doc;
}

TEST(Memory, DisposeReleasesEveryBlockAndTheRecordLast) {
    CountingAlloc mem;
    cxwWriter w = mem.newWriter();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(mem.log.front().isAlloc);
    EXPECT_LT(mem.log.front().size, 4096) << "the character table is shared, not in the record";
    exercise(w);
    cxwDispose(w);
    EXPECT_EQ(mem.live, 0);
    EXPECT_EQ(mem.foreign, 0);
    ASSERT_FALSE(mem.log.back().isAlloc);
    EXPECT_EQ(mem.log.back().block, mem.log.front().block) << "the record is released last";
    EXPECT_EQ(mem.log.front().block, (void *)w);
}

TEST(Memory, NewFailingAtEveryAllocationLeavesNothing) {
    CountingAlloc clean;
    cxwWriter w = clean.newWriter();
    ASSERT_NE(w, nullptr);
    cxwDispose(w);
    EXPECT_EQ(clean.allocs, 1) << "a new writer takes one block: its own";
    for (long k = 1; k <= clean.allocs; ++k) {
        CountingAlloc mem;
        mem.failAt = k;
        EXPECT_EQ(mem.newWriter(), nullptr) << "allocation " << k << " of " << clean.allocs;
        EXPECT_EQ(mem.live, 0) << "allocation " << k << " of " << clean.allocs;
        EXPECT_EQ(mem.foreign, 0);
    }
}

// Blocks from an arena the test owns: with an alloc hook and no dealloc hook
// the writer must release nothing itself (free() of an arena block would abort).
struct Arena {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(16 << 20);
    size_t used = 0;
    long allocs = 0;
    static void *alloc(void *ud, int size) {
        Arena *a = static_cast<Arena *>(ud);
        size_t n = ((size_t)size + 15) & ~(size_t)15;
        if (a->used + n > a->bytes.size()) return nullptr;
        void *p = a->bytes.data() + a->used;
        a->used += n;
        ++a->allocs;
        return p;
    }
};

TEST(Memory, AllocHookWithoutDeallocReleasesNothing) {
    Arena arena;
    cxwWriter w = cxwNew(Arena::alloc, nullptr, &arena);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cxwGetDealloc(w), nullptr);
    exercise(w);
    long before = arena.allocs;
    cxwDispose(w);
    EXPECT_EQ(arena.allocs, before);
}

TEST(Memory, NoHooksUsesTheHeap) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(cxwGetAlloc(w), nullptr);
    EXPECT_EQ(cxwGetDealloc(w), nullptr);
    exercise(w);
    cxwDispose(w); // leaks show under LeakSanitizer
    cxwDispose(nullptr);
}

TEST(Memory, HookAndUserDataSettersTakeEffectAtOnce) {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    int tag = 0;
    cxwSetUserData(w, &tag);
    EXPECT_EQ(cxwGetUserData(w), &tag);

    CountingAlloc mem;
    cxwSetUserData(w, &mem);
    cxwSetAlloc(w, CountingAlloc::alloc);
    cxwSetDealloc(w, CountingAlloc::dealloc);
    EXPECT_EQ(cxwGetAlloc(w), &CountingAlloc::alloc);
    EXPECT_EQ(cxwGetDealloc(w), &CountingAlloc::dealloc);
    // The first names fit in the writer's own block; the next ones need
    // memory, which comes through the new hook.
    cxwStatus st;
    for (int i = 0; i < 1000 && mem.allocs == 0; ++i)
        ASSERT_NE(cxwDeclareElement(w, nullptr, u("late" + std::to_string(i)), &st), nullptr);
    EXPECT_GT(mem.allocs, 0) << "declarations after the change go through the new hook";
    cxwDispose(w);
    EXPECT_EQ(mem.live, 0);
    EXPECT_GT(mem.foreign, 0) << "blocks from before the change are released through the new hook";
}

TEST(Memory, VersionAndMessages) {
    EXPECT_STREQ(cxwGetVersion(), "beta5");
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(cxwLastErrorMessage(w), "Success");
    for (int code = 0; code <= 21; ++code)
        EXPECT_STREQ(cxwGetErrorMessage(w, (cxwStatus)code), cxwtest::kStatusMessages[code])
            << code;
    EXPECT_EQ(cxwGetErrorMessage(w, CXW_SEQUENCE_ERROR), std::string("Call out of sequence"));
    for (int code : {22, 99, 100, 1000, -1, 0x7FFFFFFF}) {
        const char *m = cxwGetErrorMessage(w, (cxwStatus)code);
        ASSERT_NE(m, nullptr) << code;
        EXPECT_STREQ(m, "Unknown status") << code;
    }
    cxwDispose(w);
}

// ---- Growth rules --------------------------------------------------------------

class Growth : public ::testing::Test {
  protected:
    void SetUp() override {
        w = mem.newWriter();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        cxwDispose(w);
        EXPECT_EQ(mem.live, 0) << "a block was lost";
        EXPECT_EQ(mem.foreign, 0);
    }
    cxwElement declareElement(int i, cxwStatus *st) {
        return cxwDeclareElement(w, nullptr, u("e" + std::to_string(i)), st);
    }
    bool allocated(size_t from, int size) {
        for (int s : mem.allocSizesSince(from))
            if (s == size) return true;
        return false;
    }
    CountingAlloc mem;
    cxwWriter w = nullptr;
};

// Records and names come from blocks that double from 4 KiB to 64 KiB (a
// longer name gets a block of its own size), not one allocation each.
TEST_F(Growth, NamesComeInBlocksUpTo64KiB) {
    cxwStatus st;
    std::vector<cxwElement> els;
    size_t from = mem.log.size();
    for (int i = 0; i < 20000; ++i) {
        els.push_back(declareElement(i, &st));
        ASSERT_NE(els.back(), nullptr) << i;
    }
    std::vector<int> sizes = mem.allocSizesSince(from);
    // The blocks, and the element index doubling from 16 slots to 64 Ki.
    EXPECT_LT(sizes.size(), 60u) << "an allocation per block, not per name";
    std::vector<int> blocks;
    for (int s : sizes)
        if (s % 4096 == 0 && s <= 65536 && (s & (s - 1)) == 0) blocks.push_back(s);
    ASSERT_GE(blocks.size(), 6u);
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.begin() + 6),
              (std::vector<int>{4096, 8192, 16384, 32768, 65536, 65536}));
    const std::string longName(100000, 'n');
    from = mem.log.size();
    ASSERT_NE(cxwDeclareAttribute(w, nullptr, u(longName), &st), nullptr);
    sizes = mem.allocSizesSince(from);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GT(sizes[0], 200000);
    EXPECT_LT(sizes[0], 200000 + 1024);
    // Every name is found again: nothing was moved or overwritten.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(declareElement(i, &st), els[size_t(i)]) << i;
}

// A block refused leaves the writer as it was: the declaration reports
// CXW_ALLOC_FAILED, no block stays behind, and it succeeds once memory is
// back.  A namespace's record and its prefix's declaration are taken
// separately, so the second may be refused after the first was taken.
TEST_F(Growth, RefusedBlockLeavesTheWriterAsItWas) {
    cxwStatus st;
    for (const bool withPrefix : {false, true}) {
        for (int i = 0;; ++i) {
            ASSERT_LT(i, 1000) << "no block was needed";
            std::string uri = "urn:" + std::to_string(withPrefix) + ":" + std::to_string(i);
            std::string prefix = "p" + std::to_string(withPrefix) + "x" + std::to_string(i);
            long live = mem.live, allocs = mem.allocs;
            // Refuse blocks of the arena only, so index growth goes on.
            mem.failIf = [](int size) { return size == 4096 || size == 8192; };
            cxwNamespace n = cxwDeclareNamespace(w, u(uri), withPrefix ? u(prefix) : nullptr, &st);
            mem.failIf = nullptr;
            if (n) continue;
            EXPECT_EQ(st, CXW_ALLOC_FAILED);
            EXPECT_GT(mem.allocs, allocs);
            EXPECT_EQ(mem.live, live) << "a block stayed behind";
            n = cxwDeclareNamespace(w, u(uri), withPrefix ? u(prefix) : nullptr, &st);
            ASSERT_NE(n, nullptr) << cxwGetErrorMessage(w, st);
            cxwElement e = cxwDeclareElement(w, n, u("x"), &st);
            ASSERT_NE(e, nullptr);
            std::string doc = onStream(w, [&] {
                ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
                ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            });
            EXPECT_TRUE(nsWellFormed(doc)) << doc;
            if (withPrefix) {
                EXPECT_NE(doc.find("xmlns:" + prefix + "="), std::string::npos) << doc;
            }
            break;
        }
    }
}

// Every allocation a declaration makes may fail: the call then reports
// CXW_ALLOC_FAILED, loses no block, and the same declaration succeeds once
// memory is back, giving a namespace that writes well-formed output.
TEST_F(Growth, DeclarationsSurviveEveryFailedAllocation) {
    std::vector<std::string> uris; // namespaces declared successfully
    auto declNs = [&](bool withPrefix) {
        return [&uris, withPrefix](cxwWriter w, int i, cxwStatus *st) {
            std::string uri = "urn:n" + std::to_string(i), prefix = "p" + std::to_string(i);
            bool ok =
                cxwDeclareNamespace(w, u(uri), withPrefix ? u(prefix) : nullptr, st) != nullptr;
            if (ok) uris.push_back(uri);
            return ok;
        };
    };
    struct Decl {
        const char *what;
        std::function<bool(cxwWriter, int, cxwStatus *)> run;
    };
    std::vector<Decl> decls = {
        {"namespace with prefix", declNs(true)},
        {"namespace, generated prefix", declNs(false)},
        {"element",
         [](cxwWriter w, int i, cxwStatus *st) {
             return cxwDeclareElement(w, nullptr, u("e" + std::to_string(i)), st) != nullptr;
         }},
        {"attribute",
         [](cxwWriter w, int i, cxwStatus *st) {
             return cxwDeclareAttribute(w, nullptr, u("a" + std::to_string(i)), st) != nullptr;
         }},
    };
    int serial = 0;
    for (const Decl &d : decls) {
        long before = mem.allocs;
        cxwStatus st;
        ASSERT_TRUE(d.run(w, serial++, &st)) << d.what;
        long needed = mem.allocs - before;
        for (long k = 1; k <= needed; ++k, ++serial) {
            long failAt = mem.allocs + k;
            mem.failAt = failAt;
            st = CXW_SUCCESS;
            bool ok = d.run(w, serial, &st);
            // The first declaration of a kind may have grown a list or an
            // index that later ones find grown already.
            if (mem.allocs < failAt) {
                mem.failAt = 0;
                EXPECT_TRUE(ok) << d.what << ", allocation " << k;
                continue;
            }
            EXPECT_FALSE(ok) << d.what << ", allocation " << k;
            EXPECT_EQ(st, CXW_ALLOC_FAILED) << d.what << ", allocation " << k;
            mem.failAt = 0;
            EXPECT_TRUE(d.run(w, serial, &st)) << d.what << " again after failing allocation " << k
                                               << ": " << cxwGetErrorMessage(w, st);
        }
    }
    // Every namespace declared above writes a namespace-well-formed element.
    for (const std::string &uri : uris) {
        cxwStatus st;
        cxwNamespace n = cxwDeclareNamespace(w, u(uri), nullptr, &st);
        cxwElement e = cxwDeclareElement(w, n, u("x"), &st);
        ASSERT_TRUE(n && e) << uri;
        std::string doc = onStream(w, [&] {
            ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        });
        EXPECT_TRUE(nsWellFormed(doc)) << doc;
    }
}

// A writer used for document after document takes nothing more from the
// hooks once the first ones are written: values, bindings made on tags and
// generated prefixes are kept and used again.
TEST_F(Growth, DocumentAfterDocumentTakesNoMoreMemory) {
    static cxwSender discard = {[](void *, constUtf8) { return CXW_SUCCESS; },
                                [](void *, constUtf8, constUtf8) { return CXW_SUCCESS; },
                                [](void *) { return CXW_SUCCESS; }};
    cxwStatus st;
    cxwNamespace p = cxwDeclareNamespace(w, u("urn:p"), u("p"), &st);
    cxwNamespace g = cxwDeclareNamespace(w, u("urn:g"), nullptr, &st);
    cxwElement root = cxwDeclareElement(w, p, u("root"), &st);
    cxwElement item = cxwDeclareElement(w, nullptr, u("item"), &st);
    cxwAttribute id = cxwDeclareAttribute(w, nullptr, u("id"), &st);
    cxwAttribute gx = cxwDeclareAttribute(w, g, u("x"), &st);
    // Bound on every item's tag through its generated prefix.
    cxwNamespace h = cxwDeclareNamespace(w, u("urn:h"), nullptr, &st);
    cxwAttribute hy = cxwDeclareAttribute(w, h, u("y"), &st);
    ASSERT_TRUE(p && g && root && item && id && gx && h && hy);
    long allocs = 0, live = 0;
    for (int doc = 0; doc < 1000; ++doc) {
        if (doc == 10) {
            allocs = mem.allocs;
            live = mem.live;
        }
        ASSERT_EQ(cxwStartDocSender(w, &discard), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(root), CXW_SUCCESS);
        ASSERT_EQ(cxwAddNamespace(g, u("q")), CXW_SUCCESS);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(cxwStartElement(item), CXW_SUCCESS);
            std::string v(size_t(i * 13 % 150), 'v');
            ASSERT_EQ(cxwAddAttribute(id, u(v + std::to_string(doc))), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(gx, u("a&b")), CXW_SUCCESS);
            ASSERT_EQ(cxwAddAttribute(hy, u("y")), CXW_SUCCESS);
            ASSERT_EQ(cxwAddText(w, u("text <" + v + ">")), CXW_SUCCESS);
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        }
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    }
    EXPECT_EQ(mem.allocs, allocs) << "allocations after the tenth document";
    EXPECT_EQ(mem.live, live);
}

TEST_F(Growth, AttributeValueBufferGrowsToTwiceTheNeed) {
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    cxwAttribute a99 = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    cxwAttribute a150 = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    cxwAttribute a5000 = cxwDeclareAttribute(w, nullptr, u("c"), &st);
    ASSERT_TRUE(e && a99 && a150 && a5000);
    std::vector<int> grow99, grow150, grow5000;
    onStream(w, [&] {
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
        size_t from = mem.log.size();
        ASSERT_EQ(cxwAddAttribute(a99, u(std::string(99, 'x'))), CXW_SUCCESS);
        grow99 = mem.allocSizesSince(from);
        from = mem.log.size();
        ASSERT_EQ(cxwAddAttribute(a150, u(std::string(150, 'x'))), CXW_SUCCESS);
        grow150 = mem.allocSizesSince(from);
        from = mem.log.size();
        ASSERT_EQ(cxwAddAttribute(a5000, u(std::string(5000, 'x'))), CXW_SUCCESS);
        grow5000 = mem.allocSizesSince(from);
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    });
    EXPECT_TRUE(grow99.empty()) << "99 bytes and the NUL fit the first 100";
    ASSERT_EQ(grow150.size(), 1u);
    EXPECT_GE(grow150[0], 200);
    EXPECT_LE(grow150[0], 2 * 151);
    // Doubling from 100: at most six steps to hold 5,000 bytes.
    ASSERT_GE(grow5000.size(), 1u);
    EXPECT_LE(grow5000.size(), 6u);
    EXPECT_GE(grow5000.back(), 5001);
}

} // namespace
