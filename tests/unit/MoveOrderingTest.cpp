// Move ordering: capture scores, the table's move and the heap sort's order of ties.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Heap.h"
#include "engine/Position.h"

namespace {

// Square index of a name such as "e4" (a8 = 0, h1 = 63).
int square(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }
u64 bb(const char* name) { return u64{1} << square(name); }

// A position whose ply-0 list is the given moves, written by hand.
std::unique_ptr<Position> withMoves(const std::string& fen,
                                    const std::vector<std::pair<const char*, const char*>>& list) {
    auto p = std::make_unique<Position>(fen);
    p->ply = 0;
    p->moveCount[0] = static_cast<u16>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) p->moves[0][i] = MoveEntry{bb(list[i].first), bb(list[i].second)};
    return p;
}

std::vector<int> sorted(Position& p, int hashMove) {
    unsigned short order[Position::MAX_MOVES];
    p.sortMoves(order, 0, hashMove);
    return std::vector<int>(order, order + p.moveCount[0]);
}

// Kh1, Bb2, Nc3, Pd4 against kh8, ra3, re4, pe5.
const char* const MIXED = "7k/8/8/4p3/3Pr3/r1N5/1B6/7K w - - 0 1";
// Scores -2000, 2, 2, -2000, 0 in sortMoves; -2, 2, 2, 0, 0 as captures.
const std::vector<std::pair<const char*, const char*>> MIXED_MOVES = {
    {"c3", "b1"}, {"c3", "e4"}, {"b2", "a3"}, {"d4", "d5"}, {"d4", "e5"}};

TEST(MoveOrdering, TiesFollowLeftChildFirstSiftDown) {
    auto p = withMoves(MIXED, MIXED_MOVES);
    // Tried from the end: 1, 2, 4, 3, 0. A greater-child sift-down would try 1, 2, 4, 0, 3.
    EXPECT_EQ(sorted(*p, -1), (std::vector<int>{0, 3, 4, 2, 1}));
}

TEST(MoveOrdering, EqualScoresAreTriedFirstThenFromTheTop) {
    // clang-format off
    const std::vector<std::pair<const char*, const char*>> quiet = {
        {"h1", "g1"}, {"h1", "h2"}, {"h1", "g2"}, {"h1", "f1"}, {"h1", "e1"}, {"h1", "d1"}};
    for (std::size_t n = 1; n <= quiet.size(); ++n) {
        auto p = withMoves("7k/8/8/8/8/8/8/7K w - - 0 1",
                           std::vector<std::pair<const char*, const char*>>(quiet.begin(), quiet.begin() + static_cast<long>(n)));
        std::vector<int> expected;
        for (int j = 1; j < static_cast<int>(n); ++j) expected.push_back(j);
        expected.push_back(0);
        EXPECT_EQ(sorted(*p, -1), expected) << "n = " << n;
    }
    // clang-format on
}

TEST(MoveOrdering, CaptureScoresAreVictimLessAttacker) {
    auto p = withMoves(MIXED, MIXED_MOVES);
    short scores[Position::MAX_MOVES];
    p->getMoveScores(scores, 0);
    EXPECT_EQ(std::vector<short>(scores, scores + 5), (std::vector<short>{-2, 2, 2, 0, 0}));
    unsigned short order[Position::MAX_MOVES];
    p->sortMovesQuiesce(order, 0);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{0, 4, 3, 2, 1}));
}

TEST(MoveOrdering, HashMoveOutranksKingCaptureAndOutOfRangeCodesChangeNothing) {
    // Pd4 can take the king on e5 (999); quiet king moves around it.
    auto p = withMoves("8/8/8/4k3/3P4/8/8/7K w - - 0 1", {{"h1", "g1"}, {"d4", "e5"}, {"h1", "h2"}});
    const std::vector<int> plain = sorted(*p, -1);
    EXPECT_EQ(plain.back(), 1);
    EXPECT_EQ(sorted(*p, 3), plain);
    EXPECT_EQ(sorted(*p, 300), plain);
    const std::vector<int> withHash = sorted(*p, 2);
    EXPECT_EQ(withHash.back(), 2);
    EXPECT_EQ(withHash[1], 1);
}

TEST(MoveOrdering, EnPassantIsOrderedAsAQuietMove) {
    // exd6 en passant lands on an empty square; Kxg2 is a capture of -999.
    auto p = withMoves("7k/8/8/3pP3/8/8/6p1/7K w - d6 0 1", {{"e5", "d6"}, {"h1", "g2"}});
    EXPECT_EQ(sorted(*p, -1), (std::vector<int>{0, 1}));
    short scores[Position::MAX_MOVES];
    p->getMoveScores(scores, 0);
    EXPECT_EQ(scores[0], 0);
    EXPECT_EQ(scores[1], -999);
}

TEST(MoveOrdering, HeapMoveRootSettlesLeftChildFirst) {
    // Root 0 below both children; left child 1 moves up first, then the right child
    // outranks it and swaps in.
    short scores[4] = {0, 2, 3, 1};
    unsigned short heap[3] = {0, 1, 2};
    Heap::moveRoot(heap, scores, 0, 3);
    EXPECT_EQ(heap[0], 2);
    EXPECT_EQ(heap[1], 0);
    EXPECT_EQ(heap[2], 1);
}

#if KESTROVA_EXT
TEST(MoveOrdering, BuildHeapSortsAscendingWithTheSameTieOrder) {
    short scores[9] = {5, -3, 5, 0, 5, -3, 7, 0, 0};
    unsigned short heap[9];
    for (unsigned short j = 0; j < 9; ++j) heap[j] = j;
    Heap::buildHeap(heap, scores, 9);
    EXPECT_EQ(std::vector<int>(heap, heap + 9), (std::vector<int>{5, 1, 8, 3, 7, 2, 0, 4, 6}));
}
#endif

}  // namespace
