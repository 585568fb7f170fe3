// Writes the benchmark's text workload (4 MiB in 64 KiB calls of
// cxwAddCountedText) and exits: the program that callgrind runs to count
// instructions per byte of text.  Only the text calls are counted (run with
// --collect-atstart=no).
//
//   cxw_text_count ascii|utf8 file|count [times]
//     file:  a stdio stream on /dev/null, its own buffer
//     count: a sender that only counts bytes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "countRun.h"
#include "cxw/cxw.h"
#include "workloads.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ascii|utf8 file|count [times]\n", argv[0]);
        return 2;
    }
    bool ascii = std::strcmp(argv[1], "ascii") == 0;
    bool file = std::strcmp(argv[2], "file") == 0;
    int times = argc > 3 ? std::atoi(argv[3]) : 1;
    const bench::Inputs &in = bench::inputs();
    const auto &chunks = ascii ? in.asciiChunks : in.utf8Chunks;
    FILE *f = file ? std::fopen("/dev/null", "w") : nullptr;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    cxwStatus st;
    cxwElement doc = cxwDeclareElement(w, nullptr, reinterpret_cast<constUtf8>("doc"), &st);
    if (f)
        cxwStartDocFile(w, f);
    else
        cxwStartDocSender(w, &bench::gCountingSender);
    cxwStartElement(doc);
    cxwAddText(w, reinterpret_cast<constUtf8>(""));
    CALLGRIND_TOGGLE_COLLECT;
    for (int t = 0; t < times; ++t)
        for (const std::string &c : chunks)
            if (cxwAddCountedText(w, reinterpret_cast<constUtf8>(c.data()), int(c.size())) !=
                CXW_SUCCESS)
                return 1;
    CALLGRIND_TOGGLE_COLLECT;
    cxwEndElement(w);
    cxwEndDocument(w);
    cxwDispose(w);
    if (f) std::fclose(f);
    return 0;
}
