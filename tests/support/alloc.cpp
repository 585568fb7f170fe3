/*
 * Serves the writer's memory hooks from malloc and free, logging each call and refusing the
 * allocations a test picks. Both hooks are static and find their allocator in userData; alloc
 * records the blocks it hands out, and dealloc looks them up to tell them from foreign ones.
 */
#include "support/alloc.h"

#include <cstdlib>
#include <string>

namespace cxw_test {

void *CountingAlloc::alloc(void *userData, int size) {
    CountingAlloc *m = static_cast<CountingAlloc *>(userData);
    ++m->allocs;
    // The count already includes this call, so failAt = 1 refuses the first one.
    bool refuse = m->exhausted || m->allocs == m->failAt || (m->failIf && m->failIf(size));
    // Size 0 still gets one byte, so null means a negative size, a refusal or malloc's own
    // failure.
    void *p = (refuse || size < 0) ? nullptr : std::malloc(size > 0 ? size : 1);
    if (p) {
        ++m->live;
        m->sizes[p] = size;
    }
    m->log.push_back({true, p, size});
    return p;
}

void CountingAlloc::dealloc(void *userData, void *block) {
    CountingAlloc *m = static_cast<CountingAlloc *>(userData);
    ++m->deallocs;
    int size = -1;
    auto it = m->sizes.find(block);
    if (it != m->sizes.end()) {
        size = it->second;
        m->sizes.erase(it);
        --m->live;
    } else if (block) {
        ++m->foreign;
    }
    m->log.push_back({false, block, size});
    std::free(block);
}

cxwWriter CountingAlloc::newWriter() {
    return cxwNew(alloc, dealloc, this);
}

std::vector<int> CountingAlloc::allocSizesSince(std::size_t from) const {
    std::vector<int> out;
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].isAlloc) out.push_back(log[i].size);
    return out;
}

void useUpDeclarationRoom(cxwWriter w) {
    auto u = [](const std::string &s) { return reinterpret_cast<constUtf8>(s.c_str()); };
    cxwStatus st = CXW_SUCCESS;
    for (int i = 0; st == CXW_SUCCESS && i < 100000; ++i)
        cxwDeclareAttribute(w, nullptr, u("fillerAttribute" + std::to_string(i)), &st);
    // A failure that ended the loop above would, left in st, stop this one at once.
    st = CXW_SUCCESS;
    for (int i = 0; st == CXW_SUCCESS && i < 100000; ++i)
        cxwDeclareElement(w, nullptr, u("fillerElement" + std::to_string(i)), &st);
    // Every namespace takes an attribute for its prefix but one, which takes
    // the empty prefix.
    st = CXW_SUCCESS;
    for (int i = 0; st == CXW_SUCCESS && i < 100000; ++i)
        cxwDeclareNamespace(w, u("urn:filler:" + std::to_string(i)), u(i ? "f" : ""), &st);
}

} // namespace cxw_test
