// A writer shares its stream with other threads that write there too: each
// writing call holds the stream's lock, so the other threads' lines come out
// whole and only between two calls of the writer, and the writer's bytes,
// with those lines taken out, are exactly its document.
//
// The other threads take the stream's lock and write with fputs or with
// putc_unlocked, which is compiled into this program.  Under ThreadSanitizer
// (-DCXW_TSAN=ON) the lock calls are taught to the sanitizer below, so an
// access to the stream's buffer made without the lock, by the writer or by a
// thread, is reported.  (The lock the C library takes inside its own calls
// is invisible to the sanitizer, hence the explicit lock around fputs, and
// fflush, which the writer calls at the end of a document, takes the
// visible one here.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cxw/cxw.h"
#include "support/sink.h"

#if defined(__SANITIZE_THREAD__)
#define CXW_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CXW_TEST_TSAN 1
#endif
#endif

#ifdef CXW_TEST_TSAN
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

// The sanitizer does not know flockfile and funlockfile; these take the
// place of the C library's (the writer is linked into this program) and tell
// it that the stream's lock orders what is done under it.
extern "C" {
void flockfile(FILE *f) noexcept {
    static auto real = reinterpret_cast<void (*)(FILE *)>(dlsym(RTLD_NEXT, "flockfile"));
    real(f);
    __tsan_acquire(f);
}
void funlockfile(FILE *f) noexcept {
    static auto real = reinterpret_cast<void (*)(FILE *)>(dlsym(RTLD_NEXT, "funlockfile"));
    __tsan_release(f);
    real(f);
}
int fflush(FILE *f) {
    static auto real = reinterpret_cast<int (*)(FILE *)>(dlsym(RTLD_NEXT, "fflush"));
    if (!f) return real(f);
    flockfile(f);
    int r = real(f);
    funlockfile(f);
    return r;
}
}
#endif

