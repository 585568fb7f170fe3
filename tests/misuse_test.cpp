// Calls a careless caller makes: a namespace handle of one writer given to
// the declarations of another, and calls into a writer from inside its own
// output callbacks (a sender's, or the write function of a stream).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "support/cookie.h"

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

TEST(Misuse, NamespaceOfAnotherWriterIsRefused) {
    cxwWriter a = cxwNew(nullptr, nullptr, nullptr);
    cxwWriter b = cxwNew(nullptr, nullptr, nullptr);
    cxwStatus st;
    cxwNamespace nb = cxwDeclareNamespace(b, u("urn:b"), u("b"), &st);
    ASSERT_NE(nb, nullptr);
    st = CXW_SUCCESS;
    EXPECT_EQ(cxwDeclareElement(a, nb, u("e"), &st), nullptr);
    EXPECT_EQ(st, CXW_BAD_NAMESPACE_NAME);
    EXPECT_STREQ(cxwLastErrorMessage(a), "Bad namespace name");
    st = CXW_SUCCESS;
    EXPECT_EQ(cxwDeclareAttribute(a, nb, u("x"), &st), nullptr);
    EXPECT_EQ(st, CXW_BAD_NAMESPACE_NAME);
    // Also when the writer had declared the same names itself, and for the
    // namespace of the prefix xml, which every writer has one of.
    cxwNamespace na = cxwDeclareNamespace(a, u("urn:b"), u("b"), &st);
    ASSERT_NE(na, nullptr);
    EXPECT_NE(cxwDeclareElement(a, na, u("e"), &st), nullptr);
    EXPECT_EQ(cxwDeclareElement(a, nb, u("e"), &st), nullptr);
    cxwNamespace xb =
        cxwDeclareNamespace(b, u("http://www.w3.org/XML/1998/namespace"), nullptr, &st);
    EXPECT_EQ(cxwDeclareAttribute(a, xb, u("lang"), &st), nullptr);
    EXPECT_EQ(st, CXW_BAD_NAMESPACE_NAME);
    // Neither writer is the worse for it: both write and end a document.
    for (cxwWriter w : {a, b}) {
        FILE *f = std::tmpfile();
        cxwNamespace n = cxwDeclareNamespace(w, u("urn:b"), u("b"), &st);
        cxwElement e = cxwDeclareElement(w, n, u("e"), &st);
        cxwAttribute x = cxwDeclareAttribute(w, n, u("x"), &st);
        ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
        ASSERT_EQ(cxwStartElement(e), CXW_SUCCESS);
        ASSERT_EQ(cxwAddAttribute(x, u("1")), CXW_SUCCESS);
        ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
        ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
        std::rewind(f);
        char buf[100] = {};
        std::fread(buf, 1, sizeof buf - 1, f);
        EXPECT_STREQ(buf, "<b:e xmlns:b=\"urn:b\" b:x=\"1\"></b:e>");
        std::fclose(f);
    }
    cxwDispose(a);
    cxwDispose(b);
}

// ---- Calls from inside the writer's own callbacks --------------------------

struct Names {
    cxwNamespace ns;
    cxwElement e, child;
    cxwAttribute a;
};

// Every call that could change the writer, made on w.  Each must be refused
// with CXW_SEQUENCE_ERROR (declarations: NULL and that status) from inside a
// callback, whatever the state.
std::vector<std::pair<const char *, std::function<cxwStatus()>>>
reentrantCalls(cxwWriter w, const Names &n, cxwSender *sender) {
    auto handle = [](const void *h, cxwStatus st) { return h ? CXW_SUCCESS : st; };
    return {
        {"cxwStartDocFile", [=] { return cxwStartDocFile(w, stdout); }},
        {"cxwStartDocSender", [=] { return cxwStartDocSender(w, sender); }},
        {"cxwEndDocument", [=] { return cxwEndDocument(w); }},
        {"cxwAbandonDocument", [=] { return cxwAbandonDocument(w); }},
        {"cxwStartElement", [=] { return cxwStartElement(n.child); }},
        {"cxwAddNamespace", [=] { return cxwAddNamespace(n.ns, nullptr); }},
        {"cxwUnsetDefaultNamespace", [=] { return cxwUnsetDefaultNamespace(w); }},
        {"cxwAddAttribute", [=] { return cxwAddAttribute(n.a, u("v")); }},
        {"cxwEndElement", [=] { return cxwEndElement(w); }},
        {"cxwAddText", [=] { return cxwAddText(w, u("x")); }},
        {"cxwAddBoundedText", [=] { return cxwAddBoundedText(w, u("x"), u("x") + 1); }},
        {"cxwAddCountedText", [=] { return cxwAddCountedText(w, u("x"), 1); }},
        {"cxwAddCharacter", [=] { return cxwAddCharacter(w, 'x'); }},
        {"cxwComment", [=] { return cxwComment(w, u("c")); }},
        {"cxwPI", [=] { return cxwPI(w, u("p"), u("")); }},
        {"cxwStartDocMemory", [=] { return cxwStartDocMemory(w); }},
        {"cxwFlush", [=] { return cxwFlush(w); }},
        {"cxwXmlDeclaration", [=] { return cxwXmlDeclaration(w, 0); }},
        {"cxwDocumentType", [=] { return cxwDocumentType(w, u("r"), nullptr, u("r.dtd")); }},
        {"cxwSetIndent", [=] { return cxwSetIndent(w, u(" ")); }},
        {"cxwSetElementOnly", [=] { return cxwSetElementOnly(n.child, 1); }},
        {"cxwTakeDocument",
         [=] {
             size_t len;
             return cxwTakeDocument(w, nullptr, &len);
         }},
        {"cxwStartElementLiteral",
         [=] { return cxwStartElementLiteral(w, u("urn:new"), u("new")); }},
        {"cxwAddAttributeLiteral",
         [=] { return cxwAddAttributeLiteral(w, u("urn:new"), u("new"), u("v")); }},
        {"cxwDeclareNamespace",
         [=] {
             cxwStatus st = CXW_SUCCESS;
             const void *h = cxwDeclareNamespace(w, u("urn:other"), nullptr, &st);
             return handle(h, st);
         }},
        {"cxwDeclareElement",
         [=] {
             cxwStatus st = CXW_SUCCESS;
             const void *h = cxwDeclareElement(w, nullptr, u("other"), &st);
             return handle(h, st);
         }},
        {"cxwDeclareAttribute",
         [=] {
             cxwStatus st = CXW_SUCCESS;
             const void *h = cxwDeclareAttribute(w, nullptr, u("other"), &st);
             return handle(h, st);
         }},
    };
}

