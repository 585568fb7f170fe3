// A first end-to-end check of a small document.
#include "cxw/cxw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Receives NUL-terminated pieces of output; ud is the string given to cxwNew as its third
// argument, so both send callbacks append to the same buffer in call order.
cxwStatus sendText(void *ud, constUtf8 s) {
    static_cast<std::string *>(ud)->append(reinterpret_cast<const char *>(s));
    return CXW_SUCCESS;
}
// The run is b up to but not including e and needs no NUL, so its length comes from the pointers.
cxwStatus sendRun(void *ud, constUtf8 b, constUtf8 e) {
    static_cast<std::string *>(ud)->append(reinterpret_cast<const char *>(b), size_t(e - b));
    return CXW_SUCCESS;
}
cxwStatus flushNothing(void *) {
    return CXW_SUCCESS;
}

constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

} // namespace

TEST(Smoke, WritesCanonicalDocument) {
    std::string out;
    cxwWriter w = cxwNew(nullptr, nullptr, &out);
    ASSERT_NE(w, nullptr);
    cxwSender sender{sendText, sendRun, flushNothing};
    cxwStatus st;
    // No prefix is given here, so the expected output carries the generated g1.
    cxwNamespace ns = cxwDeclareNamespace(w, U("urn:x"), nullptr, &st);
    cxwElement root = cxwDeclareElement(w, ns, U("root"), &st);
    cxwElement child = cxwDeclareElement(w, nullptr, U("child"), &st);
    cxwAttribute b = cxwDeclareAttribute(w, nullptr, U("b"), &st);
    cxwAttribute a = cxwDeclareAttribute(w, nullptr, U("a"), &st);
    cxwAttribute x = cxwDeclareAttribute(w, ns, U("x"), &st);
    ASSERT_EQ(cxwStartDocSender(w, &sender), CXW_SUCCESS);
    EXPECT_EQ(cxwComment(w, U("c")), CXW_SUCCESS);
    EXPECT_EQ(cxwStartElement(root), CXW_SUCCESS);
    // b goes in before a on purpose: the expected tag has the namespace declaration first, then a,
    // b and g1:x, whatever the order of the calls.
    EXPECT_EQ(cxwAddAttribute(b, U("1<\"\t")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddAttribute(a, U("2")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddAttribute(x, U("3")), CXW_SUCCESS);
    EXPECT_EQ(cxwAddText(w, U("a&b<c>d\r")), CXW_SUCCESS);
    EXPECT_EQ(cxwStartElement(child), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    EXPECT_EQ(cxwEndElement(w), CXW_SUCCESS);
    // Empty data must leave no space after the target: <?t?>.
    EXPECT_EQ(cxwPI(w, U("t"), U("")), CXW_SUCCESS);
    EXPECT_EQ(cxwEndDocument(w), CXW_SUCCESS);
    // Line feeds appear only between the root and the comment before it or the instruction after
    // it, and the empty child keeps separate start and end tags.
    EXPECT_EQ(out,
              "<!--c-->\n<g1:root xmlns:g1=\"urn:x\" a=\"2\" b=\"1&lt;&quot;&#x9;\" g1:x=\"3\">"
              "a&amp;b&lt;c&gt;d&#xD;<child></child></g1:root>\n<?t?>");
    cxwDispose(w);
}
