// Typed values of the C++ interface: the text of each kind of value against a
// table of edge cases, the same text through every typed call, and the
// shortest round trip of floating point checked on millions of values
// against the C library's own conversions (this program runs in the C
// locale).
#include "cxw/cxw.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using cxw::toText;

TEST(CppValues, TextOfEachKind) {
    using L = std::numeric_limits<double>;
    const struct {
        double v;
        const char *text;
    } doubles[] = {
        {0.1, "0.1"},
        {1e21, "1e21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {5e-324, "5e-324"},
        {-0.0, "-0"},
        {0.0, "0"},
        {L::max(), "1.7976931348623157e308"},
        {-L::max(), "-1.7976931348623157e308"},
        {L::min(), "2.2250738585072014e-308"},
        {1e-6, "0.000001"},
        {1.2345e-6, "0.0000012345"},
        {9.999e-7, "9.999e-7"},
        {1e-7, "1e-7"},
        {0.3, "0.3"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {100, "100"},
        {100000, "100000"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {9007199254740992.0, "9007199254740992"},
        {9007199254740993.0, "9007199254740992"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {18014398509481988.0, "18014398509481988"},
        {1e15, "1000000000000000"},
        {-42.0, "-42"},
        {9, "9"},
        {10, "10"},
        {-99, "-99"},
        {1e-300, "1e-300"},
        {1.5e105, "1.5e105"},
        {-2.5e-10, "-2.5e-10"},
        {-0.00125, "-0.00125"},
        {-125.5, "-125.5"},
        {1.5e-10, "1.5e-10"},
        {6.02214076e23, "6.02214076e23"},
        {L::infinity(), "INF"},
        {-L::infinity(), "-INF"},
        {L::quiet_NaN(), "NaN"},
        {-L::quiet_NaN(), "NaN"},
    };
    for (const auto &c : doubles)
        EXPECT_EQ(toText(c.v), c.text) << c.text;

    using F = std::numeric_limits<float>;
    const struct {
        float v;
        const char *text;
    } floats[] = {
        {0.1f, "0.1"},
        {16777216.0f, "16777216"},
        {F::max(), "3.4028235e38"},
        {F::denorm_min(), "1e-45"},
        {-0.0f, "-0"},
        {1e21f, "1e21"},
        {F::infinity(), "INF"},
        {F::quiet_NaN(), "NaN"},
        {3.14159274f, "3.1415927"},
    };
    for (const auto &c : floats)
        EXPECT_EQ(toText(c.v), c.text) << c.text;

    EXPECT_EQ(toText(true), "true");
    EXPECT_EQ(toText(false), "false");
    EXPECT_EQ(toText(0), "0");
    EXPECT_EQ(toText(-1), "-1");
    EXPECT_EQ(toText(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(toText(std::numeric_limits<unsigned>::max()), "4294967295");
    EXPECT_EQ(toText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(toText(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(toText(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(toText(std::int8_t(-128)), "-128"); // signed and unsigned char are numbers
    EXPECT_EQ(toText(std::uint8_t(255)), "255");
    EXPECT_EQ(toText(short(-32768)), "-32768");
    const struct {
        long long v;
        const char *text;
    } integers[] = {
        {9, "9"},     {10, "10"},   {99, "99"},     {100, "100"},     {-9, "-9"},
        {-10, "-10"}, {-99, "-99"}, {-100, "-100"}, {-1000, "-1000"}, {123456789, "123456789"}};
    for (const auto &c : integers)
        EXPECT_EQ(toText(c.v), c.text) << c.text;
}

// Sized lists of the longest value texts, up to and past the count written
// on the stack, and an unsized range.
TEST(CppValues, ListsOfLongValues) {
    const double longest = -1.2345678901234567e-6;
    ASSERT_EQ(toText(longest).size(), 25u);
    for (std::size_t n : {7, 8, 9, 17}) {
        std::vector<double> values(n, longest);
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += (i ? " " : "") + toText(longest);
        struct {
            const double *b, *e;
            const double *begin() const { return b; }
            const double *end() const { return e; }
        } unsized{values.data(), values.data() + n};
        cxw::Writer w;
        std::string out;
        const cxw::Element e = w.declareElement("e");
        const cxw::Attribute a = w.declareAttribute("a");
        w.startDocument(out);
        {
            auto scope = w.element(e);
            w.addAttributeList(a, values);
            w.addTextList(values);
            w.addTextList(unsized);
        }
        w.endDocument();
        EXPECT_EQ(out, "<e a=\"" + text + "\">" + text + text + "</e>") << n;
    }
}

// Every typed call writes the text toText gives, values in lists separated
// by one space; a list longer than the writer's stack buffer as well.
TEST(CppValues, TypedCallsWriteTheText) {
    cxw::Writer w;
    std::string out;
    const cxw::Element e = w.declareElement("e");
    const cxw::Attribute a = w.declareAttribute("a"), b = w.declareAttribute("b"),
                         c = w.declareAttribute("c"), d = w.declareAttribute("d"),
                         f = w.declareAttribute(w.declareNamespace("urn:f"), "f");
    std::vector<double> many;
    std::string manyText;
    for (int i = 0; i < 200; ++i) {
        many.push_back(-std::ldexp(1.0 + i, -i) / 3);
        manyText += (i ? " " : "") + toText(many.back());
    }
    ASSERT_GT(manyText.size(), 1000u);

    w.startDocument(out);
    {
        auto scope = w.element(e);
        w.addAttribute(a, 1e21);
        w.addAttribute(b, false);
        w.addAttributeList(c, std::vector<std::uint64_t>{0, 18446744073709551615u});
        w.addAttributeList(d, many);
        w.addPrefixedAttribute(f, "p", 5e-324);
        w.addText(-0.0);
        w.addText(' ' == ' ');
        w.addText(std::int16_t(-7));
        w.addText(0); // the number, not a null const char *
        w.addTextList({0.0, 0.0, 0.0});
        w.addTextList(std::vector<int>{});
        w.addTextList({11u, 11u, 13u, 13u});
        w.addTextList({0.1f, 1e-7f});
        w.addTextList(many);
    }
    w.endDocument();
    EXPECT_EQ(out, "<e xmlns:p=\"urn:f\" a=\"1e21\" b=\"false\" c=\"0 18446744073709551615\" d=\"" +
                       manyText + "\" p:f=\"5e-324\">-0true-700 0 011 11 13 130.1 1e-7" + manyText +
                       "</e>");
}

// A double from random bits (every finite double equally likely by pattern,
// so subnormals, huge and tiny values all come up), or every fourth time a
// whole number of random size, below and above 2^53 (written as integers up
// to there).
double randomDouble(std::mt19937_64 &rng, int i) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (i % 4 == 0) v = double(std::int64_t(bits) >> (rng() % 64));
    return v;
}

// The text reads back by strtod to the same bits.
TEST(CppValues, ShortestTextReadsBackToTheSameDouble) {
    std::mt19937_64 rng(14);
    char buf[64];
    long checked = 0;
    for (int i = 0; i < 3000000; ++i) {
        double v = randomDouble(rng, i);
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof v);
        if (!std::isfinite(v)) continue;
        char *end = cxw::detail::writeValue(buf, v);
        *end = 0;
        double back = std::strtod(buf, nullptr);
        std::uint64_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        ASSERT_EQ(backBits, bits) << buf;
        ++checked;
    }
    EXPECT_GT(checked, 2900000);
}

TEST(CppValues, ShortestTextReadsBackToTheSameFloat) {
    std::mt19937 rng(14);
    char buf[64];
    for (int i = 0; i < 1000000; ++i) {
        std::uint32_t bits = std::uint32_t(rng());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        *cxw::detail::writeValue(buf, v) = 0;
        float back = std::strtof(buf, nullptr);
        std::uint32_t backBits;
        std::memcpy(&backBits, &back, sizeof back);
        ASSERT_EQ(backBits, bits) << buf;
    }
}

// The number of significant digits is the least with which printf's %.*e
// gives a text that reads back to the value, and the text is an xs:double in
// the layout the header describes.
TEST(CppValues, FewestDigitsAndTheDocumentedForm) {
    const std::regex fixed(R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
    const std::regex scientific(R"(-?[1-9](\.[0-9]*[1-9])?e-?[1-9][0-9]*)");
    std::mt19937_64 rng(15);
    for (int i = 0; i < 20000; ++i) {
        double v = randomDouble(rng, i);
        if (i % 4 == 1) { // exponents from 2^-23 to 2^76: both layouts and their bounds
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof v);
            bits = (bits & 0x800FFFFFFFFFFFFFull) | (std::uint64_t(1000 + i % 100) << 52);
            std::memcpy(&v, &bits, sizeof v);
        }
        if (!std::isfinite(v)) continue;
        const std::string text = toText(v);
        int fewest = 1;
        char ref[64];
        for (; fewest < 17; ++fewest) {
            std::snprintf(ref, sizeof ref, "%.*e", fewest - 1, v);
            if (std::strtod(ref, nullptr) == v) break;
        }
        // Fixed notation keeps the zeros that place the point (as in 0.0001
        // or 1200); count the significant digits only.
        std::string mantissa = text.substr(0, text.find('e'));
        size_t first = mantissa.find_first_of("123456789");
        size_t last = mantissa.find_last_of("123456789");
        std::string sig;
        for (size_t k = first; k != std::string::npos && k <= last; ++k)
            if (mantissa[k] != '.') sig += mantissa[k];
        if (v != 0) {
            ASSERT_EQ(int(sig.size()), fewest) << text << " for " << ref;
        }
        const double mag = std::fabs(v);
        const bool wantFixed = v == 0 || (mag >= 1e-6 && mag < 1e21);
        ASSERT_TRUE(std::regex_match(text, wantFixed ? fixed : scientific)) << text;
    }
}

} // namespace