// A sender, or a stream's write function, that makes every call of the table
// each time it is called, then disposes of the writer and replaces its user
// data and hooks (which must all be ignored), and only then takes the bytes.
struct Reentrant {
    cxwWriter w = nullptr;
    Names n{};
    cxwSender sender{};
    std::string out;
    std::vector<std::string> accepted; // calls that were not refused
    int callbacks = 0;

    void reenter() {
        ++callbacks;
        for (auto &call : reentrantCalls(w, n, &sender)) {
            cxwStatus st = call.second();
            if (st != CXW_SEQUENCE_ERROR) accepted.push_back(call.first);
        }
        cxwSetUserData(w, nullptr);
        cxwSetAlloc(w, nullptr);
        cxwSetDealloc(w, nullptr);
        cxwDispose(w);
    }
    static cxwStatus send(void *ud, constUtf8 text) {
        auto *self = static_cast<Reentrant *>(ud);
        self->reenter();
        self->out += reinterpret_cast<const char *>(text);
        return CXW_SUCCESS;
    }
    static cxwStatus sendBounded(void *ud, constUtf8 start, constUtf8 end) {
        auto *self = static_cast<Reentrant *>(ud);
        self->reenter();
        self->out.append(reinterpret_cast<const char *>(start), size_t(end - start));
        return CXW_SUCCESS;
    }
    static cxwStatus flush(void *ud) {
        static_cast<Reentrant *>(ud)->reenter();
        return CXW_SUCCESS;
    }
};

// The document: every kind of output (tags with a namespace declaration and
// an attribute, text with a replacement, a comment, a PI) and the end.
void writeDocument(cxwWriter w, const Names &n) {
    ASSERT_EQ(cxwComment(w, u("before")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(n.e), CXW_SUCCESS);
    ASSERT_EQ(cxwAddAttribute(n.a, u("1")), CXW_SUCCESS);
    ASSERT_EQ(cxwStartElement(n.child), CXW_SUCCESS);
    ASSERT_EQ(cxwAddText(w, u("t&t")), CXW_SUCCESS);
    ASSERT_EQ(cxwPI(w, u("p"), u("d")), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndElement(w), CXW_SUCCESS);
    ASSERT_EQ(cxwEndDocument(w), CXW_SUCCESS);
}

const char kExpected[] =
    "<!--before-->\n<r:e xmlns:r=\"urn:r\" r:a=\"1\"><c>t&amp;t<?p d?></c></r:e>";

Names declare(cxwWriter w) {
    cxwStatus st;
    Names n;
    n.ns = cxwDeclareNamespace(w, u("urn:r"), u("r"), &st);
    n.e = cxwDeclareElement(w, n.ns, u("e"), &st);
    n.child = cxwDeclareElement(w, nullptr, u("c"), &st);
    n.a = cxwDeclareAttribute(w, n.ns, u("a"), &st);
    return n;
}

TEST(Misuse, CallsFromInsideASenderAreRefused) {
    Reentrant r;
    r.w = cxwNew(nullptr, nullptr, &r);
    ASSERT_NE(r.w, nullptr);
    r.n = declare(r.w);
    r.sender = {&Reentrant::send, &Reentrant::sendBounded, &Reentrant::flush};
    ASSERT_EQ(cxwStartDocSender(r.w, &r.sender), CXW_SUCCESS);
    writeDocument(r.w, r.n);
    EXPECT_EQ(r.out, kExpected);
    EXPECT_GT(r.callbacks, 8);
    EXPECT_TRUE(r.accepted.empty()) << r.accepted.front();
    EXPECT_EQ(cxwGetUserData(r.w), &r);
    // Outside the callbacks the writer takes calls again.
    r.out.clear();
    ASSERT_EQ(cxwStartDocSender(r.w, &r.sender), CXW_SUCCESS);
    writeDocument(r.w, r.n);
    EXPECT_EQ(r.out, kExpected);
    cxwDispose(r.w);
}

TEST(Misuse, CallsFromInsideAStreamWriteAreRefused) {
    Reentrant r;
    r.w = cxwNew(nullptr, nullptr, nullptr);
    r.n = declare(r.w);
    r.sender = {&Reentrant::send, &Reentrant::sendBounded, &Reentrant::flush};
    cxwtest::CookieStream stream(_IONBF);
    stream.onWrite = [&r] { r.reenter(); };
    ASSERT_EQ(cxwStartDocFile(r.w, stream.file), CXW_SUCCESS);
    writeDocument(r.w, r.n);
    EXPECT_EQ(stream.out, kExpected);
    EXPECT_GT(r.callbacks, 8);
    EXPECT_TRUE(r.accepted.empty()) << r.accepted.front();
    stream.onWrite = nullptr;
    cxwDispose(r.w);
}

} // namespace
