// The search allocates nothing: every node's history record fits the strings' own buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "engine/Timer.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replaced operators pair malloc with free; gcc cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts heap allocations while a test has switched counting on.
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(SearchAllocation, DeepSearchAndCaptureSearchAllocateNothing) {
    auto p = std::make_unique<Position>("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    hashTable.clear();
    moveList.length = 0;
    timer.resetTimer(9999999, 1);
    p->nodeCount = 0;
    allocations = 0;
    counting = true;
    p->negaMax(-200000, 200000, 0, 4, false);
    counting = false;
    EXPECT_GT(p->nodeCount, 1000u);
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
