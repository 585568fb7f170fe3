// Sizes: a value, name or text too large for the writer's buffers is refused
// with CXW_ALLOC_FAILED, never cut short, and a call refused so has recorded
// nothing.  Two ways that CI can afford: hooks that refuse large blocks, and
// strings just over the limits of an int, mapped from one small file many
// times over so that they cost address space, not memory; the writer refuses
// them before it scans them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "cxw/cxw.h"
#include "support/alloc.h"

namespace {

using cxw_test::CountingAlloc;

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

std::string contents(FILE *f) {
    std::string s;
    std::rewind(f);
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    return s;
}

// ---- Hooks that refuse large blocks ------------------------------------------

TEST(Sizes, HookRefusingLargeBlocks) {
    const int limit = 64 * 1024;
    CountingAlloc mem;
    bool refuse = true;
    mem.failIf = [&](int size) { return refuse && size > limit; };
    cxwWriter w = mem.newWriter();
    ASSERT_NE(w, nullptr);
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    cxwAttribute b = cxwDeclareAttribute(w, nullptr, u("b"), &st);
    const std::string big(40 * 1024, 'v');  // its buffer would be twice that
    const std::string half(20 * 1024, 'h'); // fits, but two make a tag too large
    const std::string text(1 << 20, 't');   // goes out without a copy
    FILE *f = std::tmpfile();
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(a, u("small")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddAttribute(b, u(big.c_str())), CXW_ALLOC_FAILED);
    EXPECT_EQ(cxwAddAttribute(a, u(big.c_str())), CXW_ALLOC_FAILED); // a keeps its value
    EXPECT_EQ(cxwAddText(w, u(text.c_str())), CXW_SUCCESS);
    EXPECT_EQ(cxwComment(w, u(big.c_str())), CXW_ALLOC_FAILED);
    EXPECT_EQ(cxwPI(w, u("pi"), u(big.c_str())), CXW_ALLOC_FAILED);
    // A start tag too large for a block: refused when it is to be written,
    // and still pending, so the call goes through once memory is there.
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(a, u(half.c_str())), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(b, u(half.c_str())), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_ALLOC_FAILED);
    refuse = false;
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    EXPECT_EQ(contents(f),
              "<e a=\"small\">" + text + "<e a=\"" + half + "\" b=\"" + half + "\"></e></e>");
    std::fclose(f);
    cxwDispose(w);
    EXPECT_EQ(mem.live, 0);
}

// ---- Strings beyond the limits of an int -------------------------------------

// A string of 'a's of a chosen length above 2^31, made of one 2 MiB file
// mapped again and again, then a last piece with 16 more 'a's and a NUL.
class HugeString {
  public:
    static constexpr size_t kPiece = size_t(2) << 20;
    static constexpr size_t kPieces = 2048; // 2^32 bytes
    HugeString() {
        size_t total = kPieces * kPiece + kPiece;
        void *base =
            mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<unsigned char *>(base);
        size_ = total;
        int piece = fileOf(kPiece, kPiece);
        int tail = fileOf(kPiece, 16);
        if (piece < 0 || tail < 0) return;
        for (size_t i = 0; i <= kPieces; ++i) {
            void *at = base_ + i * kPiece;
            if (mmap(at, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, i < kPieces ? piece : tail,
                     0) != at) {
                close(piece);
                close(tail);
                return;
            }
        }
        close(piece);
        close(tail);
        ok_ = true;
    }
    ~HugeString() {
        if (base_) munmap(base_, size_);
    }
    bool ok() const { return ok_; }
    // The string of length 2^bits + 16 (bits 31 or 32).
    constUtf8 ofLength(int bits) const { return base_ + kPieces * kPiece - (size_t(1) << bits); }

