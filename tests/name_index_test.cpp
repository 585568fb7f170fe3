// The writer's name index (open addressing, records moved back when one is
// taken out), driven directly with hashes chosen to collide: runs that wrap
// around the end of the table, removals from the middle of a run, growth
// between them.  After every step each record in the index is found and
// each taken out is not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cxw/store.h"

namespace {

using namespace cxw_internal;

struct Fixture {
    cxwWriter w = cxwNew(nullptr, nullptr, nullptr);
    nameIndex ix{nullptr, nullptr, 0, 0};
    ~Fixture() {
        deallocate(w, ix.records);
        cxwDispose(w);
    }
};

void *find(const nameIndex &ix, unsigned hash, const void *record) {
    return indexFind(&ix, hash, [record](void *r) { return r == record; });
}

// Every record of `in` is found under its hash; the others are not.
::testing::AssertionResult consistent(const nameIndex &ix, const std::vector<unsigned> &hashes,
                                      const std::vector<char> &in, const char *records) {
    int count = 0;
    for (size_t i = 0; i < hashes.size(); ++i) {
        const void *r = records + i;
        bool found = find(ix, hashes[i], r) == r;
        if (found != bool(in[i]))
            return ::testing::AssertionFailure()
                   << "record " << i << " (hash " << hashes[i] << ") "
                   << (in[i] ? "lost" : "found after it was taken out");
        count += in[i];
    }
    if (count != ix.count)
        return ::testing::AssertionFailure() << "count " << ix.count << ", records " << count;
    return ::testing::AssertionSuccess();
}

TEST(NameIndex, RecordsStayReachableAsOthersAreTakenOut) {
    std::mt19937 rng(12);
    const char records[200] = {};
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Fixture f;
        ASSERT_NE(f.w, nullptr);
        // Few distinct home slots, some at the end of the first table (16
        // slots), so that runs are long and wrap around.
        const int n = 1 + int(rng() % 60);
        const unsigned homes = 1 + rng() % 8;
        std::vector<unsigned> hashes(static_cast<size_t>(n));
        std::vector<char> in(static_cast<size_t>(n), 0);
        for (unsigned &h : hashes)
            h = (15 - rng() % homes) + 16 * (rng() % 4);
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(indexReserve(f.w, &f.ix));
            indexInsert(&f.ix, hashes[size_t(i)], const_cast<char *>(records + i));
            in[size_t(i)] = 1;
            // Now and then one taken out between insertions.
            if (rng() % 4 == 0) {
                int k = int(rng() % unsigned(i + 1));
                if (in[size_t(k)]) {
                    indexRemove(&f.ix, hashes[size_t(k)], records + k);
                    in[size_t(k)] = 0;
                }
            }
            ASSERT_TRUE(consistent(f.ix, hashes, in, records));
        }
        // The rest taken out in a random order.
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (in[size_t(i)]) order.push_back(i);
        std::shuffle(order.begin(), order.end(), rng);
        for (int k : order) {
            indexRemove(&f.ix, hashes[size_t(k)], records + k);
            in[size_t(k)] = 0;
            ASSERT_TRUE(consistent(f.ix, hashes, in, records));
        }
        // Taking out a record that is not there changes nothing.
        indexRemove(&f.ix, hashes[0], records + n);
        EXPECT_EQ(f.ix.count, 0);
    }
}

} // namespace
