// The interface as other translation units see it: the status type is one
// type in C (compiled with -fshort-enums) and in C++, and the writer works
// with memory hooks that give the least alignment the header allows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "abi/status_c.h"
#include "cxw/cxw.h"

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

TEST(Abi, StatusIsTheSameTypeInCAndCxx) {
    EXPECT_TRUE((std::is_same<cxwStatus, int>::value));
    EXPECT_EQ(cStatusSize(), sizeof(int));
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // A code of the sender's own, beyond one byte, goes from a C callback
    // through the library back to C unchanged.
    for (int code : {0, 14, 300, 100000, -7}) {
        cxwStatus own = static_cast<cxwStatus>(code);
        const char *out = nullptr;
        EXPECT_EQ(cWriteElement(w, own, &out), own);
        if (own == CXW_SUCCESS) {
            EXPECT_STREQ(out, "<e>t");
            ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
            ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        } else {
            EXPECT_STREQ(out, "");
            cxwDispose(w);
            w = cxwNew(nullptr, nullptr, nullptr);
            ASSERT_NE(w, nullptr);
        }
    }
    cxwStatus got = CXW_SUCCESS;
    EXPECT_TRUE(cOutParameterIntact(w, &got));
    EXPECT_EQ(got, CXW_BAD_NAME);
    cxwDispose(w);
}

// Hooks whose blocks are aligned for a pointer and no more: each block starts
// alignof(void *) past a malloc block (which is aligned for any type), so on
// a system where malloc aligns to more than a pointer no block is.  The
// sanitizer build checks every access the writer makes to them.
struct LeastAligned {
    long live = 0;
    // The alignment the hook is promised to need: a pointer's and a 64-bit
    // integer's.
    static constexpr std::size_t kPromised = alignof(void *) > alignof(std::uint64_t)
                                                 ? alignof(void *)
                                                 : alignof(std::uint64_t);
    static constexpr std::size_t kShift = alignof(std::max_align_t) > kPromised ? kPromised : 0;
    static void *alloc(void *userData, int size) {
        auto *self = static_cast<LeastAligned *>(userData);
        char *p = static_cast<char *>(std::malloc(std::size_t(size) + kShift));
        if (!p) return nullptr;
        ++self->live;
        return p + kShift;
    }
    static void dealloc(void *userData, void *block) {
        auto *self = static_cast<LeastAligned *>(userData);
        --self->live;
        std::free(static_cast<char *>(block) - kShift);
    }
};

TEST(Abi, HooksNeedOnlyThePromisedAlignment) {
    LeastAligned mem;
    cxwWriter w = cxwNew(LeastAligned::alloc, LeastAligned::dealloc, &mem);
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwNamespace ns = cxwDeclareNamespace(w, u("urn:a"), u("a"), &st);
    std::vector<cxwElement> elems;
    std::vector<cxwAttribute> attrs;
    for (int i = 0; i < 40; ++i) {
        std::string n = "n" + std::to_string(i);
        elems.push_back(cxwDeclareElement(w, i % 2 ? ns : nullptr, u(n.c_str()), &st));
        attrs.push_back(cxwDeclareAttribute(w, i % 3 ? nullptr : ns, u(n.c_str()), &st));
        ASSERT_TRUE(elems.back() && attrs.back());
    }
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(cxwStartElement(elems[std::size_t(i)]), CXW_SUCCESS);
        for (int j = 0; j <= i; ++j)
            ASSERT_EQ(cxwAddAttribute(attrs[std::size_t(j)], u("value & more <than> a word")),
                      CXW_SUCCESS);
    }
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    std::fclose(f);
    cxwDispose(w);
    EXPECT_EQ(mem.live, 0);
}

} // namespace