namespace {

constUtf8 u(const char *s) {
    return reinterpret_cast<constUtf8>(s);
}

// Writes the test document, calling after() after every writing call.
template <typename After> void writeDocument(cxwWriter w, After after) {
    cxwStatus st;
    cxwNamespace ns = cxwDeclareNamespace(w, u("urn:lock-test"), u("t"), &st);
    cxwElement root = cxwDeclareElement(w, nullptr, u("root"), &st);
    cxwElement item = cxwDeclareElement(w, nullptr, u("item"), &st);
    cxwElement part = cxwDeclareElement(w, ns, u("part"), &st);
    cxwAttribute name = cxwDeclareAttribute(w, nullptr, u("name"), &st);
    cxwAttribute kind = cxwDeclareAttribute(w, ns, u("kind"), &st);
    // A whole element, its text escaped, so that it goes out in pieces.
    cxwElement leaf = cxwDeclareElement(w, ns, u("leaf"), &st);
    const cxwAttribute leafAttributes[] = {kind, name};
    const constUtf8 leafValues[] = {u("k&k"), u("n")};
    auto call = [&](cxwStatus s) {
        ASSERT_EQ(s, CXW_SUCCESS) << cxwLastErrorMessage(w);
        after();
    };
    call(cxwComment(w, u(" before the root ")));
    call(cxwStartElement(root));
    call(cxwAddText(w, u("\n")));
    for (int i = 0; i < 1500; ++i) {
        std::string n = "item" + std::to_string(i);
        call(cxwStartElement(i % 3 ? item : part));
        call(cxwAddAttribute(name, u(n.c_str())));
        call(cxwAddAttribute(kind, u(i % 2 ? "a&b" : "plain value")));
        call(cxwAddText(w, u("text of \xC3\xA9l\xC3\xA9ment <")));
        call(cxwAddCountedText(w, u(n.data()), int(n.size())));
        if (i % 100 == 0) call(cxwComment(w, u("a comment")));
        call(cxwWriteElement(leaf, 2, leafAttributes, leafValues, nullptr, u("x < y & z"),
                             CXW_NUL_TERMINATED));
        call(cxwEndElement(w));
        call(cxwAddText(w, u("\n")));
    }
    call(cxwEndElement(w));
    call(cxwEndDocument(w));
}

// A line of another thread: marked by bytes the document never holds.
std::string threadLine(int thread, int n) {
    return "\x01" + std::to_string(thread) + "." + std::to_string(n) + "\x02\n";
}

struct Stream {
    const char *what;
    int mode;    // for setvbuf; -1: the stream's own buffering
    size_t size; // buffer size for setvbuf
};

void PrintTo(const Stream &s, std::ostream *os) {
    *os << s.what;
}

class StreamLock : public ::testing::TestWithParam<Stream> {};

TEST_P(StreamLock, OtherThreadsWriteBetweenCalls) {
    // The document and the byte offsets between its calls, written alone.
    std::string doc;
    std::set<size_t> between = {0};
    {
        cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
        cxwtest::CaptureSink sink;
        ASSERT_EQ(sink.start(w), CXW_SUCCESS);
        writeDocument(w, [&] { between.insert(sink.out.size()); });
        doc = sink.out;
        cxwDispose(w);
    }

    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::vector<char> buffer(GetParam().size ? GetParam().size : 1);
    if (GetParam().mode >= 0) {
        ASSERT_EQ(
            setvbuf(f, GetParam().size ? buffer.data() : nullptr, GetParam().mode, GetParam().size),
            0);
    }

    const int kThreads = 4, kMaxLines = 20000;
    std::atomic<bool> go{false}, done{false};
    std::vector<int> written(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            int n = 0;
            // At least a few lines each, then until the writer is done.
            for (; n < kMaxLines && (n < 50 || !done.load()); ++n) {
                std::string line = threadLine(t, n);
                flockfile(f);
                if (t % 2)
                    fputs(line.c_str(), f);
                else
                    for (char c : line)
                        putc_unlocked(c, f);
                funlockfile(f);
                if (n % 8 == 0) std::this_thread::yield();
            }
            written[size_t(t)] = n;
        });
    }
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    ASSERT_EQ(cxwStartDocFile(w, f), CXW_SUCCESS);
    go = true;
    writeDocument(w, [] {});
    done = true;
    for (std::thread &th : threads)
        th.join();
    cxwDispose(w);

    ASSERT_EQ(std::fflush(f), 0);
    std::rewind(f);
    std::string all;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        all.append(chunk, got);
    std::fclose(f);

    // Take the other threads' lines out; each must be whole, in its thread's
    // order, and stand where the writer was between two calls.
    std::string rest;
    std::vector<int> next(kThreads, 0);
    int misplaced = 0, inside = 0;
    for (size_t at = 0; at < all.size();) {
        if (all[at] != '\x01') {
            size_t stop = all.find('\x01', at);
            if (stop == std::string::npos) stop = all.size();
            rest.append(all, at, stop - at);
            at = stop;
            continue;
        }
        size_t endMark = all.find("\x02\n", at);
        ASSERT_NE(endMark, std::string::npos) << "a line cut off at byte " << at;
        std::string line = all.substr(at, endMark + 2 - at);
        int t = line[1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << "a broken line at byte " << at;
        ASSERT_EQ(line, threadLine(t, next[size_t(t)])) << "at byte " << at;
        ++next[size_t(t)];
        if (!between.count(rest.size())) ++misplaced;
        if (rest.size() > 0 && rest.size() < doc.size()) ++inside;
        at = endMark + 2;
    }
    EXPECT_EQ(rest, doc);
    EXPECT_EQ(misplaced, 0) << "lines of other threads inside a writing call";
    RecordProperty("linesInsideDocument", inside);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[size_t(t)], written[size_t(t)]) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(Buffering, StreamLock,
                         ::testing::Values(Stream{"own", -1, 0}, Stream{"full64k", _IOFBF, 65536},
                                           Stream{"small", _IOFBF, 64},
                                           Stream{"line", _IOLBF, 1024},
                                           Stream{"unbuffered", _IONBF, 0}),
                         [](const ::testing::TestParamInfo<Stream> &i) {
                             return std::string(i.param.what);
                         });

} // namespace
