// A capturing sender and a counting allocator behind one userData, for the
// tests that refuse allocations while a document goes to a sender: the
// writer's userData is the CaptureSink base (CaptureSink::start sets it so),
// and the hooks find the allocator from it.
//
//   cxwtest::AllocSink h;
//   cxwWriter w = cxwNew(&cxwtest::AllocSink::allocHook, &cxwtest::AllocSink::deallocHook,
//                        static_cast<cxwtest::CaptureSink *>(&h));
#ifndef CXW_TESTS_SUPPORT_ALLOC_SINK_H
#define CXW_TESTS_SUPPORT_ALLOC_SINK_H

#include "support/alloc.h"
#include "support/sink.h"

namespace cxwtest {

struct AllocSink : CaptureSink, cxw_test::CountingAlloc {
    static cxw_test::CountingAlloc *counter(void *userData) {
        return static_cast<AllocSink *>(static_cast<CaptureSink *>(userData));
    }
    static void *allocHook(void *userData, int n) {
        return cxw_test::CountingAlloc::alloc(counter(userData), n);
    }
    static void deallocHook(void *userData, void *p) {
        cxw_test::CountingAlloc::dealloc(counter(userData), p);
    }
};

} // namespace cxwtest

#endif
