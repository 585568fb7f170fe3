// A counting allocator for the writer's memory hooks.
//
//   cxw_test::CountingAlloc mem;
//   cxwWriter w = cxwNew(cxw_test::CountingAlloc::alloc,
//                        cxw_test::CountingAlloc::dealloc, &mem);
//
// The hooks take the CountingAlloc as userData.  Blocks come from malloc, so a
// block obtained before the hooks were installed may be released through
// them (it is freed and counted in `foreign`).
#ifndef CXW_TEST_SUPPORT_ALLOC_H
#define CXW_TEST_SUPPORT_ALLOC_H

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "cxw/cxw.h"

namespace cxw_test {

struct CountingAlloc {
    struct Event {
        bool isAlloc; // false: a release
        void *block;  // null for a refused allocation
        int size;     // requested size; for a release the size it was allocated with (-1: foreign)
    };

    long live = 0;     // blocks handed out and not yet released
    long allocs = 0;   // calls of alloc, refused ones included
    long deallocs = 0; // calls of dealloc
    long foreign = 0;  // releases of blocks this allocator never handed out
    long failAt = 0;   // refuse the failAt-th call of alloc (1-based, counted in allocs); 0: never
    bool exhausted = false;                // refuse every allocation while set
    std::function<bool(int size)> failIf;  // refuse allocations this predicate picks
    std::vector<Event> log;                // every call, in order
    std::unordered_map<void *, int> sizes; // live blocks and their sizes

    static void *alloc(void *userData, int size);
    static void dealloc(void *userData, void *block);

    // cxwNew with both hooks and this allocator as userData.
    cxwWriter newWriter();

    // Sizes of the allocations logged from event index `from` on (refused ones included).
    std::vector<int> allocSizesSince(std::size_t from) const;
};

// Declares filler attributes, element types and namespaces until the writer
// refuses each kind for lack of memory; the hooks must refuse meanwhile.  A
// writer keeps its first names in its own block: after this no new name fits
// there, and the next declaration needs memory from the hooks.
void useUpDeclarationRoom(cxwWriter w);

} // namespace cxw_test

#endif
