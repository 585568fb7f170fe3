// Storage of the writer: allocation through the caller's hooks, the arena of
// records and names, the list of namespaces and the byte collectors that
// hold attribute values.
#include "cxw/store.h"

// The names and strings copied here have been checked against kMaxLength,
// so the length checks below are defensive.

namespace cxw_internal {

// A block from the caller's hook is promised to need no more alignment than
// a pointer and a 64-bit integer; every record kept in one holds to that.
constexpr size_t kHookAlignment = alignof(void *) > alignof(uint64_t) ? alignof(void *)
                                                                      : alignof(uint64_t);
static_assert(alignof(cxwWriter_rec) <= kHookAlignment &&
                  alignof(cxwNamespace_rec) <= kHookAlignment &&
                  alignof(cxwElement_rec) <= kHookAlignment &&
                  alignof(cxwAttribute_rec) <= kHookAlignment &&
                  alignof(ScopeEntry) <= kHookAlignment,
              "a record needs more alignment than the allocation hook is promised to give");
// The arena's takes are rounded up to eight bytes, which is enough for all.
static_assert(kHookAlignment <= 8 && sizeof(arenaBlock) % 8 == 0, "arena alignment");

void *allocate(cxwWriter w, int n) {
    if (n <= 0) n = 1;
    return w->alloc ? w->alloc(w->userData, n) : malloc(size_t(n));
}

namespace {

inline void release(cxwWriter w, void *p) {
    if (w->dealloc)
        w->dealloc(w->userData, p);
    else if (!w->alloc)
        free(p);
}

// Buffers up to this size may be placed in the writer's own block: the
// first buffers of values and markup, which most writers never grow.
const int kSmallBuffer = 256;

// The arena's blocks from the hooks double from 4 KiB to 64 KiB; a longer
// take gets a block of its own size.
const size_t kFirstGrowth = 4096;
const size_t kMaxGrowth = 65536;

} // namespace

void releaseBlock(cxwWriter w, void *p) {
    release(w, p);
}

void *allocateBuffer(cxwWriter w, int n) {
    void *p = n <= kSmallBuffer ? placeInWriterBlock(w, n) : nullptr;
    return p ? p : allocate(w, n);
}

utf8 copy(cxwWriter w, constUtf8 s) {
    size_t n = ulen(s);
    assert(n <= kMaxLength);
    if (n >= size_t(INT_MAX)) return nullptr;
    utf8 c = static_cast<utf8>(allocate(w, int(n + 1)));
    if (c) memcpy(c, s, n + 1);
    return c;
}

// A new block becomes current; the rest of the one before is left unused.
void *takeBlock(cxwWriter w, size_t n) {
    size_t growth = w->arenaGrowth ? w->arenaGrowth : kFirstGrowth;
    size_t size = sizeof(arenaBlock) + n;
    if (size < growth) size = growth;
    if (n > size_t(INT_MAX) - sizeof(arenaBlock)) return nullptr;
    arenaBlock *b = static_cast<arenaBlock *>(allocate(w, int(size)));
    if (!b) return nullptr;
    b->prev = w->arenaBlocks;
    b->prevNext = w->arenaNext;
    b->prevEnd = w->arenaEnd;
    b->prevGrowth = w->arenaGrowth;
    w->arenaBlocks = b;
    unsigned char *p = reinterpret_cast<unsigned char *>(b + 1);
    w->arenaNext = p + n;
    w->arenaEnd = reinterpret_cast<unsigned char *>(b) + size;
    w->arenaGrowth = growth < kMaxGrowth ? 2 * growth : kMaxGrowth;
    return p;
}

void giveBack(cxwWriter w, void *p) {
    unsigned char *q = static_cast<unsigned char *>(p);
    for (;;) {
        arenaBlock *b = w->arenaBlocks;
        unsigned char *first = b ? reinterpret_cast<unsigned char *>(b + 1)
                                 : reinterpret_cast<unsigned char *>(w) + kWriterRecordBytes;
        bool inCurrent =
            uintptr_t(q) >= uintptr_t(first) && uintptr_t(q) <= uintptr_t(w->arenaNext);
        if (inCurrent && (q != first || !b)) {
            w->arenaNext = q;
            return;
        }
        // b was made after p was taken, or for p: it goes.
        w->arenaBlocks = b->prev;
        w->arenaNext = b->prevNext;
        w->arenaEnd = b->prevEnd;
        w->arenaGrowth = b->prevGrowth;
        release(w, b);
        if (inCurrent) return;
    }
}

void releaseArena(cxwWriter w) {
    while (arenaBlock *b = w->arenaBlocks) {
        w->arenaBlocks = b->prev;
        release(w, b);
    }
    release(w, w);
}

// An element type is kept as "<type", NUL, "</type>", NUL in one block: the
// type itself is the string from the second byte, and a tag written without
// prefix takes its name markup from the block in one write.  With a prefix
// (null: none) the same markup of the qualified name "prefix:type" follows.
// The block has kSlack bytes to spare at its end.
utf8 putElementType(utf8 b, constUtf8 type, size_t n, constUtf8 prefix, size_t q) {
    b[0] = '<';
    copyBytes(b + 1, type, n + 1);
    b[n + 2] = '<';
    b[n + 3] = '/';
    copyBytes(b + n + 4, type, n);
    b[2 * n + 4] = '>';
    b[2 * n + 5] = 0;
    size_t size = 2 * n + 6;
    utf8 t = nullptr;
    if (q) {
        t = b + size;
        size_t p = q - n - 1;
        t[0] = '<';
        copyBytes(t + 1, prefix, p);
        t[p + 1] = ':';
        copyBytes(t + p + 2, type, n + 1);
        t[q + 2] = '<';
        t[q + 3] = '/';
        copyBytes(t + q + 4, t + 1, q);
        t[2 * q + 4] = '>';
        t[2 * q + 5] = 0;
        size += 2 * q + 6;
    }
    memset(b + size, 0, kSlack);
    return t;
}

// An attribute name is kept as " name=\"", NUL, "name", NUL in one block, so
// that an attribute without prefix is written with its name markup in one
// write; the name itself is the second string.  With a prefix (null: none)
// the markup of the qualified name "prefix:name" follows, " prefix:name=\"",
// NUL.  The block has kSlack bytes to spare at its end.
utf8 putAttributeName(utf8 b, constUtf8 name, size_t n, constUtf8 prefix, size_t q) {
    b[0] = ' ';
    copyBytes(b + 1, name, n);
    b[n + 1] = '=';
    b[n + 2] = '"';
    b[n + 3] = 0;
    copyBytes(b + n + 4, name, n + 1);
    size_t size = 2 * n + 5;
    utf8 t = nullptr;
    if (q) {
        t = b + size;
        size_t p = q - n - 1;
        t[0] = ' ';
        copyBytes(t + 1, prefix, p);
        t[p + 1] = ':';
        copyBytes(t + p + 2, name, n);
        t[q + 1] = '=';
        t[q + 2] = '"';
        t[q + 3] = 0;
        size += q + 4;
    }
    memset(b + size, 0, kSlack);
    return t;
}

void initPlist(cxwWriter w, plist *pl) {
    pl->writer = w;
    pl->count = 0;
    pl->pointers = static_cast<void **>(take(w, 10 * sizeof(void *)));
    pl->space = 10;
}

// Makes room for `room` more entries, doubling the array as often as needed;
// on failure the list is left exactly as it was.
bool growList(plist *pl, int room) {
    long long want = pl->space;
    while (want - pl->count < room)
        want *= 2;
    if (want > INT_MAX / (long long)sizeof(void *)) return false;
    void **bigger =
        static_cast<void **>(allocate(pl->writer, int(want * (long long)sizeof(void *))));
    if (!bigger) return false;
    if (pl->count) memcpy(bigger, pl->pointers, size_t(pl->count) * sizeof(void *));
    deallocate(pl->writer, pl->pointers);
    pl->pointers = bigger;
    pl->space = int(want);
    return true;
}

cxwStatus listAppend(plist *pl, void *p) {
    if (!checkExpand(pl)) return CXW_ALLOC_FAILED;
    pl->pointers[pl->count++] = p;
    return CXW_SUCCESS;
}

cxwStatus initCollector(cxwWriter w, collector *c) {
    c->buf = static_cast<utf8>(allocateBuffer(w, kFirstValue));
    c->used = 0;
    c->space = 0;
    if (!c->buf) return CXW_ALLOC_FAILED;
    c->space = kFirstValue;
    c->buf[0] = 0;
    return CXW_SUCCESS;
}

// Grows the buffer to 2 * size bytes, keeping the bytes collected; on
// failure (no memory, or a size that does not fit an int) nothing changes.
cxwStatus growCollector(cxwWriter w, collector *c, long long size) {
    if (size > INT_MAX / 2) return CXW_ALLOC_FAILED;
    int space = int(size * 2);
    utf8 bigger = static_cast<utf8>(allocateBuffer(w, space));
    if (!bigger) return CXW_ALLOC_FAILED;
    if (c->used) memcpy(bigger, c->buf, size_t(c->used));
    bigger[c->used] = 0;
    deallocate(w, c->buf);
    c->buf = bigger;
    c->space = space;
    return CXW_SUCCESS;
}

unsigned hashScopedName(const void *scope, constUtf8 name, bool *tooLongP, size_t *lenP) {
    size_t n = strnlen(reinterpret_cast<const char *>(name), kMaxLength + 1);
    *tooLongP = n > kMaxLength;
    if (lenP) *lenP = n;
    // Eight bytes at a step, multiplied in; the last step takes the bytes
    // left, and a final mix brings every byte into the low bits the table's
    // slot is taken from.
    const uint64_t k = 0x9e3779b97f4a7c15ull;
    uint64_t h = (uint64_t(uintptr_t(scope)) * k) ^ n;
    constUtf8 p = name;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t x;
        memcpy(&x, p, 8);
        h = (h ^ x) * k;
    }
    // The rest: the word that ends with the name (when the name has eight
    // bytes or more; the length is in the seed), else two halves or bytes.
    uint64_t x = 0;
    if (p > name && n) {
        memcpy(&x, p + n - 8, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        x = a | uint64_t(b) << 32;
    } else if (n) {
        x = p[0] | unsigned(p[n / 2]) << 8 | unsigned(p[n - 1]) << 16;
    }
    h = (h ^ x) * k;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return unsigned(h);
}

// The first tables of the writer's three indexes, placed in its own block
// when the writer is made: their slots side by side, cleared at once, then
// their hashes.
void initIndexes(cxwWriter w) {
    const int capacity = 16;
    nameIndex *const ixs[] = {&w->namespaceIndex, &w->elementIndex, &w->attributeIndex};
    void **slots =
        static_cast<void **>(take(w, 3 * capacity * (sizeof(void *) + sizeof(unsigned))));
    memset(slots, 0, 3 * capacity * sizeof(void *));
    unsigned *hashes = reinterpret_cast<unsigned *>(slots + 3 * capacity);
    for (int i = 0; i < 3; ++i) {
        ixs[i]->records = slots + i * capacity;
        ixs[i]->hashes = hashes + i * capacity;
        ixs[i]->capacity = capacity;
        ixs[i]->count = 0;
    }
}

bool growIndex(cxwWriter w, nameIndex *ix) {
    const long long slot = sizeof(void *) + sizeof(unsigned);
    long long capacity = ix->capacity ? 2LL * ix->capacity : 16;
    if (capacity * slot > INT_MAX) return false;
    void **records = static_cast<void **>(allocate(w, int(capacity * slot)));
    if (!records) return false;
    unsigned *hashes = reinterpret_cast<unsigned *>(records + capacity);
    memset(records, 0, size_t(capacity) * sizeof(void *));
    for (int i = 0; i < ix->capacity; ++i)
        if (ix->records[i])
            placeRecord(records, hashes, int(capacity), ix->hashes[i], ix->records[i]);
    deallocate(w, ix->records);
    ix->records = records;
    ix->hashes = hashes;
    ix->capacity = int(capacity);
    return true;
}

// The slot is emptied and the records after it in its run moved back where
// their probe would now stop short, so that every record stays reachable.
void indexRemove(nameIndex *ix, unsigned hash, const void *record) {
    if (!ix->capacity) return;
    unsigned mask = unsigned(ix->capacity) - 1;
    unsigned i = hash & mask;
    while (ix->records[i] && ix->records[i] != record)
        i = (i + 1) & mask;
    if (!ix->records[i]) return;
    ix->records[i] = nullptr;
    ix->count--;
    for (unsigned j = (i + 1) & mask; ix->records[j]; j = (j + 1) & mask) {
        unsigned home = ix->hashes[j] & mask;
        // The record at j may move to the hole at i when its home is not in
        // the cyclic range (i, j].
        bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        ix->records[i] = ix->records[j];
        ix->hashes[i] = ix->hashes[j];
        ix->records[j] = nullptr;
        i = j;
    }
}

namespace {

int byName(const void *p1, const void *p2) {
    return ucmp((*static_cast<cxwNamespace const *>(p1))->name,
                (*static_cast<cxwNamespace const *>(p2))->name);
}

// Numbers the declared namespaces in the order of their names, so that the
// canonical order of attributes tells two namespaces apart without reading
// their names.  The list of namespaces, whose order only their release
// follows, is sorted in place: nothing is allocated.
void rankNamespaces(cxwWriter w) {
    qsort(w->namespaces.pointers, size_t(w->namespaces.count), sizeof(void *), byName);
    for (int i = 0; i < w->namespaces.count; ++i)
        w->namespaces.at(i)->rank = i + 1;
    w->nameCompares = 0;
}

} // namespace

int compareNamespaceNames(cxwWriter w, cxwNamespace n1, cxwNamespace n2) {
    if (++w->nameCompares > w->namespaces.count + 16) {
        rankNamespaces(w);
        return n1->rank < n2->rank ? -1 : 1;
    }
    return ucmp(n1->name, n2->name);
}

} // namespace cxw_internal
