#include "engine/HashT.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HashT hashTable;

namespace {

constexpr std::size_t DIRTY_CAPACITY = std::size_t{1} << 21;

// Anonymous zero pages: untouched until written, so start-up stays small.
void* mapZeroed(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Runs once at start-up. The table is probed at random places: large pages, where the
// system offers them, spare the search most address-translation misses. A refusal
// changes nothing else.
void adviseLargePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    (void)madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// A mate score (beyond +-MATE_RANGE) with its distance moved by plies, away from 0 for
// plies > 0; other scores unchanged. A store adds the storing node's ply (distance from that
// node), a probe takes its own ply off (distance from the root again).
int shiftMateDistance(int score, int plies) {
    if (score > HashT::MATE_RANGE) return score + plies;
    if (score < -HashT::MATE_RANGE) return score - plies;
    return score;
}

u64 drawKey() {
    u64 high = static_cast<u64>(static_cast<u32>(std::rand()));
    u64 low = static_cast<u64>(static_cast<u32>(std::rand()));
    return (high << 32) | low;
}

}  // namespace

// Runs once at start-up: sizes the table and draws the Zobrist keys.
void HashT::init(unsigned newSize) {
    releaseTable();
    size = newSize;
    indexMask = static_cast<u32>((size - 1u) >> 2);
    depthMask = DEPTH_MASK;
    ageMask = AGE_MASK;
    flagMask = FLAG_MASK;
    moveMask = MOVE_MASK;
    scoreMask = SCORE_MASK;
    depthShift = DEPTH_SHIFT;
    ageShift = AGE_SHIFT;
    flagShift = FLAG_SHIFT;
    moveShift = MOVE_SHIFT;

    mappedBytes = static_cast<std::size_t>(size) * sizeof(u64);
    table = static_cast<u64*>(mapZeroed(mappedBytes));
    if (table != nullptr) adviseLargePages(table, mappedBytes);
    const u64 buckets = size / 8;
    bucketMask = (buckets > 1 && (buckets & (buckets - 1)) == 0) ? buckets - 1 : 0;
    dirtySlots = static_cast<u32*>(mapZeroed(DIRTY_CAPACITY * sizeof(u32)));
    if (table == nullptr || dirtySlots == nullptr) {
        std::fprintf(stderr, "cannot allocate the hash table\n");
        std::exit(1);
    }
    dirtyCapacity = DIRTY_CAPACITY;
    dirtyCount = 0;
    dirtyOverflow = false;
    age = 0;

    std::srand(3133742);
    for (int square = 0; square < 64; ++square) {
        for (int kind = 0; kind < 6; ++kind) pieceKeys[(kind * 2) * 64 + square] = drawKey();
        for (int kind = 0; kind < 6; ++kind) pieceKeys[(kind * 2 + 1) * 64 + square] = drawKey();
    }
    sideKey = drawKey();
    for (u64& k : castlingKeys) k = drawKey();
    for (u64& k : enPassantKeys) k = drawKey();
}

// Runs at exit.
HashT::~HashT() { releaseTable(); }

void HashT::releaseTable() {
    if (table != nullptr) munmap(table, mappedBytes);
    if (dirtySlots != nullptr) munmap(dirtySlots, dirtyCapacity * sizeof(u32));
    table = nullptr;
    dirtySlots = nullptr;
}

// Runs whenever a slot is written whose data word was still 0.
void HashT::noteFreshSlot(std::size_t word) {
    if (dirtyCount < dirtyCapacity)
        dirtySlots[dirtyCount++] = static_cast<u32>(word);
    else
        dirtyOverflow = true;
}

// Runs on "ucinewgame", before benchmark searches and before each EPD search. The effect is
// that of zeroing every word: only the slots written since the last clear can be non-zero.
void HashT::clear() {
    if (table != nullptr) {
        if (dirtyOverflow) {
            madvise(table, mappedBytes, MADV_DONTNEED);
        } else {
            for (std::size_t i = 0; i < dirtyCount; ++i) {
                table[dirtySlots[i]] = 0;
                table[dirtySlots[i] + 1] = 0;
            }
        }
    }
    dirtyCount = 0;
    dirtyOverflow = false;
    age = 0;
}

// Runs at every search node from ply 2 on.
bool HashT::probe(u64 key, int remaining, int alpha, int beta, int* hashMove, int* result, int ply) {
    u64* bucket = table + bucketWord(key);
    for (int slot = 0; slot < 4; ++slot) {
        if (bucket[2 * slot] != key) continue;
        u64 data = bucket[2 * slot + 1];
        if (data == 0) noteFreshSlot(bucketWord(key) + 2 * static_cast<std::size_t>(slot));
        data = (data & ~ageMask) | ((static_cast<u64>(age) & (AGE_MASK >> AGE_SHIFT)) << ageShift);
        bucket[2 * slot + 1] = data;
        *hashMove = static_cast<int>((data & moveMask) >> moveShift);
        int depth = static_cast<int>((data & depthMask) >> depthShift);
        if (depth >= remaining) {
            int flag = static_cast<int>((data & flagMask) >> flagShift);
            const int stored = static_cast<int>(static_cast<i32>(static_cast<u32>(data & scoreMask)));
            const int score = shiftMateDistance(stored, -ply);
            if (flag == HASH_EXACT) {
                *result = score;
                return true;
            }
            if (flag == HASH_LOWER && score >= beta) {
                *result = beta;
                return true;
            }
            if (flag == HASH_UPPER && score <= alpha) {
                *result = alpha;
                return true;
            }
        }
        return false;
    }
    *hashMove = -1;
    return false;
}

// Runs when a node fails high, finishes its move list or has no moves.
void HashT::store(u64 key, int remaining, int score, int move, int flag, int ply) {
    assert(move >= -1 && move < 256);
    assert(remaining >= 0);
    assert(flag >= HASH_EXACT && flag <= HASH_UPPER);
    assert(ply >= 0);
    const int stored = shiftMateDistance(score, ply);
    u64 data = (static_cast<u64>(static_cast<u32>(stored)) & SCORE_MASK) |
               ((static_cast<u64>(move) << MOVE_SHIFT) & MOVE_MASK) | (static_cast<u64>(flag) << FLAG_SHIFT) |
               (static_cast<u64>(static_cast<u32>(remaining)) << DEPTH_SHIFT) |
               ((static_cast<u64>(age) << AGE_SHIFT) & AGE_MASK);
    std::size_t base = bucketWord(key);
    u64* bucket = table + base;
    for (int slot = 0; slot < 4; ++slot) {
        u64 old = bucket[2 * slot + 1];
        if (bucket[2 * slot] == key && static_cast<int>((old & depthMask) >> depthShift) <= remaining) {
            if (old == 0) noteFreshSlot(base + 2 * static_cast<std::size_t>(slot));
            bucket[2 * slot + 1] = data;
            return;
        }
    }
    const u64 currentAge = static_cast<u64>(age) & (AGE_MASK >> AGE_SHIFT);
    int victim = 0;
    u64 lowest = (bucket[1] & depthMask) >> depthShift;
    for (int slot = 1; slot < 4; ++slot) {
        u64 old = bucket[2 * slot + 1];
        u64 depth = (old & depthMask) >> depthShift;
        if (((old & ageMask) >> ageShift) != currentAge && depth < lowest) {
            victim = slot;
            lowest = depth;
        }
    }
    if (bucket[2 * victim + 1] == 0) noteFreshSlot(base + 2 * static_cast<std::size_t>(victim));
    bucket[2 * victim] = key;
    bucket[2 * victim + 1] = data;
}
