// The transposition table: keys drawn from srand(3133742), entry packing, probe and store
// rules, victim choice and ages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/HashT.h"

namespace {

// Data word built from the bit layout: score 0-31, move 32-39, flag 40-41, depth 42-56, age 57-63.
u64 dataWord(int score, int move, int flag, int depth, int age) {
    return static_cast<u32>(score) | static_cast<u64>(move & 255) << 32 | static_cast<u64>(flag) << 40 |
           static_cast<u64>(depth) << 42 | static_cast<u64>(age & 127) << 57;
}
int ageOf(u64 data) { return static_cast<int>(data >> 57); }
int depthOf(u64 data) { return static_cast<int>((data >> 42) & 0x7FFF); }

// A small table of its own per test (128 buckets), so the global one stays as the search left it.
class HashTableRules : public ::testing::Test {
protected:
    static constexpr unsigned WORDS = 1024;
    // Keys that differ only in their high half share a bucket.
    static constexpr u64 BUCKET = 37;
    static u64 key(u64 n) { return (n + 1) << 32 | BUCKET; }

    void SetUp() override {
        table = std::make_unique<HashT>();
        table->init(WORDS);
    }

    u64* bucket() const { return table->table + table->bucketWord(key(0)); }
    u64 slotKey(int slot) const { return bucket()[2 * slot]; }
    u64 slotData(int slot) const { return bucket()[2 * slot + 1]; }
    void putSlot(int slot, u64 k, u64 data) const {
        bucket()[2 * slot] = k;
        bucket()[2 * slot + 1] = data;
    }

    struct Probe {
        bool decided;
        int move;
        int score;
    };
    Probe probe(u64 k, int remaining, int alpha, int beta, int ply = 0) const {
        Probe p{false, -7, -7};
        p.decided = table->probe(k, remaining, alpha, beta, &p.move, &p.score, ply);
        return p;
    }

