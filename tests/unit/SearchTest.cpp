// The alpha-beta search and the capture search: stand pat, king captures, repetition
// scores, table cut-offs, mates, the clock and the bounds of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "engine/Timer.h"

namespace {

constexpr int WINDOW = 200000;

std::unique_ptr<Position> fromFen(const std::string& fen) { return std::make_unique<Position>(fen); }

// Legal moves of the side to move, by make, attack test and unmake at the given ply.
int legalMoveCount(Position& p, int atPly) {
    p.ply = atPly;
    p.calc_moves();
    p.doBackup();
    int legal = 0;
    const u8 mover = p.sideToMove;
    for (int i = 0; i < p.moveCount[atPly]; ++i) {
        const u64 from = p.moves[atPly][i].from;
        const u64 to = p.moves[atPly][i].to;
        const int promotion = i & 3;
        const u16 undo = p.move_figure(from, to, promotion);
        p.sideToMove = mover;
        if (!p.opponent_target_bitboard2(p.kings[mover])) ++legal;
        p.sideToMove = static_cast<u8>(mover ^ 1);
        p.undoMove(from, to, promotion, undo);
    }
    return legal;
}

// Fresh table, empty history and an armed clock before each test.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        hashTable.clear();
        moveList.length = 0;
        std::fill(moveList.keys, moveList.keys + moveList.capacity, u64{0});
        timer.resetTimer(9999999, 1);
    }
    void TearDown() override { moveList.length = 0; }
};

TEST_F(Search, StandPatAtOrAboveBetaReturnsBetaWithoutGenerating) {
    auto p = fromFen("r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R w KQkq - 0 1");
    const int standPat = p->evaluate(p->sideToMove != 0);
    p->moveCount[3] = 77;
    EXPECT_EQ(p->quiesce(standPat - 5, standPat, 3), standPat);
    EXPECT_EQ(p->moveCount[3], 77);  // no capture list was generated
    EXPECT_EQ(p->ply, 3);
}

TEST_F(Search, WithoutCapturesTheResultIsAlphaOrStandPat) {
    auto p = std::make_unique<Position>();
    const int standPat = p->evaluate(false);
    EXPECT_EQ(p->quiesce(-WINDOW, WINDOW, 0), standPat);
    EXPECT_EQ(p->quiesce(standPat + 10, WINDOW, 0), standPat + 10);
}

TEST_F(Search, CaptureOfTheEnemyKingScoresKingCaptureWhateverTheWindow) {
    // White to move with the black king on e8 in the rook's line: the last move left it attacked.
    auto p = fromFen("4k3/8/8/8/8/8/8/K3R3 w - - 0 1");
    const int standPat = p->evaluate(false);
    EXPECT_EQ(p->quiesce(-WINDOW, WINDOW, 0), 100000);
    EXPECT_EQ(p->quiesce(standPat - 1000, standPat + 1, 0), 100000);
    // A stand pat that reaches beta still ends the node first.
    EXPECT_EQ(p->quiesce(-WINDOW, standPat, 0), standPat);
}

TEST_F(Search, CaptureSearchWindowsFailLowAndHigh) {
    // White queen can take an undefended rook: worth about a rook over the stand pat.
    auto p = fromFen("4k3/8/8/3r4/8/8/3Q4/4K3 w - - 0 1");
    const int standPat = p->evaluate(false);
    const int full = p->quiesce(-WINDOW, WINDOW, 0);
    EXPECT_GT(full, standPat + 300);
    // Every capture below alpha: alpha comes back; a capture reaching beta: beta.
    EXPECT_EQ(p->quiesce(full + 1000, full + 2000, 0), full + 1000);
    EXPECT_EQ(p->quiesce(standPat + 1, standPat + 200, 0), standPat + 200);
}

TEST_F(Search, CaptureSearchLeavesThePositionAsItWas) {
    auto p = fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const u64 key = p->hashKey;
    const u64 occupied = p->occupied;
    p->quiesce(-WINDOW, WINDOW, 5);
    EXPECT_EQ(p->hashKey, key);
    EXPECT_EQ(p->occupied, occupied);
    EXPECT_EQ(p->castling, 15);
    EXPECT_EQ(p->enPassant, 0);
    EXPECT_EQ(p->ply, 5);
}