  private:
    // A file of `size` bytes whose first `letters` bytes are 'a', the rest NUL.
    static int fileOf(size_t size, size_t letters) {
        FILE *f = std::tmpfile();
        if (!f) return -1;
        std::string block(65536, 'a');
        for (size_t done = 0; done < size; done += block.size()) {
            size_t n = std::min(block.size(), size - done);
            if (done >= letters)
                block.assign(block.size(), '\0');
            else if (done + n > letters)
                std::memset(&block[letters - done], 0, n - (letters - done));
            std::fwrite(block.data(), 1, n, f);
        }
        std::fflush(f);
        int fd = dup(fileno(f));
        std::fclose(f);
        return fd;
    }
    unsigned char *base_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

bool underValgrind() {
    const char *p = std::getenv("LD_PRELOAD");
    return p && (std::strstr(p, "vgpreload") || std::strstr(p, "valgrind"));
}

// A sender that counts the bytes it is given and keeps the start of them.
struct Counter {
    unsigned long long bytes = 0;
    std::string head;
    static cxwStatus send(void *ud, constUtf8 t) {
        return take(ud, t, t + std::strlen(reinterpret_cast<const char *>(t)));
    }
    static cxwStatus sendBounded(void *ud, constUtf8 s, constUtf8 e) { return take(ud, s, e); }
    static cxwStatus flush(void *) { return CXW_SUCCESS; }
    static cxwStatus take(void *ud, constUtf8 s, constUtf8 e) {
        auto *c = static_cast<Counter *>(ud);
        if (c->head.size() < 64)
            c->head.append(reinterpret_cast<const char *>(s), std::min<size_t>(size_t(e - s), 64));
        c->bytes += size_t(e - s);
        return CXW_SUCCESS;
    }
};

TEST(Sizes, StringsBeyondTheLimitsOfAnInt) {
    if (underValgrind()) GTEST_SKIP() << "gigabytes of address space are too slow under valgrind";
    HugeString huge;
    if (!huge.ok()) GTEST_SKIP() << "cannot map 4 GiB of address space";
    constUtf8 s31 = huge.ofLength(31), s32 = huge.ofLength(32);
    ASSERT_EQ(s31[0], 'a');
    ASSERT_EQ(s32[(size_t(1) << 32) + 15], 'a');
    ASSERT_EQ(s32[(size_t(1) << 32) + 16], 0);

    Counter c;
    cxwWriter w = cxwNew(nullptr, nullptr, &c);
    cxwSender sender = {&Counter::send, &Counter::sendBounded, &Counter::flush};
    cxwStatus st;
    cxwElement e = cxwDeclareElement(w, nullptr, u("e"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, u("a"), &st);
    for (constUtf8 s : {s31, s32}) {
        SCOPED_TRACE(s == s31 ? "2^31 + 16 bytes" : "2^32 + 16 bytes");
        st = CXW_SUCCESS;
        EXPECT_EQ(cxwDeclareElement(w, nullptr, s, &st), nullptr);
        EXPECT_EQ(st, CXW_ALLOC_FAILED);
        st = CXW_SUCCESS;
        EXPECT_EQ(cxwDeclareAttribute(w, nullptr, s, &st), nullptr);
        EXPECT_EQ(st, CXW_ALLOC_FAILED);
        st = CXW_SUCCESS;
        EXPECT_EQ(cxwDeclareNamespace(w, s, nullptr, &st), nullptr);
        EXPECT_EQ(st, CXW_ALLOC_FAILED);
    }
    ASSERT_EQ(cxwStartDocSender(w, &sender), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(a, u("1")), CXW_SUCCESS);
    for (constUtf8 s : {s31, s32}) {
        SCOPED_TRACE(s == s31 ? "2^31 + 16 bytes" : "2^32 + 16 bytes");
        EXPECT_EQ(cxwAddAttribute(a, s), CXW_ALLOC_FAILED);
        size_t n = (size_t(1) << (s == s31 ? 31 : 32)) + 16;
        EXPECT_EQ(cxwAddBoundedAttribute(a, s, s + n), CXW_ALLOC_FAILED);
        EXPECT_EQ(cxwAddAttributeLiteral(w, nullptr, u("b"), s), CXW_ALLOC_FAILED);
        EXPECT_EQ(cxwComment(w, s), CXW_ALLOC_FAILED);
        EXPECT_EQ(cxwPI(w, u("pi"), s), CXW_ALLOC_FAILED);
    }
    EXPECT_EQ(c.bytes, 0u);
    // Character data needs no buffer: all of it goes out.
    EXPECT_EQ(cxwAddText(w, s31), CXW_SUCCESS);
    EXPECT_EQ(c.head.substr(0, 12), "<e a=\"1\">aaa");
    EXPECT_EQ(c.bytes, 9 + (1ull << 31) + 16);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    cxwDispose(w);
}

} // namespace
