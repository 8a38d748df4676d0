// Legal-move lists at ply 0: texts and codes, the no-legal-move test, successor placements.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/Position.h"

namespace {

struct Legal {
    std::vector<std::string> texts;
    std::vector<int> codes;
};

Legal legalMoves(Position& p) {
    std::string texts[Position::MAX_MOVES];
    int codes[Position::MAX_MOVES];
    const int n = p.getMMChilds(texts, codes);
    return Legal{std::vector<std::string>(texts, texts + n), std::vector<int>(codes, codes + n)};
}

std::unique_ptr<Position> fromFen(const std::string& fen) { return std::make_unique<Position>(fen); }

TEST(LegalMoves, StartPosition) {
    auto p = std::make_unique<Position>();
    const u64 key = p->hashKey;
    const Legal legal = legalMoves(*p);
    const std::vector<std::string> expected = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                               "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                               "h2h3", "h2h4", "b1a3", "b1c3", "g1h3", "g1f3"};
    EXPECT_EQ(legal.texts, expected);
    for (int i = 0; i < static_cast<int>(legal.codes.size()); ++i) EXPECT_EQ(legal.codes[i], i);

    const std::list<std::string> placements = p->getMovePositions();
    ASSERT_EQ(placements.size(), 20u);
    EXPECT_EQ(placements.front(), "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R");
    EXPECT_EQ(placements.back(), "rnbqkbnr/pppppppp/8/8/8/P7/1PPPPPPP/RNBQKBNR");
    EXPECT_FALSE(p->isCheckMate());
    EXPECT_EQ(p->getFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(p->hashKey, key);
}

struct ListCase {
    const char* fen;
    std::vector<std::string> texts;
    std::vector<int> codes;  // empty: not checked
};

TEST(LegalMoves, OnlyLegalEntriesInGenerationOrder) {
    // clang-format off
    const ListCase cases[] = {
        // In check along the first rank: the king must leave it; castling and rook moves go.
        {"4k3/8/8/8/8/8/8/r3K2R w K -", {"e1f2", "e1d2", "e1e2"}, {}},
        // The knight on d2 is pinned by the bishop on b4: none of its moves remain.
        {"4k3/8/8/8/1b6/8/3N4/4K2R w - -",
         {"h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1", "h1f1", "e1f2", "e1f1", "e1d1", "e1e2"},
         {}},
        // Promotion on an empty e8: four entries, the letter following code mod 4.
        {"k7/4P3/8/8/8/8/8/4K3 w - -",
         {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // Black's promotion group starts at code 2, so its letters come out b, n, q, r.
        {"4k3/p7/8/8/8/8/1p6/4K3 b - -",
         {"a7a6", "a7a5", "b2b1b", "b2b1n", "b2b1q", "b2b1r", "e8f8", "e8f7", "e8e7", "e8d7", "e8d8"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // The en-passant capture would open the fifth rank to the rook on h5.
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", {"e5e6", "a5b6", "a5b5", "a5b4", "a5a4", "a5a6"}, {0, 2, 3, 4, 5, 6}},
        {"8/8/8/K2pP3/8/8/8/4k3 w - d6", {"e5e6", "e5d6", "a5b6", "a5b5", "a5b4", "a5a4", "a5a6"}, {}},
        // Castling that the generator offers stays, its destination tested once more.
        {"4k3/8/8/8/8/8/8/4K2R w K -",
         {"h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1", "h1f1", "e1f2", "e1f1", "e1d1",
          "e1d2", "e1e2", "e1g1"},
         {}},
    };
    // clang-format on
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = fromFen(c.fen);
        const Legal legal = legalMoves(*p);
        EXPECT_EQ(legal.texts, c.texts);
        if (!c.codes.empty()) {
            EXPECT_EQ(legal.codes, c.codes);
        }
        EXPECT_EQ(p->getMovePositions().size(), c.texts.size());
        EXPECT_FALSE(p->isCheckMate());
    }
}

TEST(LegalMoves, CountsOfKnownPositions) {
    const struct {
        const char* fen;
        std::size_t count;
    } cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 44},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1", 24},
        {"6KQ/8/8/8/8/8/8/7k b - - 0 1", 2},
        {"K7/p7/k7/8/8/8/8/8 w - - 0 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = fromFen(c.fen);
        EXPECT_EQ(legalMoves(*p).texts.size(), c.count);
        EXPECT_EQ(p->getMovePositions().size(), c.count);
    }
}

TEST(LegalMoves, NoLegalMove) {
    const char* fens[] = {
        "7k/5Q2/6K1/8/8/8/8/8 b - -",  // stalemate
        "7k/6Q1/6K1/8/8/8/8/8 b - -",  // checkmate
        "K7/8/1qk5/8/8/8/8/8 w - -",   // stalemate, white
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto p = fromFen(fen);
        EXPECT_TRUE(p->isCheckMate());
        EXPECT_TRUE(p->getMovePositions().empty());
        EXPECT_TRUE(legalMoves(*p).texts.empty());
        EXPECT_EQ(p->getFen(), fen);
    }
}

TEST(LegalMoves, PromotionPlacementsDiffer) {
    auto p = fromFen("k7/4P3/8/8/8/8/8/4K3 w - -");
    const std::list<std::string> placements = p->getMovePositions();
    const std::vector<std::string> got(placements.begin(), placements.end());
    ASSERT_EQ(got.size(), 9u);
    // Last generated first: the five king moves, then the knight, bishop, rook and queen.
    EXPECT_EQ(got[0], "k7/4P3/8/8/8/8/4K3/8");
    EXPECT_EQ(got[5], "k3N3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(got[6], "k3B3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(got[7], "k3R3/8/8/8/8/8/8/4K3");
    EXPECT_EQ(got[8], "k3Q3/8/8/8/8/8/8/4K3");
}

// Every query leaves the board alone and ply 0 holding the position's own generation, so the
// front end can play a matched code straight away.
TEST(LegalMoves, QueriesLeavePlyZeroReadyToPlay) {
    auto p = fromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::string fen = p->getFen();
    const u64 key = p->hashKey;
    p->calc_moves();
    const int pseudo = p->moveCount[0];

    for (int query = 0; query < 3; ++query) {
        SCOPED_TRACE(query);
        p->ply = 5;
        p->backup[0] = PlyBackup{7, 3};
        if (query == 0) {
            EXPECT_EQ(legalMoves(*p).texts.size(), 48u);
        } else if (query == 1) {
            EXPECT_FALSE(p->isCheckMate());
        } else {
            EXPECT_EQ(p->getMovePositions().size(), 48u);
        }
        EXPECT_EQ(p->ply, 0);
        EXPECT_EQ(p->moveCount[0], pseudo);
        EXPECT_EQ(p->backup[0].enPassant, 0);
        EXPECT_EQ(p->backup[0].castling, 15);
        EXPECT_EQ(p->getFen(), fen);
        EXPECT_EQ(p->hashKey, key);
    }

    auto start = std::make_unique<Position>();
    const Legal legal = legalMoves(*start);
    const int code = legal.codes[9];
    ASSERT_EQ(legal.texts[9], "e2e4");
    start->move_figure(start->moves[0][code].from, start->moves[0][code].to, code % 4);
    EXPECT_EQ(start->getFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
}

}  // namespace
