// The transposition table and the Zobrist keys that every Position reads.
#pragma once

#include <cstddef>

#include "engine/Types.h"

class HashT {
public:
    static constexpr int HASH_EXACT = 1;
    static constexpr int HASH_LOWER = 2;
    static constexpr int HASH_UPPER = 3;
    // Scores beyond +-MATE_RANGE are checkmates counted from the root: the table holds them
    // relative to the node that stores them, so that a hit at another ply reads its own distance.
    static constexpr int MATE_RANGE = 100000;

    // The data word of an entry, lowest bit first: score (32 bits, two's complement), move
    // code (8 bits, 255 for none), bound flag (2 bits), remaining depth (15 bits), age (7 bits).
    static constexpr u16 MOVE_SHIFT = 32;
    static constexpr u16 FLAG_SHIFT = 40;
    static constexpr u16 DEPTH_SHIFT = 42;
    static constexpr u16 AGE_SHIFT = 57;
    static constexpr u64 SCORE_MASK = 0x00000000FFFFFFFFULL;
    static constexpr u64 MOVE_MASK = u64{0xFF} << MOVE_SHIFT;
    static constexpr u64 FLAG_MASK = u64{0x3} << FLAG_SHIFT;
    static constexpr u64 DEPTH_MASK = u64{0x7FFF} << DEPTH_SHIFT;
    static constexpr u64 AGE_MASK = u64{0x7F} << AGE_SHIFT;

    u64 pieceKeys[768];
    u64 sideKey;
    u64 castlingKeys[16];
    u64 enPassantKeys[8];
    u32 size;
    i32 age;
    u64 indexMask;
    u64 depthMask;
    u64 ageMask;
    u64 flagMask;
    u64 moveMask;
    u64 scoreMask;
    u16 depthShift;
    u16 ageShift;
    u16 flagShift;
    u16 moveShift;
    u64* table;

    // Set up at start-up: allocate the (zero) table and draw the keys from srand(3133742).
    void init(unsigned size);
    virtual ~HashT();

    // Empty every entry and reset age; the keys stay.
    void clear();

    // Look the key up for a node at ply. Returns true when the entry decides the node (score
    // in *result); *hashMove gets the stored move, or -1 when no slot holds the key.
    bool probe(u64 key, int remaining, int alpha, int beta, int* hashMove, int* result, int ply);

    // Write one entry for a node at ply; move -1 means no best move.
    void store(u64 key, int remaining, int score, int move, int flag, int ply);

    // Word index of slot 0 of the key's bucket: bucket b modulo the number of buckets, by a
    // mask when that number is a power of two (the start-up size).
    std::size_t bucketWord(u64 key) const {
        u64 b = (key & 0xFFFFFFFFULL) & indexMask;
        return static_cast<std::size_t>(8 * (bucketMask != 0 ? (b & bucketMask) : b % (size / 8)));
    }

    // Runs as soon as the key of a position the search will probe is known: starts loading
    // its bucket (one cache line) into the cache.
    void prefetch(u64 key) const { __builtin_prefetch(table + bucketWord(key)); }

private:
    // Word index of every slot that went from empty to used since the last clear, so a
    // clear touches only those; on overflow the whole table is dropped instead.
    u32* dirtySlots;
    std::size_t dirtyCount;
    std::size_t dirtyCapacity;
    bool dirtyOverflow;
    std::size_t mappedBytes;
    // Number of buckets less one when it is a power of two (above 1), else 0.
    u64 bucketMask;

    void noteFreshSlot(std::size_t word);
    void releaseTable();
};

extern HashT hashTable;
