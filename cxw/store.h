// Internal: the writer's storage (store.cpp): blocks from the caller's
// hooks, the arena of records and names, names kept with their markup,
// pointer lists, byte collectors, the name index and the order of namespace
// names.
#ifndef CXW_STORE_H
#define CXW_STORE_H

#include "cxw/internal.h"

namespace cxw_internal {

// Blocks from the hooks, for buffers that grow.  deallocate releases a
// block from the hooks and leaves a buffer placed in the writer's own block
// (allocateBuffer) where it is.
void *allocate(cxwWriter w, int n);
void releaseBlock(cxwWriter w, void *p);
// A buffer that may grow later: a small one from the room left in the
// writer's own block while that is the arena's current block, else from the
// hooks.
void *allocateBuffer(cxwWriter w, int n);
utf8 copy(cxwWriter w, constUtf8 s);

// The writer's own block: the writer record, the first buffers of its
// containers, and the arena's first room.
const int kWriterBlock = 4064;
const size_t kWriterRecordBytes = (sizeof(cxwWriter_rec) + 7) & ~size_t(7);

// n bytes from the arena, aligned as the hooks' blocks are; null for lack
// of memory.  They stay until the writer is disposed of, or until a failed
// call gives them back (giveBack).
void *takeBlock(cxwWriter w, size_t n);
inline void *take(cxwWriter w, size_t n) {
    n = (n + 7) & ~size_t(7);
    if (size_t(w->arenaEnd - w->arenaNext) >= n) {
        void *p = w->arenaNext;
        w->arenaNext += n;
        return p;
    }
    return takeBlock(w, n);
}
inline bool inWriterBlock(cxwWriter w, const void *p) {
    return uintptr_t(p) - uintptr_t(w) < uintptr_t(kWriterBlock);
}

inline void deallocate(cxwWriter w, void *p) {
    if (p && !inWriterBlock(w, p)) releaseBlock(w, p);
}

// n bytes of the room left in the writer's own block while that is the
// arena's current block, else null.
inline void *placeInWriterBlock(cxwWriter w, int n) {
    if (n > 0 && !w->arenaBlocks && w->arenaEnd - w->arenaNext >= ptrdiff_t((n + 7) & ~7))
        return take(w, size_t(n));
    return nullptr;
}

// The size of an attribute's first value buffer, and of the markup buffer's.
const int kFirstValue = 100;
const int kFirstMarkup = 256;

// Gives back p, taken from the arena by the current call, and everything
// taken after it: the arena is as it was before p was taken.
void giveBack(cxwWriter w, void *p);
// Releases the arena's blocks and then the writer's own block.
void releaseArena(cxwWriter w);

// The list's first array, in the writer's own block (cxwNew).
void initPlist(cxwWriter w, plist *pl);
bool growList(plist *pl, int room);
cxwStatus listAppend(plist *pl, void *p);

inline bool ensureRoom(plist *pl, int room) {
    return pl->count <= pl->space - room || growList(pl, room);
}

inline bool checkExpand(plist *pl) {
    return ensureRoom(pl, 1);
}

// Copies n bytes; runs of up to 32 bytes, the common case for markup, names
// and short values, without a call.
inline void copyBytes(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    if (n > 32) {
        memcpy(d, s, n);
    } else if (n > 16) {
        uint64_t a, b, y, z;
        memcpy(&a, s, 8);
        memcpy(&b, s + 8, 8);
        memcpy(&y, s + n - 16, 8);
        memcpy(&z, s + n - 8, 8);
        memcpy(d, &a, 8);
        memcpy(d + 8, &b, 8);
        memcpy(d + n - 16, &y, 8);
        memcpy(d + n - 8, &z, 8);
    } else if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, s, 8);
        memcpy(&b, s + n - 8, 8);
        memcpy(d, &a, 8);
        memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, s, 4);
        memcpy(&b, s + n - 4, 4);
        memcpy(d, &a, 4);
        memcpy(d + n - 4, &b, 4);
    } else if (n) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

// Element types and attribute names are stored with this many bytes to spare
// behind them, so that a tag copies them in whole chunks (copyChunks).
const int kSlack = 16;

