// The C++ interface under a locale with a decimal comma: the same document,
// typed values and all, comes out byte for byte as in the C locale, through
// every sink.  ctest runs this program with LC_ALL=de_DE.UTF-8; where the
// system has no such locale, the one compiled into the build tree
// (CXW_TEST_LOCALE_DIR) is used, and without either the test is skipped
// (fails, when CXW_REQUIRE_DECIMAL_COMMA is set).
#include "cxw/cxw.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

void writeValues(cxw::Writer &w) {
    auto root = w.element(w.declareElement("values"));
    w.addAttribute(w.declareAttribute("half"), 0.5);
    w.addAttribute(w.declareAttribute("big"), 1234567);
    w.addAttributeList(w.declareAttribute("list"), {-1.25, 1e21, 1e-7, 6.02214076e23});
    w.addText(1234567.125);
    w.addText(" ");
    w.addTextList(std::vector<float>{0.1f, -2.5f});
    w.addText(" ");
    w.addText(true);
    w.addText(-9876543210LL);
}

// The document through the string, stream and FILE sinks, joined.
std::string writeEverywhere() {
    cxw::Writer w;
    std::string s;
    w.startDocument(s);
    writeValues(w);
    w.endDocument();

    std::ostringstream os; // takes the global locale
    w.startDocument(os);
    writeValues(w);
    w.endDocument();

    std::string fromFile;
    if (FILE *f = std::tmpfile()) {
        w.startDocument(f);
        writeValues(w);
        w.endDocument();
        std::rewind(f);
        char buf[512];
        fromFile.assign(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
    }
    return s + "\n" + os.str() + "\n" + fromFile;
}

bool useEnvironmentLocale() {
    if (!std::setlocale(LC_ALL, "")) {
        const char *dir = std::getenv("CXW_TEST_LOCALE_DIR");
        if (!dir) return false;
        setenv("LOCPATH", dir, 1);
        if (!std::setlocale(LC_ALL, "")) return false;
    }
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error &) {
        return false;
    }
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

TEST(CppLocale, DecimalCommaChangesNoByte) {
    const std::string inC = writeEverywhere();
    EXPECT_EQ(inC.substr(0, inC.find('\n')),
              "<values big=\"1234567\" half=\"0.5\" list=\"-1.25 1e21 1e-7 6.02214076e23\">"
              "1234567.125 0.1 -2.5 true-9876543210</values>");

    if (!useEnvironmentLocale()) {
        const char *lc = std::getenv("LC_ALL");
        // CI installs the locale sources, so there a skip would hide a broken
        // setup: it asks for the test to run.
        if (std::getenv("CXW_REQUIRE_DECIMAL_COMMA"))
            FAIL() << "no locale with a decimal comma (LC_ALL=" << (lc ? lc : "unset")
                   << ") although CXW_REQUIRE_DECIMAL_COMMA is set";
        GTEST_SKIP() << "no locale with a decimal comma (LC_ALL=" << (lc ? lc : "unset")
                     << "); install the locales package to have de_DE.UTF-8";
    }
    // The locale is in force for the C library and for streams.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5");
    std::ostringstream streamProbe;
    streamProbe << 0.5 << ' ' << 1234567;
    EXPECT_EQ(streamProbe.str(), "0,5 1.234.567");

    EXPECT_EQ(writeEverywhere(), inC);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

} // namespace
