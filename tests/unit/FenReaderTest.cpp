// Reading positions from FEN and EPD text, and the Zobrist key computed from scratch.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "engine/HashT.h"
#include "engine/Position.h"

namespace {

constexpr u64 sq(int s) { return u64{1} << s; }

std::unique_ptr<Position> fromFen(const std::string& fen) { return std::make_unique<Position>(fen); }

void expectSameBoard(const Position& a, const Position& b) {
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(a.pieces[c], b.pieces[c]);
        EXPECT_EQ(a.kings[c], b.kings[c]);
        EXPECT_EQ(a.queens[c], b.queens[c]);
        EXPECT_EQ(a.rooks[c], b.rooks[c]);
        EXPECT_EQ(a.bishops[c], b.bishops[c]);
        EXPECT_EQ(a.knights[c], b.knights[c]);
        EXPECT_EQ(a.pawns[c], b.pawns[c]);
    }
    EXPECT_EQ(a.occupied, b.occupied);
    EXPECT_EQ(a.sideToMove, b.sideToMove);
    EXPECT_EQ(a.castling, b.castling);
    EXPECT_EQ(a.enPassant, b.enPassant);
    EXPECT_EQ(a.hashKey, b.hashKey);
}

TEST(FenReader, StartPositionTextEqualsStartPosition) {
    auto start = std::make_unique<Position>();
    auto read = fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    expectSameBoard(*start, *read);
    EXPECT_EQ(start->castling, 15);
    EXPECT_EQ(std::countr_zero(start->kings[0]), 60);
    EXPECT_TRUE(start->kings[1] & sq(4));
    EXPECT_EQ(start->ply, 0);
    EXPECT_EQ(start->bestMove, 0);
    EXPECT_EQ(start->nodeCount, 0u);
    EXPECT_EQ(start->moveCount[0], 0);
    EXPECT_EQ(start->moveCount[127], 0);
}

TEST(FenReader, EpdLineFourAndSixFieldsAgree) {
    const std::string four = "2rq1rk1/pp1b1p2/2n3p1/3pPPbp/3P2B1/BP6/P1N4P/R2Q1R1K w - h6";
    auto epd = fromFen(four + " bm Bxh5; id 'x';");
    auto six = fromFen(four + " 0 1");
    auto bare = fromFen(four);
    EXPECT_EQ(epd->sideToMove, 0);
    EXPECT_EQ(epd->castling, 0);
    EXPECT_EQ(epd->enPassant, 8);
    expectSameBoard(*epd, *six);
    expectSameBoard(*epd, *bare);
}

struct FieldCase {
    const char* fen;
    int side;
    int castling;
    int enPassant;
};

TEST(FenReader, SideCastlingAndEnPassantFields) {
    // clang-format off
    const FieldCase cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3", 1, 0, 13},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e4", 1, 0, 0},     // not a rank-3/6 square
        {"4k3/8/8/8/4P3/8/8/4K3 b - E3", 1, 0, 0},     // upper-case file
        {"4k3/8/8/8/8/8/8/4K3 w - a6", 0, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 w - e36", 0, 0, 0},      // three characters
        {"4k3/8/8/8/8/8/8/4K3 w KK -", 0, 0, 0},       // the second K toggles the first away
        {"4k3/8/8/8/8/8/8/4K3 w -KQkq -", 0, 0, 0},    // leading "-": no rights at all
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 0, 15, 0},
        {"4k3/8/8/8/8/8/8/4K3 w KxQ -", 0, 3, 0},      // unknown letters ignored
        {"4k3/8/8/8/8/8/8/4K3 B - -", 0, 0, 0},        // only lower-case b means black
        {"4k3/8/8/8/8/8/8/4K3 x Kq", 0, 9, 0},         // no en-passant field at all
    };
    // clang-format on
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = fromFen(c.fen);
        EXPECT_EQ(p->sideToMove, c.side);
        EXPECT_EQ(p->castling, c.castling);
        EXPECT_EQ(p->enPassant, c.enPassant);
        EXPECT_EQ(p->hashKey, p->computeHashKey());
    }
}

TEST(FenReader, PlacementIndexRunsOnAcrossSlashes) {
    // The first rank field covers seven squares only, so every later square shifts by one.
    auto p = fromFen("7/8/8/8/8/8/8/7K w - -");
    EXPECT_EQ(p->kings[0], sq(62));  // g1, not h1
}

TEST(FenReader, LaterKingLetterReplacesEarlierOne) {
    auto p = fromFen("K3k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(p->kings[0], sq(60));
    EXPECT_EQ(p->pieces[0], sq(60));
}

TEST(FenReader, PiecesBeyondTheBoardAreDropped) {
    auto p = fromFen("8/8/8/8/8/8/8/8/QQQQ/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8/8 w - -");
    EXPECT_EQ(p->occupied, 0u);
    auto q = fromFen("8/8/8/8/8/8/8/7QQQ w - -");
    EXPECT_EQ(q->queens[0], sq(63));
}

TEST(FenReader, KeyFollowsTheFormula) {
    auto p = fromFen("4k3/8/8/8/8/8/8/4K3 b Kq a3");
    u64 expected = hashTable.pieceKeys[(0 * 2 + 0) * 64 + 60] ^ hashTable.pieceKeys[(0 * 2 + 1) * 64 + 4] ^
                   hashTable.sideKey ^ hashTable.castlingKeys[9] ^ hashTable.enPassantKeys[9 & 7];
    EXPECT_EQ(p->hashKey, expected);
    // Codes of the same file on ranks 6 and 3 share a key; no rights still use castlingKeys[0].
    auto a6 = fromFen("4k3/8/8/8/8/8/8/4K3 w - a6");
    auto a3 = fromFen("4k3/8/8/8/8/8/8/4K3 w - a3");
    EXPECT_EQ(a6->hashKey, a3->hashKey);
    auto none = fromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(none->hashKey ^ hashTable.enPassantKeys[1], a6->hashKey);
}

}  // namespace
