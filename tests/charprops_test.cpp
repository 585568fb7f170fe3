// The character-property table and cxwCharClass, against libxml2's
// character classes of XML 1.0.
#include <gtest/gtest.h>
#include <libxml/chvalid.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "cxw/cxw.h"

namespace {

// Flags a correct table holds for code point c (0 <= c <= 0xFFFF).
int expectedProps(unsigned c) {
    int p = 0;
    if (xmlIsCharQ(c)) p |= CXW_PROP_XMLCHAR;
    // A letter gets two flags at once, so with the character flag it reads 7, while a digit such
    // as 0x31 gets no letter flag and reads 5.
    bool letter = xmlIsBaseCharQ(c) || xmlIsIdeographicQ(c);
    if (letter) p |= CXW_PROP_LETTER | CXW_PROP_NAMECHAR;
    // The colon is left out of this list on purpose: ':' passes only the first check and ends as
    // 1.
    if (xmlIsDigitQ(c) || xmlIsCombiningQ(c) || xmlIsExtenderQ(c) || c == '.' || c == '-' ||
        c == '_')
        p |= CXW_PROP_NAMECHAR;
    return p;
}

// Collects the first few mismatches into one readable failure.
struct Mismatches {
    int count = 0;
    std::ostringstream first;
    void add(long c, int got, int want) {
        // The count goes up on every call but text stops after 12 entries, so the total stays
        // exact and the message short. std::hex stays set on the stream, so got and want print in
        // hex too.
        if (count++ < 12) first << std::hex << " U+" << c << ": got " << got << " want " << want;
    }
};

TEST(CharProps, TableMatchesLibxml2AndTotals) {
    // Prefilled with garbage: the fill must set every entry, not only OR into it.
    std::vector<unsigned char> table(65536, 0xAA);
    cxwSetCharProps(table.data());

    Mismatches bad;
    long xmlChar = 0, letter = 0, nameChar = 0, byValue[256] = {0};
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        int got = table[c];
        int want = expectedProps(c);
        if (got != want) bad.add(c, got, want);
        // Comparing with 0 turns a flag of any bit position into 0 or 1, so the sums count code
        // points.
        xmlChar += (got & CXW_PROP_XMLCHAR) != 0;
        letter += (got & CXW_PROP_LETTER) != 0;
        nameChar += (got & CXW_PROP_NAMECHAR) != 0;
        ++byValue[got];
    }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
    // Fixed totals check the table without going through expectedProps. They also agree with each
    // other: 28336 + 607 + 34514 = 63457 characters, and 607 + 34514 = 35121 name characters.
    EXPECT_EQ(xmlChar, 63457);
    EXPECT_EQ(letter, 34514);
    EXPECT_EQ(nameChar, 35121);
    EXPECT_EQ(byValue[0], 2079);
    EXPECT_EQ(byValue[1], 28336);
    EXPECT_EQ(byValue[5], 607);
    EXPECT_EQ(byValue[7], 34514);
    EXPECT_EQ(byValue[0] + byValue[1] + byValue[5] + byValue[7], 65536)
        << "values other than 0, 1, 5, 7";
    EXPECT_EQ(table[':'], CXW_PROP_XMLCHAR) << "the colon is never part of a name";
}

class CharClass : public ::testing::Test {
  protected:
    void SetUp() override {
        w = cxwNew(nullptr, nullptr, nullptr);
        // A fatal assertion here keeps the test body from running with a null writer.
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override { cxwDispose(w); }
    cxwWriter w = nullptr;
};

TEST_F(CharClass, KnownCodePoints) {
    // The argument is an int, so the cases go past the 65536 table entries: 0x10000 to 0x10FFFF
    // give 1, larger and negative values 0.
    struct Case {
        int c;
        int want;
    } cases[] = {
        {0x61, 7},     {0x31, 5},   {0x2E, 5},   {0x2D, 5},     {0x5F, 5},       {':', 1},
        {' ', 1},      {0x0300, 5}, {0x00B7, 5}, {0x4E00, 7},   {0x10000, 1},    {0x10FFFF, 1},
        {0x110000, 0}, {0xFFFE, 0}, {0xFFFF, 0}, {0xFFFD, 1},   {0xD800, 0},     {0xDFFF, 0},
        {0x0000, 0},   {0x0009, 1}, {-1, 0},     {-0x10000, 0}, {0x7FFFFFFF, 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(cxwCharClass(w, k.c), k.want) << std::hex << "code point 0x" << k.c;
}

TEST_F(CharClass, AgreesWithTableOverTheBmp) {
    // The reference here is the library's own table, which TableMatchesLibxml2AndTotals compares
    // with libxml2.
    std::vector<unsigned char> table(65536);
    cxwSetCharProps(table.data());
    Mismatches bad;
    for (int c = 0; c <= 0xFFFF; ++c) {
        int got = cxwCharClass(w, c);
        if (got != table[c]) bad.add(c, got, table[c]);
    }
    EXPECT_EQ(bad.count, 0) << bad.first.str();
}

} // namespace
