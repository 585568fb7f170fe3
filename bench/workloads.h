// Workloads and sinks shared by every writer of the benchmark.  Every writer
// gets the same inputs and must produce the same bytes; the byte check at
// start-up compares each writer's output with cxw's.
#ifndef CXW_BENCH_WORKLOADS_H
#define CXW_BENCH_WORKLOADS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// SmallDocs and SmallDocsNewWriter are 100,000 documents of one condition
// each (the first names of the conditions workload), one after another on
// the same sink, each ended (and so flushed) before the next starts: on one
// writer, and on a writer made and disposed for each document.
enum class Workload {
    Conditions,
    TextAscii,
    TextUtf8,
    Attributes,
    Namespaces,
    SmallDocs,
    SmallDocsNewWriter
};
const char *workloadName(Workload w);
const size_t kSmallDocs = 100000;
inline bool manyDocuments(Workload w) {
    return w == Workload::SmallDocs || w == Workload::SmallDocsNewWriter;
}

// One element with eight attributes, values given in canonical (sorted) order.
struct Record {
    const char *values[8];
};

// Inputs, generated once with a fixed seed.
struct Inputs {
    std::vector<std::string> conditionNames; // 200,000 distinct names
    std::vector<std::string> asciiChunks;    // 4 MiB in 64 KiB pieces
    std::vector<std::string> utf8Chunks;     // 4 MiB in pieces of at most 64 KiB
    std::vector<std::string> valuePool;      // attribute values
    std::vector<Record> records;             // 50,000 elements
    std::vector<std::string> groupIds;       // namespace workload: one per group
    std::vector<std::string> itemTexts;      // namespace workload: text of items
};
const Inputs &inputs();

extern const char *const kAttrNames[8];
extern const char *const kNsP, *const kNsQ, *const kNsR;
const int kItemsPerGroup = 4;

// Where the bytes go.  File: a stdio stream on a file in /dev/shm, rewound
// and truncated before every document, so that each document is written to a
// fresh file as the tools write theirs (overwriting pages already there would
// make the kernel's share of the work much smaller than it is in use).  Count: each writer's
// callback route into a counter that looks at nothing but the sizes.
struct Sink {
    bool file = true;
    FILE *f = nullptr;
    size_t count = 0;
    std::string path;

    // buffer: 0 for the stream's own buffer (4 KiB on /dev/shm here), else a
    // buffer of that size given to the stream with setvbuf by the caller.
    static Sink openFile(const char *tag, size_t buffer = 0);
    static Sink counter();
    void rewindFile();
    void close();
    // A FILE whose writes only add to `count` (for the fprintf writer).
    FILE *countingStream();
    FILE *cookie = nullptr;
    std::vector<char> buffer;
};

std::string readFile(const std::string &path);

} // namespace bench

#endif
