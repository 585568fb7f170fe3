// A std::string sink that cannot grow: the program's operator new refuses
// the allocation asked for, so the string's growth fails where the test
// says.  std::string::append takes all of a write or, when it throws,
// nothing; what the string holds after the refused call depends on whether
// that write was the call's first.
#include "cxw/cxw.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

// The allocation that fails, counted from 1 on from now (0: none).
int g_failIn = 0;

} // namespace

// Out of line, as the deletes below: a tool that replaces the allocation
// functions (valgrind) then replaces all of them, and the tests are skipped.
[[gnu::noinline]] void *operator new(std::size_t n) {
    if (g_failIn > 0 && --g_failIn == 0) throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void *p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

cxwStatus statusOf(void (*call)(cxw::Writer &), cxw::Writer &w) {
    try {
        call(w);
    } catch (const cxw::Error &e) {
        return e.status();
    }
    return CXW_SUCCESS;
}

// Whether the allocations of std::string come here (not where a tool has
// replaced the allocation functions).
bool failuresReachTheString() {
    g_failIn = 1;
    try {
        std::string s(1000, 'x');
        volatile char c = s[500];
        (void)c;
    } catch (const std::bad_alloc &) {
        return true;
    }
    g_failIn = 0;
    return false;
}

struct StringSink : ::testing::Test {
    void SetUp() override {
        if (!failuresReachTheString()) GTEST_SKIP() << "the allocation functions are replaced";
    }

    cxw::Writer w;
    cxw::Element r = w.declareElement("r");
    cxw::Attribute a = w.declareAttribute("a");
    std::string out;

    // Room for exactly n more bytes in out.
    void leaveRoom(size_t n) {
        out.reserve(out.size() + n);
        std::string filler(out.capacity() - out.size() - n, 'f');
        out += filler;
        ASSERT_EQ(out.capacity() - out.size(), n);
    }
};

// The start tag is the call's first write: refused whole, the string holds
// what it held, the tag stays pending and the call made again writes both.
TEST_F(StringSink, GrowthRefusedAtTheCallsFirstWriteLeavesTheStringAsItWas) {
    w.startDocument(out);
    w.startElement(r);
    w.addAttribute(a, "a value that does not fit the string's own room");
    ASSERT_EQ(out, "");
    g_failIn = 1;
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.addText("x&y"); }, w), CXW_ALLOC_FAILED);
    EXPECT_EQ(out, "");
    w.addText("x&y");
    w.endElement();
    w.endDocument();
    EXPECT_EQ(out, "<r a=\"a value that does not fit the string's own room\">x&amp;y</r>");
}

// The pending start tag goes out, then the text's first run is refused: the
// string holds the tag, and the text made again follows it.
TEST_F(StringSink, GrowthRefusedAtTheTextsFirstRunKeepsTheTagItWrote) {
    leaveRoom(9 + 4);
    const std::string before = out;
    w.startDocument(out);
    w.startElement(r);
    w.addAttribute(a, "v"); // <r a="v"> is 9 bytes
    g_failIn = 1;
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.addText("plain&text"); }, w), CXW_ALLOC_FAILED);
    EXPECT_EQ(out, before + "<r a=\"v\">");
    w.addText("plain&text");
    w.endElement();
    w.endDocument();
    EXPECT_EQ(out, before + "<r a=\"v\">plain&amp;text</r>");
}

// The text's first run goes out and the string cannot grow for its escape:
// the string keeps the run, the document has failed (a call made again
// would write the run twice), every later call of it is CXW_IO_ERROR, and
// the writer takes the next document once this one is given up.
TEST_F(StringSink, GrowthRefusedAfterTheCallsFirstWriteFailsTheDocument) {
    w.startDocument(out);
    w.startElement(r);
    w.addText(""); // <r>
    leaveRoom(5);
    const std::string before = out;
    g_failIn = 1;
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.addText("12345&6789"); }, w), CXW_ALLOC_FAILED);
    EXPECT_EQ(out, before + "12345");
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.addText("z"); }, w), CXW_IO_ERROR);
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.endElement(); }, w), CXW_IO_ERROR);
    EXPECT_EQ(statusOf([](cxw::Writer &w) { w.endDocument(); }, w), CXW_IO_ERROR);
    EXPECT_EQ(out, before + "12345");
    w.abandonDocument();
    std::string next;
    w.startDocument(next);
    w.startElement(r);
    w.endElement();
    w.endDocument();
    EXPECT_EQ(next, "<r></r>");
}

} // namespace