    std::unique_ptr<HashT> table;
};

TEST(HashKeys, DrawnInOrderFromTheSeededGenerator) {
    std::srand(3133742);
    std::vector<u64> draws(1 + 1586);
    for (std::size_t i = 1; i < draws.size(); ++i) draws[i] = static_cast<u64>(std::rand());
    auto keyFrom = [&](std::size_t firstCall) { return draws[firstCall] << 32 | draws[firstCall + 1]; };

    EXPECT_EQ(hashTable.pieceKeys[0], keyFrom(1));       // white king a8: 1st key
    EXPECT_EQ(hashTable.pieceKeys[128], keyFrom(3));     // white queen a8: 2nd key
    EXPECT_EQ(hashTable.pieceKeys[640], keyFrom(11));    // white pawn a8: 6th key
    EXPECT_EQ(hashTable.pieceKeys[64], keyFrom(13));     // black king a8: 7th key
    EXPECT_EQ(hashTable.pieceKeys[704], keyFrom(23));    // black pawn a8: 12th key
    EXPECT_EQ(hashTable.pieceKeys[1], keyFrom(25));      // white king b8: 13th key
    EXPECT_EQ(hashTable.pieceKeys[767], keyFrom(1535));  // black pawn h1: 768th key
    EXPECT_EQ(hashTable.sideKey, keyFrom(1537));
    EXPECT_EQ(hashTable.castlingKeys[0], keyFrom(1539));
    EXPECT_EQ(hashTable.castlingKeys[15], keyFrom(1569));
    EXPECT_EQ(hashTable.enPassantKeys[0], keyFrom(1571));
    EXPECT_EQ(hashTable.enPassantKeys[7], keyFrom(1585));  // the 793rd and last key
}

TEST(HashInit, FullSizeTableStartsEmpty) {
    auto fresh = std::make_unique<HashT>();
    fresh->init(33554432);
    EXPECT_EQ(fresh->size, 33554432u);
    EXPECT_EQ(fresh->indexMask, 8388607u);
    EXPECT_EQ(fresh->age, 0);
    EXPECT_EQ(fresh->depthMask, 0x01FFFC0000000000ULL);
    EXPECT_EQ(fresh->ageMask, 0xFE00000000000000ULL);
    EXPECT_EQ(fresh->flagMask, 0x0000030000000000ULL);
    EXPECT_EQ(fresh->moveMask, 0x000000FF00000000ULL);
    EXPECT_EQ(fresh->scoreMask, 0x00000000FFFFFFFFULL);
    u64 any = 0;
    for (std::size_t i = 0; i < fresh->size; ++i) any |= fresh->table[i];
    EXPECT_EQ(any, 0u);
    // Re-drawn keys are the same keys.
    EXPECT_EQ(fresh->pieceKeys[0], hashTable.pieceKeys[0]);
    EXPECT_EQ(fresh->enPassantKeys[7], hashTable.enPassantKeys[7]);
}

TEST(HashInit, EveryBucketOwnsFourWholeEntriesInsideTheTable) {
    // Bucket numbers run over the low 32 bits masked by indexMask; each lands on 8 words of
    // its own, aligned to 8, so no word is a key word in one bucket and data in another.
    for (u64 low : {u64{0}, u64{1}, u64{7}, u64{8}, u64{8388607}, u64{0xFFFFFFFF}, u64{4194304}}) {
        const std::size_t word = hashTable.bucketWord(0xABCD000000000000ULL | low);
        EXPECT_EQ(word % 8, 0u) << low;
        EXPECT_LE(word + 8, hashTable.size) << low;
    }
}

TEST_F(HashTableRules, ProbeOfAnAbsentKeyGivesNoMove) {
    const Probe p = probe(key(1), 1, -100, 100);
    EXPECT_FALSE(p.decided);
    EXPECT_EQ(p.move, -1);
}

TEST_F(HashTableRules, ProbeDecidesByFlagWhenDeepEnough) {
    struct Case {
        const char* name;
        int flag;
        int stored;
        int depth;
        int remaining;
        bool decided;
        int result;
    };
    const int alpha = -30;
    const int beta = 40;
    const Case cases[] = {
        {"exact", HashT::HASH_EXACT, 12, 3, 3, true, 12},
        {"exact, deeper than needed", HashT::HASH_EXACT, -500, 9, 2, true, -500},
        {"exact, too shallow", HashT::HASH_EXACT, 12, 2, 3, false, 0},
        {"lower bound at beta", HashT::HASH_LOWER, 40, 4, 4, true, beta},
        {"lower bound above beta", HashT::HASH_LOWER, 900, 4, 4, true, beta},
        {"lower bound below beta", HashT::HASH_LOWER, 39, 20, 1, false, 0},
        {"upper bound at alpha", HashT::HASH_UPPER, -30, 4, 4, true, alpha},
        {"upper bound below alpha", HashT::HASH_UPPER, -900, 4, 1, true, alpha},
        {"upper bound above alpha", HashT::HASH_UPPER, -29, 20, 1, false, 0},
        {"lower bound, too shallow", HashT::HASH_LOWER, 900, 3, 4, false, 0},
        {"no flag", 0, 5, 10, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putSlot(0, key(1), dataWord(c.stored, 17, c.flag, c.depth, 0));
        const Probe p = probe(key(1), c.remaining, alpha, beta);
        EXPECT_EQ(p.decided, c.decided);
        EXPECT_EQ(p.move, 17);
        if (c.decided) {
            EXPECT_EQ(p.score, c.result);
        }
    }
}

TEST_F(HashTableRules, AHitRefreshesTheAgeAndNothingElse) {
    const u64 stored = dataWord(-77, 200, HashT::HASH_UPPER, 2, 5);
    putSlot(2, key(4), stored);
    table->age = 131;                             // low 7 bits: 3
    const Probe p = probe(key(4), 6, -100, 100);  // too shallow: no result, still a hit
    EXPECT_FALSE(p.decided);
    EXPECT_EQ(p.move, 200);
    EXPECT_EQ(ageOf(slotData(2)), 3);
    EXPECT_EQ(slotData(2) & ~table->ageMask, stored & ~table->ageMask);
    EXPECT_EQ(slotKey(2), key(4));
}

TEST_F(HashTableRules, ProbeTakesTheLowestSlotHoldingTheKey) {
    putSlot(1, key(2), dataWord(1, 11, HashT::HASH_EXACT, 1, 0));
    putSlot(3, key(2), dataWord(2, 33, HashT::HASH_EXACT, 9, 0));
    const Probe p = probe(key(2), 5, -100, 100);
    EXPECT_FALSE(p.decided);  // slot 1 is too shallow; slot 3 is never looked at
    EXPECT_EQ(p.move, 11);
}

TEST_F(HashTableRules, StoredFieldsReadBackExactly) {
    table->age = 6;
    table->store(key(3), 9, -123456, -1, HashT::HASH_LOWER, 0);
    EXPECT_EQ(slotKey(0), key(3));
    const u64 data = slotData(0);
    EXPECT_EQ(static_cast<i32>(static_cast<u32>(data)), -123456);
    EXPECT_EQ((data >> 32) & 255, 255u);  // no best move
    EXPECT_EQ((data >> 40) & 3, static_cast<u64>(HashT::HASH_LOWER));
    EXPECT_EQ(depthOf(data), 9);
    EXPECT_EQ(ageOf(data), 6);

    table->store(key(5), 1, -2000000, 255, HashT::HASH_EXACT, 0);
    const Probe p = probe(key(5), 1, -100, 100);
    EXPECT_TRUE(p.decided);
    EXPECT_EQ(p.score, -2000000);  // negative scores survive the 32-bit field
    EXPECT_EQ(p.move, 255);
}

TEST_F(HashTableRules, SameKeyIsUpdatedInPlaceOnlyWhenNotDeeper) {
    table->age = 1;
    putSlot(0, key(9), dataWord(0, 0, HashT::HASH_EXACT, 8, 0));  // old, deep: the natural victim
    putSlot(2, key(1), dataWord(10, 1, HashT::HASH_EXACT, 4, 0));

    table->store(key(1), 4, 20, 2, HashT::HASH_EXACT, 0);  // equal depth: replaces slot 2's data
    EXPECT_EQ(slotKey(2), key(1));
    EXPECT_EQ(static_cast<i32>(static_cast<u32>(slotData(2))), 20);
    EXPECT_EQ(slotKey(0), key(9));

    table->store(key(1), 7, 30, 3, HashT::HASH_EXACT, 0);  // deeper: replaces slot 2's data
    EXPECT_EQ(depthOf(slotData(2)), 7);

    // Shallower than slot 2's entry: not an update; the victim is slot 1 (old, empty, depth 0),
    // and the bucket now holds the key twice.
    table->store(key(1), 2, 40, 4, HashT::HASH_LOWER, 0);
    EXPECT_EQ(slotKey(1), key(1));
    EXPECT_EQ(depthOf(slotData(2)), 7);
    EXPECT_EQ(probe(key(1), 1, -100, 100).move, 4);  // the lower slot is found first
}

TEST_F(HashTableRules, VictimIsTheShallowestOlderEntryOfSlots1To3ElseSlot0) {
    struct SlotState {
        int depth;
        bool current;
    };
    struct Case {
        const char* name;
        SlotState slots[4];
        int victim;
    };
    const Case cases[] = {
        {"all current: slot 0 even when deepest", {{9, true}, {1, true}, {0, true}, {2, true}}, 0},
        {"shallowest older entry", {{5, true}, {3, false}, {1, false}, {2, false}}, 2},
        {"equal depths: lowest slot", {{5, true}, {2, false}, {2, false}, {2, false}}, 1},
        {"current entries are protected", {{5, true}, {0, true}, {4, false}, {3, false}}, 3},
        {"older but not shallower than slot 0", {{2, true}, {2, false}, {3, false}, {4, false}}, 0},
        {"slot 0 is taken whatever its age", {{1, false}, {0, true}, {0, true}, {0, true}}, 0},
        {"depth of slot 0 sets the bar", {{0, false}, {0, false}, {0, false}, {0, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->age = 20;
        for (int s = 0; s < 4; ++s)
            putSlot(s, key(10 + s), dataWord(s, s, HashT::HASH_EXACT, c.slots[s].depth, c.slots[s].current ? 20 : 19));
        table->store(key(99), 6, 1, 1, HashT::HASH_LOWER, 0);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(slotKey(s), s == c.victim ? key(99) : key(10 + s)) << "slot " << s;
    }
}

TEST_F(HashTableRules, AfterAClearEveryNewKeyGoesIntoSlot0) {
    table->store(key(1), 3, 1, 1, HashT::HASH_EXACT, 0);
    table->age = 4;
    table->store(key(2), 1, 2, 2, HashT::HASH_EXACT, 0);  // older slots now: goes to slot 1
    EXPECT_EQ(slotKey(1), key(2));

    table->clear();
    EXPECT_EQ(table->age, 0);
    EXPECT_EQ(probe(key(1), 1, -100, 100).move, -1);
    EXPECT_EQ(probe(key(2), 1, -100, 100).move, -1);
    for (u64 n = 1; n <= 3; ++n)
        table->store(key(n), static_cast<int>(n), 0, static_cast<int>(n), HashT::HASH_EXACT, 0);
    EXPECT_EQ(slotKey(0), key(3));
    EXPECT_EQ(slotData(1) | slotData(2) | slotData(3), 0u);
    EXPECT_EQ(probe(key(1), 1, -100, 100).move, -1);
}

TEST_F(HashTableRules, AgeRepeatsAfter128Raises) {
    table->age = 5;
    putSlot(0, key(1), dataWord(0, 0, HashT::HASH_EXACT, 9, 5));
    for (int s = 1; s < 4; ++s) putSlot(s, key(1 + static_cast<u64>(s)), dataWord(0, 0, HashT::HASH_EXACT, s, 5));

    table->age = 5 + 128;  // the entries of 128 searches ago count as current again: slot 0 goes
    table->store(key(50), 9, 0, 0, HashT::HASH_EXACT, 0);
    EXPECT_EQ(slotKey(0), key(50));
    EXPECT_EQ(ageOf(slotData(0)), 5);

    table->age = 6;  // one search later they are old: the shallowest, slot 1, goes
    table->store(key(51), 1, 0, 0, HashT::HASH_EXACT, 0);
    EXPECT_EQ(slotKey(1), key(51));
}

// Scores beyond +-100000 are mates: stored relative to the storing node's ply, read back
// relative to the probing node's ply, before the window decides; others pass unchanged.
TEST_F(HashTableRules, MateScoresAreKeptRelativeToTheNode) {
    struct Case {
        const char* name;
        int score, flag, storePly;
        int stored;
        int probePly, alpha, beta;
        bool decided;
        int result;
    };
    // clang-format off
    const Case cases[] = {
        {"winning mate, exact",          199997, HashT::HASH_EXACT, 3,  200000, 5, -10, 10, true, 199995},
        {"losing mate, exact",          -199996, HashT::HASH_EXACT, 4, -200000, 2, -10, 10, true, -199998},
        {"same ply reads the same",      199990, HashT::HASH_EXACT, 6,  199996, 6, -10, 10, true, 199990},
        {"the range's edge is no mate",  100000, HashT::HASH_EXACT, 7,  100000, 2, -10, 10, true, 100000},
        {"one past it is",               100001, HashT::HASH_EXACT, 7,  100008, 2, -10, 10, true, 100006},
        {"-100000 as is",               -100000, HashT::HASH_EXACT, 7, -100000, 2, -10, 10, true, -100000},
        {"ordinary score",                  -45, HashT::HASH_EXACT, 9,     -45, 1, -10, 10, true, -45},
        {"lower bound, beta from far",   199995, HashT::HASH_LOWER, 2,  199997, 4, 0, 199993, true, 199993},
        {"lower bound, beta above it",   199995, HashT::HASH_LOWER, 2,  199997, 4, 0, 199994, false, 0},
        {"upper bound, alpha",          -199995, HashT::HASH_UPPER, 2, -199997, 4, -199993, 0, true, -199993},
        {"upper bound, alpha below it", -199995, HashT::HASH_UPPER, 2, -199997, 4, -199994, 0, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->clear();
        table->store(key(1), 5, c.score, 3, c.flag, c.storePly);
        EXPECT_EQ(static_cast<i32>(static_cast<u32>(slotData(0))), c.stored);
        const Probe p = probe(key(1), 5, c.alpha, c.beta, c.probePly);
        EXPECT_EQ(p.decided, c.decided);
        EXPECT_EQ(p.move, 3);
        if (c.decided) {
            EXPECT_EQ(p.score, c.result);
        }
    }
}

}  // namespace