TEST_F(Search, RepetitionScoresDependOnHistoryLengthPlyParityAndEndgame) {
    struct Case {
        const char* fen;
        u32 length;
        int ply;
        int score;
    };
    const char* middlegame = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1";
    const char* endgame = "4k3/8/8/3r4/8/8/3R4/4K3 w - - 0 1";  // no queens
    // clang-format off
    // clang-format off
    const Case cases[] = {
        {middlegame, 19, 2, -50}, {middlegame, 19, 3, 50}, {middlegame, 20, 2, -25},
        {middlegame, 20, 3, 25},  {endgame, 19, 2, -50},   {endgame, 20, 2, 0},
        {endgame, 20, 3, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        auto p = fromFen(c.fen);
        moveList.length = c.length;
        for (u32 s = 0; s < c.length + 8; ++s) moveList.keys[s] = ~p->hashKey;
        moveList.keys[c.length + static_cast<u32>(c.ply) - 4] = p->hashKey;
        p->nodeCount = 0;
        EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, c.ply, c.ply + 2, false), c.score)
            << c.fen << " length " << c.length << " ply " << c.ply;
        EXPECT_EQ(p->nodeCount, 1u);
    }
}

TEST_F(Search, RepetitionIsComparedOnlyEveryFourPliesBackAndFromPlyTwo) {
    auto p = fromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1");
    struct Case {
        int back;  // slots between the node and the equal key
        int ply;
        bool found;
    };
    const Case cases[] = {{4, 2, true}, {8, 4, true}, {12, 4, true}, {6, 4, false}, {2, 2, false}, {4, 1, false}};
    for (const Case& c : cases) {
        moveList.length = 20;
        for (u32 s = 0; s < 40; ++s) moveList.keys[s] = ~p->hashKey;
        moveList.keys[20 + c.ply - c.back] = p->hashKey;
        hashTable.clear();
        p->nodeCount = 0;
        const int score = p->negaMax(-WINDOW, WINDOW, c.ply, c.ply + 1, false);
        if (c.found) {
            EXPECT_EQ(score, (c.ply & 1) ? 25 : -25) << "back " << c.back;
            EXPECT_EQ(p->nodeCount, 1u) << "back " << c.back;
        } else {
            EXPECT_GT(p->nodeCount, 1u) << "back " << c.back << " ply " << c.ply;
        }
    }
    // clang-format on
}

TEST_F(Search, TableEntriesCutFromPlyTwoWhenDeepEnoughAndDeciding) {
    auto p = std::make_unique<Position>();
    struct Case {
        int storedDepth;
        int score;
        int flag;
        int alpha, beta;
        int ply;
        bool cuts;
        int result;
    };
    // clang-format off
    const Case cases[] = {
        {3, 77, HashT::HASH_EXACT, -WINDOW, WINDOW, 2, true, 77},
        {3, 500, HashT::HASH_LOWER, -100, 100, 2, true, 100},
        {3, -500, HashT::HASH_UPPER, -100, 100, 2, true, -100},
        {3, 50, HashT::HASH_LOWER, -100, 100, 2, false, 0},   // bound inside the window
        {3, 50, HashT::HASH_UPPER, -100, 100, 2, false, 0},
        {1, 77, HashT::HASH_EXACT, -WINDOW, WINDOW, 2, false, 0},  // too shallow for 2 plies
        {3, 77, HashT::HASH_EXACT, -WINDOW, WINDOW, 1, false, 0},  // no probe below ply 2
    };
    // clang-format on
    for (const Case& c : cases) {
        hashTable.clear();
        hashTable.store(p->hashKey, c.storedDepth, c.score, 0, c.flag, c.ply);
        p->nodeCount = 0;
        const int score = p->negaMax(c.alpha, c.beta, c.ply, c.ply + 2, false);
        if (c.cuts) {
            EXPECT_EQ(score, c.result) << "flag " << c.flag << " score " << c.score;
            EXPECT_EQ(p->nodeCount, 1u);
        } else {
            EXPECT_GT(p->nodeCount, 1u) << "flag " << c.flag << " depth " << c.storedDepth << " ply " << c.ply;
        }
    }
}

TEST_F(Search, RootResultIsStoredWithItsBestMove) {
    auto p = std::make_unique<Position>();
    const int score = p->negaMax(-WINDOW, WINDOW, 0, 3, false);
    int move = -2;
    int result = 0;
    ASSERT_TRUE(hashTable.probe(p->hashKey, 3, -WINDOW, WINDOW, &move, &result, 0));
    EXPECT_EQ(result, score);
    EXPECT_EQ(move, p->bestMove);
    // The exit record of the root: key, best move text and remaining depth.
    EXPECT_EQ(moveList.keys[0], p->hashKey);
    EXPECT_EQ(moveList.moveTexts[0], p->getMoveString(p->bestMove));
    EXPECT_EQ(moveList.depthTexts[0], "3");
}

