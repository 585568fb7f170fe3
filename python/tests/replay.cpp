// Test-only: replays calls of the C interface read from standard input, for
// the Python tests' oracle.  Each line is one Python call as the C calls it
// makes, separated by " ; ", each an operation and its arguments in hex
// ("-" for NULL, "=" for
// the empty string).  The calls of a line stop at the first refusal; one line
// of output per input line gives its status (0 when every call succeeded).
// After the input: "doc <hex>" with the document when it ended.  A VALUE is
// s:HEX (bytes), d:BITS (a double by its 16 hex digits) or i:DECIMAL (a
// 64-bit integer); numbers are written as the C++ layer writes them.
//
//   de URI LOCAL    declare an element type (the current one)
//   da URI LOCAL    declare an attribute (appended to the line's list)
//   st              start the current element type
//   av VALUE        give the next attribute of the list VALUE
//   tx VALUE        text
//   we VALUE...     the whole current element (cxwWriteElement) with the
//                   line's attributes and these values, then text when
//                   one value more is given
//   en              end the innermost element
//   cm TEXT         comment;  pi TARGET DATA;  xd STANDALONE(0/1)
//   dt NAME PUBLIC SYSTEM
//   ns URI PREFIX   declare a namespace with a preferred prefix
//   an URI PREFIX   declare a namespace and ask for it on the pending tag
//   cl              end the document
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cxw/cxw.h"
#include "cxw/cxw.hpp"

namespace {

struct Arg {
    bool null = false;
    std::string s;
    constUtf8 c() const { return null ? nullptr : reinterpret_cast<constUtf8>(s.c_str()); }
    constUtf8 first() const { return reinterpret_cast<constUtf8>(s.data()); }
    constUtf8 last() const { return first() + s.size(); }
};

Arg unhex(const std::string &h) {
    Arg a;
    if (h == "-") {
        a.null = true;
        return a;
    }
    if (h == "=") return a;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        a.s.push_back(char(std::stoi(h.substr(i, 2), nullptr, 16)));
    return a;
}

std::string valueOf(const std::string &token) {
    const std::string arg = token.substr(2);
    if (token[0] == 's') return unhex(arg).s;
    char buf[cxw::detail::kValueRoom];
    char *end;
    if (token[0] == 'd') {
        std::uint64_t bits = std::stoull(arg, nullptr, 16);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        end = cxw::detail::writeValue(buf, d);
    } else {
        end = cxw::detail::writeValue(buf, static_cast<long long>(std::stoll(arg)));
    }
    return std::string(buf, end);
}

constUtf8 first(const std::string &s) {
    return reinterpret_cast<constUtf8>(s.data());
}

} // namespace

int main() {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    if (!w || cxwStartDocMemory(w) != CXW_SUCCESS) return 2;
    std::string line;
    bool ended = false;
    while (std::getline(std::cin, line)) {
        cxwElement current = nullptr;
        std::vector<cxwAttribute> attrs;
        size_t nextAttr = 0;
        cxwStatus result = CXW_SUCCESS;
        std::istringstream calls(line);
        std::string call;
        while (result == CXW_SUCCESS && std::getline(calls, call, ';')) {
            std::istringstream words(call);
            std::string op, a1, a2, a3;
            words >> op >> a1 >> a2 >> a3;
            if (op.empty()) continue;
            cxwStatus st = CXW_SUCCESS;
            if (op == "de" || op == "da") {
                const Arg uri = unhex(a1), local = unhex(a2);
                cxwNamespace ns = nullptr;
                if (!uri.null) ns = cxwDeclareNamespace(w, uri.c(), nullptr, &st);
                if (uri.null || ns) {
                    if (op == "de") {
                        current = cxwDeclareElement(w, ns, local.c(), &st);
                    } else {
                        cxwAttribute a = cxwDeclareAttribute(w, ns, local.c(), &st);
                        if (a) attrs.push_back(a);
                    }
                }
            } else if (op == "ns") {
                cxwDeclareNamespace(w, unhex(a1).c(), unhex(a2).c(), &st);
            } else if (op == "an") {
                cxwNamespace ns = cxwDeclareNamespace(w, unhex(a1).c(), nullptr, &st);
                if (ns) st = cxwAddNamespace(ns, unhex(a2).c());
            } else if (op == "st") {
                st = cxwStartElement(current);
            } else if (op == "av") {
                const std::string v = valueOf(a1);
                st = cxwAddBoundedAttribute(attrs[nextAttr++], first(v), first(v) + v.size());
            } else if (op == "tx") {
                const std::string v = valueOf(a1);
                st = cxwAddBoundedText(w, first(v), first(v) + v.size());
            } else if (op == "we") {
                std::istringstream tokens(call);
                std::string token;
                tokens >> token;
                std::vector<std::string> v;
                while (tokens >> token)
                    v.push_back(valueOf(token));
                std::vector<constUtf8> values;
                std::vector<int> counts;
                for (size_t i = 0; i < attrs.size(); ++i) {
                    values.push_back(first(v[i]));
                    counts.push_back(int(v[i].size()));
                }
                const bool text = v.size() > attrs.size();
                st = cxwWriteElement(current, int(attrs.size()), attrs.data(), values.data(),
                                     counts.data(), text ? first(v.back()) : nullptr,
                                     text ? int(v.back().size()) : 0);
            } else if (op == "en") {
                st = cxwEndElement(w);
            } else if (op == "cm") {
                st = cxwComment(w, unhex(a1).c());
            } else if (op == "pi") {
                st = cxwPI(w, unhex(a1).c(), unhex(a2).c());
            } else if (op == "xd") {
                st = cxwXmlDeclaration(w, a1 == "1");
            } else if (op == "dt") {
                st = cxwDocumentType(w, unhex(a1).c(), unhex(a2).c(), unhex(a3).c());
            } else if (op == "cl") {
                st = cxwEndDocument(w);
                if (st == CXW_SUCCESS) ended = true;
            } else {
                std::fprintf(stderr, "replay: unknown operation %s\n", op.c_str());
                return 2;
            }
            result = st;
        }
        std::printf("%d\n", result);
    }
    if (ended) {
        utf8 bytes = nullptr;
        size_t n = 0;
        if (cxwTakeDocument(w, &bytes, &n) != CXW_SUCCESS) return 2;
        std::printf("doc ");
        for (size_t i = 0; i < n; ++i)
            std::printf("%02x", bytes[i]);
        std::printf("\n");
        cxwReleaseDocument(w, bytes);
    }
    cxwDispose(w);
    return 0;
}