// The markup of names, written into a block of the size given: an element
// type of n bytes, with the markup of its qualified name of q bytes after it
// (q 0: none), or an attribute name of n bytes.
inline size_t elementTypeBytes(size_t n, size_t q) {
    return 2 * n + 6 + (q ? 2 * q + 6 : 0) + kSlack;
}
inline size_t attributeNameBytes(size_t n, size_t q) {
    return 2 * n + 5 + (q ? q + 4 : 0) + kSlack;
}
// The qualified markup, from prefix (q = its length + 1 + n), is returned.
utf8 putElementType(utf8 b, constUtf8 type, size_t n, constUtf8 prefix, size_t q);
utf8 putAttributeName(utf8 b, constUtf8 name, size_t n, constUtf8 prefix, size_t q);

// Copies n bytes in whole 16-byte chunks, so reading and writing up to 15
// bytes past n: s has them to spare (a stored name, or a value with room
// behind it) and d has room for them.
inline void copyChunks(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    for (;;) {
        memcpy(d, s, 16);
        if (n <= 16) return;
        d += 16;
        s += 16;
        n -= 16;
    }
}

cxwStatus initCollector(cxwWriter w, collector *c);
cxwStatus growCollector(cxwWriter w, collector *c, long long size);

inline void startCollect(collector *c) {
    c->used = 0;
}

inline void endCollect(collector *c) {
    c->buf[c->used] = 0;
}

inline cxwStatus collectBytes(cxwWriter w, collector *c, const void *p, size_t n) {
    if (n >= size_t(c->space - c->used)) {
        // growCollector refuses a size beyond what an int can count twice.
        if (n > size_t(INT_MAX) ||
            growCollector(w, c, (long long)c->used + (long long)n) != CXW_SUCCESS)
            return CXW_ALLOC_FAILED;
    }
    copyBytes(c->buf + c->used, p, n);
    c->used += int(n);
    return CXW_SUCCESS;
}

inline void swapCollectors(collector *a, collector *b) {
    collector t = *a;
    *a = *b;
    *b = t;
}

// The order of two namespace names, by their ranks where both have one,
// else by their bytes (store.cpp), which ranks them all once that has been
// done more often than there are namespaces.
int compareNamespaceNames(cxwWriter w, cxwNamespace n1, cxwNamespace n2);
inline int orderNamespaces(cxwNamespace n1, cxwNamespace n2) {
    if (n1->rank && n2->rank) return n1->rank < n2->rank ? -1 : 1;
    return compareNamespaceNames(n1->writer, n1, n2);
}

// The hash of a name within a scope (a namespace, or none), reading at most
// kMaxLength + 1 bytes: *tooLongP tells whether the name is longer, and
// *lenP (when asked for) takes its length otherwise.
unsigned hashScopedName(const void *scope, constUtf8 name, bool *tooLongP, size_t *lenP = nullptr);
// Places the first tables of the writer's indexes in its own block (cxwNew).
void initIndexes(cxwWriter w);
// Room for one more record; false when the index cannot grow (it is then
// as it was).
bool growIndex(cxwWriter w, nameIndex *ix);
inline bool indexReserve(cxwWriter w, nameIndex *ix) {
    return 2LL * (ix->count + 1) <= ix->capacity || growIndex(w, ix);
}

inline void placeRecord(void **records, unsigned *hashes, int capacity, unsigned hash,
                        void *record) {
    unsigned mask = unsigned(capacity) - 1;
    unsigned i = hash & mask;
    while (records[i])
        i = (i + 1) & mask;
    records[i] = record;
    hashes[i] = hash;
}

// Adds a record, after indexReserve.
inline void indexInsert(nameIndex *ix, unsigned hash, void *record) {
    placeRecord(ix->records, ix->hashes, ix->capacity, hash, record);
    ix->count++;
}
// Takes a record out.
void indexRemove(nameIndex *ix, unsigned hash, const void *record);

// The record of this hash that `match` accepts, or null.
template <typename Match> inline void *indexFind(const nameIndex *ix, unsigned hash, Match match) {
    if (!ix->capacity) return nullptr;
    unsigned mask = unsigned(ix->capacity) - 1;
    for (unsigned i = hash & mask; ix->records[i]; i = (i + 1) & mask)
        if (ix->hashes[i] == hash && match(ix->records[i])) return ix->records[i];
    return nullptr;
}

} // namespace cxw_internal

#endif
