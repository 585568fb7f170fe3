// Writes N alignment conditions with cxw, as the benchmark does, and exits:
// the program that callgrind runs to count instructions per condition.  Only
// the writing calls are counted (callgrind's collection is switched on around
// them; run with --collect-atstart=no), and the script runs two values of N
// and divides the difference of the counts by the difference of N, so that
// the start and the end of the document drop out as well.
//
//   cxw_cond_count N file   (a stdio stream on /dev/null)
//   cxw_cond_count N count  (a sender that only counts bytes)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cxw/cxw.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

inline constUtf8 U(const char *s) { return reinterpret_cast<constUtf8>(s); }
size_t gCount = 0;

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s N file|count\n", argv[0]);
        return 2;
    }
    long n = std::atol(argv[1]);
    bool file = std::strcmp(argv[2], "file") == 0;
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i) names.push_back("PXStation1Layer2Module" + std::to_string(i) + "Sensor7");

    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwStatus st;
    cxwElement zeda = cxwDeclareElement(w, nullptr, U("ZEDA"), &st);
    cxwElement paramVector = cxwDeclareElement(w, nullptr, U("paramVector"), &st);
    cxwElement condition = cxwDeclareElement(w, nullptr, U("condition"), &st);
    cxwAttribute name = cxwDeclareAttribute(w, nullptr, U("name"), &st);
    cxwAttribute classID = cxwDeclareAttribute(w, nullptr, U("classID"), &st);
    cxwAttribute type = cxwDeclareAttribute(w, nullptr, U("type"), &st);
    cxwSender sender;
    sender.send = [](void *, constUtf8 t) {
        gCount += std::strlen(reinterpret_cast<const char *>(t));
        return CXW_SUCCESS;
    };
    sender.sendBounded = [](void *, constUtf8 s, constUtf8 e) {
        gCount += size_t(e - s);
        return CXW_SUCCESS;
    };
    sender.flush = [](void *) { return CXW_SUCCESS; };
    FILE *f = file ? std::fopen("/dev/null", "w") : nullptr;
    if (file)
        cxwStartDocFile(w, f);
    else
        cxwStartDocSender(w, &sender);

    CALLGRIND_TOGGLE_COLLECT;
    cxwStartElement(zeda);
    cxwAddText(w, U("\n  "));
    for (const std::string &nm : names) {
        cxwStartElement(condition);
        cxwAddAttribute(classID, U("6"));
        cxwAddAttribute(name, U(nm.c_str()));
        cxwAddText(w, U("\n    "));
        for (const char *pv : {"dPosXYZ", "dRotXYZ"}) {
            cxwStartElement(paramVector);
            cxwAddAttribute(name, U(pv));
            cxwAddAttribute(type, U("double"));
            cxwAddText(w, U("0 0 0"));
            cxwEndElement(w);
            cxwAddText(w, U(pv[1] == 'P' ? "\n    " : "\n  "));
        }
        cxwEndElement(w);
        cxwAddText(w, U("\n  "));
    }
    cxwEndElement(w);
    cxwEndDocument(w);
    CALLGRIND_TOGGLE_COLLECT;
    cxwDispose(w);
    if (f) std::fclose(f);
    return 0;
}
