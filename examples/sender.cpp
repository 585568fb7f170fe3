// Writes a document through a cxwSender into a std::string, then prints it.
// The sender's callbacks get the writer's user data: here the string.
#include <cxw/cxw.h>

#include <cstdio>
#include <string>

namespace {

constUtf8 U(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

cxwStatus send(void *userData, constUtf8 text) {
    static_cast<std::string *>(userData)->append(reinterpret_cast<const char *>(text));
    return CXW_SUCCESS;
}

cxwStatus sendBounded(void *userData, constUtf8 start, constUtf8 end) {
    static_cast<std::string *>(userData)->append(reinterpret_cast<const char *>(start),
                                                 size_t(end - start));
    return CXW_SUCCESS;
}

cxwStatus flush(void *) {
    return CXW_SUCCESS;
}

} // namespace

int main() {
    std::string out;
    cxwWriter w = cxwNew(nullptr, nullptr, &out);
    if (!w) return 1;
    cxwSender sender = {send, sendBounded, flush};

    // The literal calls declare on the fly: the namespace gets the generated
    // prefix g1.
    const char *ns = "urn:example:catalog";
    cxwStartDocSender(w, &sender);
    cxwStartElementLiteral(w, U(ns), U("catalog"));
    cxwAddText(w, U("\n  "));
    cxwStartElementLiteral(w, U(ns), U("item"));
    cxwAddAttributeLiteral(w, nullptr, U("kind"), U("sensor"));
    cxwAddAttributeLiteral(w, nullptr, U("id"), U("A<1>"));
    cxwAddAttributeLiteral(w, U("urn:example:editor"), U("note"), U("checked \"twice\""));
    cxwAddText(w, U("Tom & Jerry <live>"));
    cxwEndElement(w);
    cxwAddText(w, U("\n"));
    cxwEndElement(w);
    cxwStatus st = cxwEndDocument(w);
    if (st != CXW_SUCCESS) {
        std::fprintf(stderr, "sender: %s: %s\n", cxwLastErrorMessage(w), cxwLastErrorDetail(w));
        cxwDispose(w);
        return 1;
    }
    cxwDispose(w);
    std::printf("%s\n", out.c_str());
    return 0;
}
