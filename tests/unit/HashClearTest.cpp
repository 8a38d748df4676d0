// HashT::clear touches only the slots written since the last clear; its effect must be that
// of zeroing the whole table, whether the record of written slots held them all or overflowed.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "engine/HashT.h"

namespace {

// Slots the record holds before it gives up and the whole table is dropped instead.
constexpr std::size_t RECORD_CAPACITY = std::size_t{1} << 21;

std::size_t nonZeroWords() {
    std::size_t count = 0;
    for (std::size_t i = 0; i < hashTable.size; ++i) count += hashTable.table[i] != 0;
    return count;
}

struct ClearCase {
    const char* name;
    std::size_t stores;  // each into a bucket of its own, so each fills a fresh slot
    int ageRaises;       // raises of age spread over the stores (moves victims off slot 0)
};

TEST(HashClear, LeavesEveryWordZeroAndEveryProbeEmpty) {
    const std::vector<ClearCase> cases = {
        {"a few stores", 1000, 0},
        {"stores across ages and slots", 200000, 7},
        {"record overflows", RECORD_CAPACITY + 50000, 3},
        {"record refills after an overflow", 5000, 2},
    };
    const std::size_t buckets = hashTable.size / 8;
    std::mt19937_64 random(20240611);
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        hashTable.clear();
        std::vector<u64> keys;
        keys.reserve(c.stores);
        const std::size_t raiseEvery = c.stores / static_cast<std::size_t>(c.ageRaises + 1) + 1;
        for (std::size_t i = 0; i < c.stores; ++i) {
            if (i > 0 && i % raiseEvery == 0) ++hashTable.age;
            // Low half picks the bucket (spread over all of them); the high half is random.
            const u64 bucket = (i * 2654435761u) % buckets;
            const u64 key = (random() & 0xFFFFFFFF00000000ULL) | bucket;
            const int depth = static_cast<int>(random() % 40);
            hashTable.store(key, depth, static_cast<int>(random() % 2001) - 1000, static_cast<int>(random() % 257) - 1,
                            1 + static_cast<int>(random() % 3), 0);
            keys.push_back(key);
        }
        // Extra stores into already used buckets, and probes that refresh the age of hits.
        for (std::size_t i = 0; i < keys.size(); i += 97) {
            hashTable.store(keys[i] ^ 0x0100000000000000ULL, 3, 7, 2, HashT::HASH_LOWER, 0);
            int move = 0;
            int score = 0;
            hashTable.probe(keys[i], 0, -50, 50, &move, &score, 0);
        }
        ASSERT_GT(nonZeroWords(), c.stores);

        hashTable.clear();
        EXPECT_EQ(hashTable.age, 0);
        EXPECT_EQ(nonZeroWords(), 0u);
        for (std::size_t i = 0; i < keys.size(); i += 13) {
            int move = 0;
            int score = 0;
            EXPECT_FALSE(hashTable.probe(keys[i], 0, -50, 50, &move, &score, 0));
            ASSERT_EQ(move, -1) << "key " << keys[i];
        }
    }
}

}  // namespace