TEST_F(Search, AMateInOneScoresOneBelowTheFullWindowAndAStalematingMoveNoMate) {
    auto mate = fromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");  // Ra8#
    EXPECT_EQ(mate->negaMax(-WINDOW, WINDOW, 0, 2, false), WINDOW - 1);
    auto stalemate = fromFen("k7/8/8/1Q6/8/8/8/7K w - - 0 1");  // Qb6 and Qc7 stalemate
    EXPECT_LT(stalemate->negaMax(-WINDOW, WINDOW, 0, 2, false), HashT::MATE_RANGE);
    for (Position* p : {mate.get(), stalemate.get()}) {
        const int code = p->bestMove;
        const u64 from = p->moves[0][code].from;
        const u64 to = p->moves[0][code].to;
        p->ply = 0;
        p->doBackup();
        const u16 undo = p->move_figure(from, to, code & 3);
        const bool check = p->opponent_target_bitboard2(p->kings[p->sideToMove]);
        EXPECT_EQ(legalMoveCount(*p, 1) == 0, p == mate.get());
        EXPECT_EQ(check, p == mate.get());
        p->ply = 0;
        p->undoMove(from, to, code & 3, undo);
    }
}

// The score word of the table slot holding the key, as stored (-1 when no slot holds it).
int storedScore(u64 key, int* flag) {
    const u64* bucket = hashTable.table + hashTable.bucketWord(key);
    for (int slot = 0; slot < 4; ++slot) {
        if (bucket[2 * slot] != key) continue;
        const u64 data = bucket[2 * slot + 1];
        *flag = static_cast<int>((data & hashTable.flagMask) >> hashTable.flagShift);
        return static_cast<int>(static_cast<i32>(static_cast<u32>(data & hashTable.scoreMask)));
    }
    *flag = 0;
    return -1;
}

// A checkmated side at ply p is worth -200000 + p, held against the window fail-hard like
// the stalemate 0; the table keeps the result relative to the node (less p beyond -100000).
TEST_F(Search, CheckmateScoresByItsPlyAgainstTheWindowAndIsStoredNodeRelative) {
    struct Case {
        int ply;
        int alpha, beta;
        int result;
        int flag;
        int stored;
    };
    // clang-format off
    const Case cases[] = {
        {3, -WINDOW, WINDOW, -199997, HashT::HASH_EXACT, -200000},  // alpha < v < beta: v, exact
        {2, -WINDOW, WINDOW, -199998, HashT::HASH_EXACT, -200000},
        {3, -199997, 0, -199997, HashT::HASH_UPPER, -200000},       // v = alpha: alpha, upper
        {3, -199990, 50, -199990, HashT::HASH_UPPER, -199993},      // v < alpha
        {3, -300, 300, -300, HashT::HASH_UPPER, -300},              // alpha within the range: as is
        {3, -WINDOW, -199997, -199997, HashT::HASH_LOWER, -200000}, // v = beta: beta, lower
        {4, -WINDOW, -199999, -199999, HashT::HASH_LOWER, -200003}, // v > beta
        {0, -WINDOW, WINDOW, -WINDOW, HashT::HASH_UPPER, -WINDOW},  // the root: -200000 = alpha
    };
    // clang-format on
    const char* fens[] = {
        "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",       // every move is illegal
        "5brk/4pNpp/4P1Pp/7P/8/8/8/K7 b - - 0 1",  // nothing to generate at all
    };
    for (const char* fen : fens) {
        for (const Case& c : cases) {
            hashTable.clear();
            auto p = fromFen(fen);
            SCOPED_TRACE(std::string(fen) + " ply " + std::to_string(c.ply) + " window " + std::to_string(c.alpha) +
                         " " + std::to_string(c.beta));
            EXPECT_EQ(p->negaMax(c.alpha, c.beta, c.ply, c.ply + 3, false), c.result);
            int flag = 0;
            EXPECT_EQ(storedScore(p->hashKey, &flag), c.stored);
            EXPECT_EQ(flag, c.flag);
            int move = 0;
            int result = 0;
            hashTable.probe(p->hashKey, 0, -WINDOW, WINDOW, &move, &result, c.ply);
            EXPECT_EQ(move, 255);  // no move stored
            EXPECT_TRUE(moveList.moveTexts[c.ply].empty());
        }
    }
}

TEST_F(Search, AnExactMateFromTheTableIsReadAtTheProbingPly) {
    auto p = fromFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");  // black is mated
    EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, 3, 6, false), -199997);
    // The same position met at ply 5 (another line to it): mated five plies from the root.
    p->nodeCount = 0;
    EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, 5, 8, false), -199995);
    EXPECT_EQ(p->nodeCount, 1u);  // decided by the table
}

