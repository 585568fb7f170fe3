/*
 * Runs one set of writer calls on a chosen output channel and brings the bytes back in the same
 * form, so that channels can be compared. The writer is new for each run, and the body runs only
 * when the start succeeded.
 */
#include "support/channels.h"

#include <cstdio>

#include "support/sink.h"

namespace cxwtest {

const char *channelName(Channel c) {
    switch (c) {
    case Channel::Sender:
        return "sender";
    case Channel::Stream:
        return "stream";
    default:
        return "memory";
    }
}

ChannelRun writeThrough(Channel c, const std::function<void(cxwWriter)> &body,
                        const std::function<void(cxwWriter)> &prepare) {
    ChannelRun r;
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    if (!w) {
        r.start = CXW_ALLOC_FAILED;
        return r;
    }
    if (prepare) prepare(w);
    CaptureSink sink;
    FILE *f = nullptr;
    switch (c) {
    case Channel::Sender:
        r.start = sink.start(w);
        break;
    case Channel::Stream:
        f = std::tmpfile();
        r.start = f ? cxwStartDocFile(w, f) : CXW_IO_ERROR;
        break;
    case Channel::Memory:
        r.start = cxwStartDocMemory(w);
        break;
    }
    if (r.start == CXW_SUCCESS) {
        body(w);
        r.end = cxwEndDocument(w);
    }
    switch (c) {
    case Channel::Sender:
        r.out = sink.out;
        break;
    case Channel::Stream:
        if (f) {
            // Reading after writing needs a reposition; rewind also flushes, so bytes written
            // before a failed end are collected too.
            std::rewind(f);
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                r.out.append(buf, n);
            std::fclose(f);
        }
        break;
    case Channel::Memory:
        // Only a document that ended well is taken, and the status of taking it then replaces that
        // of the end.
        if (r.end == CXW_SUCCESS) {
            utf8 bytes = nullptr;
            size_t n = 0;
            r.end = cxwTakeDocument(w, &bytes, &n);
            if (bytes) r.out.assign(reinterpret_cast<const char *>(bytes), n);
            // Needs the writer, so it comes before cxwDispose.
            cxwReleaseDocument(w, bytes);
        }
        break;
    }
    cxwDispose(w);
    return r;
}

} // namespace cxwtest