// A stalemated side scores 0 held against the window, fail-hard, and the table keeps the
// bound: beta as a lower bound, 0 as exact, alpha as an upper bound.
TEST_F(Search, StalemateScoresZeroAgainstTheWindowAndIsStored) {
    struct Case {
        int alpha, beta, result;
        int probeAlpha, probeBeta;  // a window the stored entry decides
        int probeResult;
    };
    const Case cases[] = {
        {-300, -10, -10, -400, -20, -20},  // 0 >= beta: beta, lower bound
        {-300, 0, 0, -400, -5, -5},        // 0 = beta counts as reaching it
        {-300, 300, 0, 100, 200, 0},       // alpha < 0 < beta: exact 0
        {10, 300, 10, 20, 400, 20},        // 0 <= alpha: alpha, upper bound
        {0, 300, 0, 5, 400, 5},
    };
    const char* fens[] = {
        "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1",  // every king move is illegal
        "8/8/8/8/8/8/8/K7 b - - 0 1",      // nothing to generate at all
    };
    for (const char* fen : fens) {
        for (const Case& c : cases) {
            hashTable.clear();
            auto p = fromFen(fen);
            EXPECT_EQ(p->negaMax(c.alpha, c.beta, 0, 3, false), c.result) << fen << " " << c.alpha << " " << c.beta;
            int move = 0;
            int result = 12345;
            EXPECT_TRUE(hashTable.probe(p->hashKey, 3, c.probeAlpha, c.probeBeta, &move, &result, 0)) << fen;
            EXPECT_EQ(result, c.probeResult) << fen << " " << c.alpha << " " << c.beta;
            EXPECT_EQ(move, 255);
            EXPECT_TRUE(moveList.moveTexts[0].empty());
            EXPECT_EQ(moveList.depthTexts[0], "3");
        }
    }
}

TEST_F(Search, StoppedClockEndsEveryNodeAtOnceButCountsIt) {
    auto p = std::make_unique<Position>();
    timer.stopped = true;
    p->nodeCount = 5;
    EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, 0, 4, false), 0);
    EXPECT_EQ(p->nodeCount, 6u);
}

TEST_F(Search, ClockIsPolledWhenTheNodeCountReachesAMultipleOf1024) {
    auto p = std::make_unique<Position>();
    // Deadline passed: the 1024th node stops the search.
    timer.deadline = Timer::getTime() - 1;
    p->nodeCount = 1023;
    EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, 0, 2, false), 0);
    EXPECT_TRUE(timer.stopped);
    EXPECT_EQ(p->nodeCount, 1024u);
    // Deadline ahead: the same node goes on.
    timer.resetTimer(9999999, 1);
    p->nodeCount = 1023;
    p->negaMax(-WINDOW, WINDOW, 0, 2, false);
    EXPECT_FALSE(timer.stopped);
    EXPECT_GT(p->nodeCount, 1024u);
    // Between multiples a passed deadline is not noticed.
    timer.deadline = Timer::getTime() - 1;
    p->nodeCount = 1;
    p->negaMax(-WINDOW, WINDOW, 0, 1, false);
    EXPECT_FALSE(timer.stopped);
}

TEST_F(Search, SearchLeavesThePositionAsItWasAtPlyZero) {
    auto p = fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const u64 key = p->hashKey;
    const u64 white = p->pieces[0];
    p->negaMax(-WINDOW, WINDOW, 0, 3, false);
    EXPECT_EQ(p->hashKey, key);
    EXPECT_EQ(p->pieces[0], white);
    EXPECT_EQ(p->castling, 15);
    EXPECT_EQ(p->ply, 0);
}

TEST_F(Search, LinesAtTheLastPlyAndPastTheHistoryStayInBounds) {
    auto p = fromFen("4k3/8/8/3r4/8/8/3Q4/4K3 w - - 0 1");
    // At ply 127 nothing is generated: the static score, kept within the window.
    p->moveCount[127] = 9;
    const int standPat = p->evaluate(false);
    EXPECT_EQ(p->negaMax(-WINDOW, WINDOW, 127, 140, false), standPat);
    EXPECT_EQ(p->quiesce(-WINDOW, WINDOW, 127), standPat);
    EXPECT_EQ(p->moveCount[127], 9);

    // Slots past the history's end are neither written nor compared.
    moveList.length = 1022;
    moveList.keys[1023] = 12345;
    p->nodeCount = 0;
    p->negaMax(-WINDOW, WINDOW, 2, 6, false);
    EXPECT_EQ(moveList.keys[1023], 12345u);
    EXPECT_GT(p->nodeCount, 1u);
}

}  // namespace
