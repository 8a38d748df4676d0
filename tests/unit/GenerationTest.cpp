// Pseudo-legal generation order, the capture list, the attack test and the target tables.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "engine/Position.h"

namespace {

// Names the lowest set bit of a board, with a8 as bit 0 and h1 as bit 63, so that the tests can
// compare moves as text. Bit 52 gives 52 & 7 = 4, file e, and 52 >> 3 = 6, rank 8 - 6 = 2, hence
// e2. Higher bits are ignored, and an empty board gives a0, which is no square.
std::string squareName(u64 bit) {
    const int s = std::countr_zero(bit);
    return std::string{static_cast<char>('a' + (s & 7)), static_cast<char>('8' - (s >> 3))};
}

// The inverse of squareName: e2 gives (8 - 2) * 8 + 4 = 52. There is no range check, so the name
// must be a lower-case file followed by a rank from 1 to 8.
int squareIndex(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }

// Entries of moves[ply] as from-to texts, without promotion letters.
std::vector<std::string> entries(const Position& p) {
    // Order and duplicates are kept. The four entries of one promotion therefore show up as four
    // equal texts, such as a7a8 four times.
    std::vector<std::string> out;
    for (int i = 0; i < p.moveCount[p.ply]; ++i)
        out.push_back(squareName(p.moves[p.ply][i].from) + squareName(p.moves[p.ply][i].to));
    return out;
}

// Fills the list of the current ply and returns it as text. The texts are copies, so they stay
// valid when the same list is filled again.
std::vector<std::string> generate(Position& p) {
    p.calc_moves();
    return entries(p);
}

// Writes into the same ply list as calc_moves, so the full list is gone from the position
// afterwards.
std::vector<std::string> captures(Position& p) {
    p.calcCaptures();
    return entries(p);
}

// Keeps the entries that start on one square, in their generated order. The comparison covers
// exactly two characters, so from must be a full square name.
std::vector<std::string> withFrom(const std::vector<std::string>& list, const std::string& from) {
    std::vector<std::string> out;
    for (const std::string& m : list)
        if (m.compare(0, 2, from) == 0) out.push_back(m);
    return out;
}

using Strings = std::vector<std::string>;

// Both lists are compared as whole vectors, so a wrong order fails just as a missing or extra move
// does.
struct ListCase {
    const char* fen;
    Strings moves;
    Strings captures;
};

// The capture list is narrower than the full list without its quiet moves. Promotions by a plain
// push and en-passant captures are absent from it, while a capturing promotion is there with all
// four entries: with a pawn on a7 and a rook on b8 it holds a7b8 four times and no a7a8. Within
// the full list the king's steps come near the end, followed by short and then long castling.
TEST(Generation, FullListsAndCaptureListsInTableOrder) {
    // clang-format off
    const ListCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
         {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3",
          "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1h3", "g1f3"},
         {}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -",
         {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "h1h2", "h1h3", "h1h4",
          "h1h5", "h1h6", "h1h7", "h1h8", "h1g1", "h1f1", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2", "e1g1", "e1c1"},
         {"a1a8", "h1h8"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
         {"a8b8", "a8c8", "a8d8", "a8a7", "a8a6", "a8a5", "a8a4", "a8a3", "a8a2", "a8a1", "h8h7", "h8h6", "h8h5",
          "h8h4", "h8h3", "h8h2", "h8h1", "h8g8", "h8f8", "e8f8", "e8f7", "e8e7", "e8d7", "e8d8", "e8g8", "e8c8"},
         {"a8a1", "h8h1"}},
        // White promotions: four entries each, before everything else.
        {"1r2k3/P7/8/8/8/8/8/4K3 w - -",
         {"a7a8", "a7a8", "a7a8", "a7a8", "a7b8", "a7b8", "a7b8", "a7b8", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"},
         {"a7b8", "a7b8", "a7b8", "a7b8"}},
        // Black promotion after two other pawn entries: codes 2 to 5.
        {"4k3/p7/8/8/8/8/1p6/4K3 b - -",
         {"a7a6", "a7a5", "b2b1", "b2b1", "b2b1", "b2b1", "e8f8", "e8f7", "e8e7", "e8d7", "e8d8"},
         {}},
        // En passant onto d6 comes after the pawn's other entries.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", {"e5e6", "e5d6", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"}, {}},
        // A code of black's range gives white no en-passant move.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3", {"e5e6", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"}, {}},
        // The code alone decides: no pawn on d5 and still e5d6.
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6", {"e5e6", "e5d6", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"}, {}},
        // Black en passant onto c3 from b4 and d4, each after its own pushes.
        {"4k3/8/8/8/1pPp4/8/8/4K3 b - c3",
         {"b4b3", "b4c3", "d4d3", "d4c3", "e8f8", "e8f7", "e8e7", "e8d7", "e8d8"},
         {}},
        // Queen rays NE, SE, SW, NW, N, E, S, W; the enemy king is taken like any piece.
        {"4k3/4Q3/8/8/8/8/8/K7 w - -",
         {"e7f8", "e7f6", "e7g5", "e7h4", "e7d6", "e7c5", "e7b4", "e7a3", "e7d8", "e7e8", "e7f7", "e7g7",
          "e7h7", "e7e6", "e7e5", "e7e4", "e7e3", "e7e2", "e7e1", "e7d7", "e7c7", "e7b7", "e7a7", "a1b2",
          "a1b1", "a1a2"},
         {"e7e8"}},
        // Kinds in order pawns, rooks, bishops, queens, knights, king; captures likewise.
        {"4k3/8/8/2p1p3/3N4/8/1B6/R3K3 w - -",
         {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "b2c3", "b2c1",
          "b2a3", "d4e6", "d4f5", "d4f3", "d4e2", "d4c2", "d4b3", "d4b5", "d4c6", "e1f2", "e1f1", "e1d1",
          "e1d2", "e1e2"},
         {}},
        {"4k3/8/8/2p1p3/3N4/2p5/1B6/R3K3 w - -",
         {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "b2c3", "b2c1",
          "b2a3", "d4e6", "d4f5", "d4f3", "d4e2", "d4c2", "d4b3", "d4b5", "d4c6", "e1f2", "e1f1", "e1d1",
          "e1d2", "e1e2"},
         {"b2c3"}},
        {"4k3/8/8/2p1p3/3N4/8/8/4K3 w - -",
         {"d4e6", "d4f5", "d4f3", "d4e2", "d4c2", "d4b3", "d4b5", "d4c6", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"},
         {}},
        {"4k3/8/4p3/5p2/3N4/8/8/4K3 w - -",
         {"d4e6", "d4f5", "d4f3", "d4e2", "d4c2", "d4b3", "d4b5", "d4c6", "e1f2", "e1f1", "e1d1", "e1d2", "e1e2"},
         {"d4e6", "d4f5"}},
    };
    // clang-format on
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = std::make_unique<Position>(c.fen);
        EXPECT_EQ(generate(*p), c.moves);
        // This call overwrites the list that the line above produced. That is harmless because the
        // full list has already been compared as text.
        EXPECT_EQ(captures(*p), c.captures);
    }
}

// The piece follows from the entry's code modulo four: 0 queen, 1 rook, 2 bishop, 3 knight. Codes
// 2, 3, 4 and 5 leave 2, 3, 0 and 1, so four neighbouring entries yield all four pieces wherever
// the group starts. Inserting or dropping an entry ahead of the group changes which entry gives
// which piece.
TEST(Generation, PromotionEntriesGiveTheFourPiecesByCode) {
    // The black entries start at code 2: bishop, knight, queen, rook.
    auto p = std::make_unique<Position>("4k3/p7/8/8/8/8/1p6/4K3 b - -");
    p->calc_moves();
    for (int code = 2; code < 6; ++code) EXPECT_EQ(squareName(p->moves[0][code].to), "b1");
    EXPECT_EQ(p->getMoveString(2), "b2b1b");
    EXPECT_EQ(p->getMoveString(3), "b2b1n");
    EXPECT_EQ(p->getMoveString(4), "b2b1q");
    EXPECT_EQ(p->getMoveString(5), "b2b1r");
}

// Own and enemy pieces block alike. A piece on e4 stops only the double step from e2, whereas one
// on e3 stops both steps, since the double step may not jump.
TEST(Generation, PawnPushesStopAtTheFirstOccupiedSquare) {
    struct Case {
        const char* fen;
        Strings pawnMoves;
    };
    // clang-format off
    const Case cases[] = {
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - -", {"e2e3"}},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - -", {}},
        {"4k3/8/8/8/8/4N3/4P3/4K3 w - -", {}},
        {"4k3/4p3/8/4N3/8/8/8/4K3 b - -", {"e7e6"}},
        {"4k3/4p3/4n3/8/8/8/8/4K3 b - -", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = std::make_unique<Position>(c.fen);
        const Strings all = generate(*p);
        // The king's moves are filtered out, leaving the single pawn, which starts on e2 for white
        // and e7 for black.
        EXPECT_EQ(withFrom(all, p->sideToMove ? "e7" : "e2"), c.pawnMoves);
    }
}

// The king's start, transit and target squares must be free of attack: e1, f1, g1 for the short
// side and e1, d1, c1 for the long side. A black pawn on b2 attacks a1 and c1, so only the long
// castling is lost. One on a2 attacks just b1, which the king does not cross, so both remain.
TEST(Generation, CastlingNeedsRightEmptySquaresAndUnattackedKingSquares) {
    struct Case {
        const char* fen;
        bool shortCastle;
        bool longCastle;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},
        // A bishop on a6 covers f1; a pawn on g2 covers f1 and h1.
        {"4k3/8/b7/8/8/8/8/4K2R w K -", false, false},
        {"4k3/8/8/8/8/8/6p1/4K2R w K -", false, false},
        // b1 may be attacked for the long castling, but it must be empty.
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q -", false, true},
        {"4k3/8/8/8/8/8/8/RN2K3 w Q -", false, false},
        // The right alone stands for the rook: no rook on h1 and still e1g1.
        {"4k3/8/8/8/8/8/8/4K3 w K -", true, false},
        // A king in check does not castle; neither does one passing an attacked square.
        {"4k3/8/8/8/8/8/8/R3K2r w Q -", false, false},
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ -", true, false},
        {"4k3/8/8/8/8/8/3p4/R3K2R w KQ -", false, false},
        {"4k3/8/8/8/8/8/1p6/R3K2R w KQ -", true, false},
        {"4k3/8/8/8/8/8/7p/R3K2R w KQ -", false, true},
        {"4k3/8/8/8/8/8/p7/R3K2R w KQ -", true, true},
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ -", false, true},
        {"4k3/8/8/8/8/8/8/R3K2R w - -", false, false},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq -", true, true},
        {"r3k2r/8/8/8/8/8/8/4KR2 b kq -", false, true},
        {"r3k2r/8/8/8/8/8/8/2R1K3 b kq -", true, false},
        {"r3k2r/3P4/8/8/8/8/8/4K3 b kq -", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = std::make_unique<Position>(c.fen);
        const Strings all = generate(*p);
        const bool white = p->sideToMove == 0;
        // Castling entries close the list, short before long. The expected ending is built in that
        // order and compared with as many entries from the back.
        Strings expectedTail;
        if (c.shortCastle) expectedTail.push_back(white ? "e1g1" : "e8g8");
        if (c.longCastle) expectedTail.push_back(white ? "e1c1" : "e8c8");
        // This has to stop the test on failure, because the next statement would otherwise step
        // back past the beginning of the list.
        ASSERT_GE(all.size(), expectedTail.size());
        const Strings tail(all.end() - static_cast<long>(expectedTail.size()), all.end());
        EXPECT_EQ(tail, expectedTail);
        // When no castling is expected the tail is empty and the comparison above holds trivially.
        // Counting over the whole list catches a castling move that should not exist, or one
        // placed before the tail. The kings stand on e1 and e8 in these rows and no other piece
        // does, so these four texts can only mean castling.
        int twoFileKingMoves = 0;
        for (const std::string& m : all)
            if (m == "e1g1" || m == "e1c1" || m == "e8g8" || m == "e8c8") ++twoFileKingMoves;
        EXPECT_EQ(twoFileKingMoves, static_cast<int>(expectedTail.size()));
    }
}

TEST(Generation, CastlingEntryTakesTheWholeKingBoardAsFrom) {
    auto p = std::make_unique<Position>("4k3/8/8/8/8/8/8/4K2R w K -");
    p->calc_moves();
    // With only the short right available, castling is the last entry. Its target, index 62, is
    // g1.
    const MoveEntry last = p->moves[0][p->moveCount[0] - 1];
    EXPECT_EQ(last.from, p->kings[0]);
    EXPECT_EQ(last.to, Position::BIN[62]);
}

// The lists of neighbouring plies must survive generation. The recursive leaf count further down
// depends on it: a parent goes on reading its own list after its children have filled theirs one
// ply deeper.
TEST(Generation, OnlyThePlyListIsWritten) {
    auto p = std::make_unique<Position>();
    p->ply = 5;
    // Values that generation would not produce here, placed on both sides of ply 5 to reveal a
    // stray write.
    p->moveCount[4] = 77;
    p->moveCount[6] = 88;
    p->moves[6][0] = MoveEntry{1, 2};
    p->calc_moves();
    // Sixteen pawn moves and four knight moves.
    EXPECT_EQ(p->moveCount[5], 20);
    EXPECT_EQ(p->moveCount[4], 77);
    EXPECT_EQ(p->moveCount[6], 88);
    EXPECT_EQ(p->moves[6][0].from, 1u);
    // The start position has no captures, so the count must drop from 20 to 0. Entries left over
    // from the full list must not be counted.
    p->calcCaptures();
    EXPECT_EQ(p->moveCount[5], 0);
    EXPECT_EQ(p->ply, 5);
}

// Positions only FEN text can produce.
TEST(Generation, OddPlacementsStayInsideTheLists) {
    // No white king: no king moves and no castling, the rook still moves.
    auto noKing = std::make_unique<Position>("4k3/8/8/8/8/8/8/7R w K -");
    // The castling right is set and f1 and g1 are empty, yet no castling appears. A missing rook
    // does not prevent the move, but a missing king does.
    EXPECT_EQ(generate(*noKing), (Strings{"h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1", "h1f1",
                                          "h1e1", "h1d1", "h1c1", "h1b1", "h1a1"}));
    EXPECT_EQ(captures(*noKing), Strings{});
    auto noKingBlack = std::make_unique<Position>("8/8/8/8/8/8/8/4K3 b kq -");
    // Black has no piece at all here, so even with both castling rights the list is empty.
    EXPECT_EQ(generate(*noKingBlack), Strings{});

    // Pawns on their promotion rank or their own back rank generate nothing.
    auto backRanks = std::make_unique<Position>("P3k3/8/8/8/8/8/8/p3K2P w - -");
    EXPECT_EQ(generate(*backRanks), (Strings{"e1f2", "e1f1", "e1d1", "e1d2", "e1e2"}));
    // Switching the side is enough to generate for black on the same board. Its pawn on a1 already
    // stands on the last rank, so only king moves remain.
    backRanks->sideToMove = 1;
    EXPECT_EQ(generate(*backRanks), (Strings{"e8f8", "e8f7", "e8e7", "e8d7", "e8d8"}));

    // An en-passant target held by an own piece gives no capture onto it.
    auto ownTarget = std::make_unique<Position>("4k3/8/3N4/3pP3/8/8/8/4K3 w - d6");
    // The knight on d6 belongs to the mover, so the en-passant entry is dropped although the code
    // names that square. The plain push remains.
    EXPECT_EQ(withFrom(generate(*ownTarget), "e5"), Strings{"e5e6"});
}

// More moves exist than the list can hold. Generation must stop at MAX_MOVES and leave the rest
// out, without touching the list of the next ply.
TEST(Generation, ListStopsAtItsLastSlot) {
    // Thirty-four queens with 264 queen moves between them.
    auto p = std::make_unique<Position>("kQQQQQQ1/Q5Q1/Q6Q/Q6Q/Q3Q2Q/QQ5Q/2QQ3Q/Q4QQK w - -");
    p->ply = 3;
    // Markers in the list of ply 4, to reveal an entry written past the end of the list of ply 3.
    p->moves[4][0] = MoveEntry{0x1234, 0x5678};
    p->moveCount[4] = 9;
    p->calc_moves();
    EXPECT_EQ(p->moveCount[3], Position::MAX_MOVES);
    EXPECT_EQ(p->moves[4][0].from, 0x1234u);
    EXPECT_EQ(p->moves[4][0].to, 0x5678u);
    EXPECT_EQ(p->moveCount[4], 9);
    // The kept entries are the first ones in generation order: the b8 queen's rays first,
    // and the list is cut before the king's entries.
    EXPECT_EQ(squareName(p->moves[3][0].from) + squareName(p->moves[3][0].to), "b8c7");
    EXPECT_NE(p->moves[3][255].from & p->queens[0], 0u);
}

// The attack test written straight from the tables: pawns, knight run, first occupied
// square on each ray, king run.
bool referenceAttacked(const Position& p, int s) {
    // The square is examined on behalf of the side to move, c, and the attackers belong to the
    // other side, a.
    const int c = p.sideToMove, a = c ^ 1;
    // The row of the defending side lists the squares from which an enemy pawn hits s. For white
    // and e6 these are d7 and f7.
    if (Position::PAWN_ATTACKS[c][s] & p.pawns[a]) return true;
    // The targets of all squares lie in one flat list. Those of s run from FROM[s] up to but not
    // including TO[s]. Knight moves are symmetric, so the squares a knight reaches from s are also
    // those from which one attacks s.
    for (int i = Position::KN_TARGET3x_FROM[s]; i < Position::KN_TARGET3x_TO[s]; ++i)
        if (Position::KN_TARGET3x[i] & p.knights[a]) return true;
    // One direction of sliding attack. The flag decides whether rooks or bishops count along it;
    // queens count on both kinds.
    struct Ray {
        const u64* list;
        const int* from;
        const int* to;
        bool straight;
    };
    const Ray rays[] = {
        {Position::TARGET_Nx, Position::TARGET_Nx_FROM, Position::TARGET_Nx_TO, true},
        {Position::TARGET_Ex, Position::TARGET_Ex_FROM, Position::TARGET_Ex_TO, true},
        {Position::TARGET_Sx, Position::TARGET_Sx_FROM, Position::TARGET_Sx_TO, true},
        {Position::TARGET_Wx, Position::TARGET_Wx_FROM, Position::TARGET_Wx_TO, true},
        {Position::TARGET_NEx, Position::TARGET_NEx_FROM, Position::TARGET_NEx_TO, false},
        {Position::TARGET_SEx, Position::TARGET_SEx_FROM, Position::TARGET_SEx_TO, false},
        {Position::TARGET_SWx, Position::TARGET_SWx_FROM, Position::TARGET_SWx_TO, false},
        {Position::TARGET_NWx, Position::TARGET_NWx_FROM, Position::TARGET_NWx_TO, false},
    };
    for (const Ray& r : rays) {
        const u64 sliders = (r.straight ? p.rooks[a] : p.bishops[a]) | p.queens[a];
        for (int i = r.from[s]; i < r.to[s]; ++i) {
            // The first occupied square settles the ray. A matching enemy slider there is an
            // attack, and any other piece, of either colour, shields s from whatever stands behind
            // it.
            if (r.list[i] & p.occupied) {
                if (r.list[i] & sliders) return true;
                break;
            }
        }
    }
    for (int i = Position::K_TARGET2x_FROM[s]; i < Position::K_TARGET2x_TO[s]; ++i)
        if (Position::K_TARGET2x[i] & p.kings[a]) return true;
    return false;
}

// Compares the engine's answer with the plain table walk for ten boards, both sides and 64
// squares, so 1280 combinations. Crowded, empty and kingless boards are among them.
TEST(AttackTest, MatchesTheTableWalkOnEverySquare) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
        "3q4/8/1b3n2/4R3/2P1k1P1/8/1Q2pN2/4K2B w - -",
        "P3k3/8/8/8/8/8/8/p3K2P w - -",
        "QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/QQQQQQQQ/qqqqqqqq/QQQQQQQQ/QQQQQQQQ/QQQQQQQK w - -",
        "8/8/8/8/8/8/8/8 w - -",
    };
    for (const char* fen : fens) {
        auto p = std::make_unique<Position>(fen);
        for (int side = 0; side < 2; ++side) {
            // The side is set directly, so one board serves for attacks by either colour.
            p->sideToMove = static_cast<u8>(side);
            for (int s = 0; s < 64; ++s) {
                SCOPED_TRACE(std::string(fen) + " side " + std::to_string(side) + " square " + std::to_string(s));
                EXPECT_EQ(p->opponent_target_bitboard2(Position::BIN[s]), referenceAttacked(*p, s));
                // Only the lowest set bit of the argument counts.
                EXPECT_EQ(p->opponent_target_bitboard2(Position::BIN[s] | Position::BIN[63]), referenceAttacked(*p, s));
            }
        }
    }
}

// What stands on the square does not matter. White to move sees b8 as attacked, because the rook
// on a8 covers it although a black knight is there, while nothing black covers a8 itself.
TEST(AttackTest, StartPositionAndBlockedFiles) {
    auto start = std::make_unique<Position>();
    for (const char* sq : {"a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6", "d7", "b8"})
        EXPECT_TRUE(start->opponent_target_bitboard2(Position::BIN[squareIndex(sq)])) << sq;
    for (const char* sq : {"a5", "e5", "h5", "e4", "e1", "a8"})
        EXPECT_FALSE(start->opponent_target_bitboard2(Position::BIN[squareIndex(sq)])) << sq;

    // The rook on e8 sees the king on e1 down the empty file. The loop then puts one knight on
    // each square between them, white and black in turn, and the attack must vanish each time.
    auto open = std::make_unique<Position>("4r1k1/8/8/8/8/8/8/4K3 w - -");
    EXPECT_TRUE(open->opponent_target_bitboard2(open->kings[0]));
    for (int rank = 2; rank <= 7; ++rank) {
        for (const char piece : {'N', 'n'}) {
            std::string fen = "4r1k1/";
            // Builds the ranks from 7 down to 2. For rank 4 and a white knight the text is
            // 4r1k1/8/8/8/4N3/8/8/4K3. A black knight on this file cannot attack e1 itself, since
            // a knight's move always changes file, so it acts purely as a blocker.
            for (int r = 7; r >= 2; --r) fen += r == rank ? std::string("4") + piece + "3/" : "8/";
            fen += "4K3 w - -";
            auto blocked = std::make_unique<Position>(fen);
            EXPECT_FALSE(blocked->opponent_target_bitboard2(blocked->kings[0])) << fen;
        }
    }
}

TEST(AttackTest, PawnsAndEmptyArguments) {
    struct Case {
        const char* fen;
        const char* square;
        bool attacked;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1", true},
        {"4k3/8/8/8/8/8/4p3/4K3 w - -", "e1", false},
        {"4k3/8/8/8/8/3p4/8/4K3 w - -", "e1", false},
        {"4k3/5P2/8/8/8/8/8/4K3 b - -", "e8", true},
        {"4k3/4P3/8/8/8/8/8/4K3 b - -", "e8", false},
        // A pawn on its own back rank attacks nothing.
        {"4k3/8/8/8/8/8/8/3P3K b - -", "e2", false},
        {"3p3k/8/8/8/8/8/8/4K3 w - -", "e7", false},
        // The side to move's own pieces are never attackers but they do block.
        {"4k3/8/8/8/8/8/8/R3K3 w - -", "e1", false},
        {"4k3/8/8/8/8/8/8/r2QK3 w - -", "e1", false},
        {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1", true},
        {"4k3/8/8/8/8/8/8/r2qK3 w - -", "e1", true},
        {"4k3/8/8/8/8/8/5k2/4K3 w - -", "e1", true},
        {"4k3/8/8/8/8/3n4/8/4K3 w - -", "e1", true},
        {"4k3/8/8/8/7b/8/8/4K3 w - -", "e1", true},
        {"4k3/8/8/8/7b/6P1/8/4K3 w - -", "e1", false},
    };
    for (const Case& c : cases) {
        auto p = std::make_unique<Position>(c.fen);
        EXPECT_EQ(p->opponent_target_bitboard2(Position::BIN[squareIndex(c.square)]), c.attacked) << c.fen;
    }
    // An empty argument names no square: never attacked, whatever stands on h1 or a8.
    auto p = std::make_unique<Position>("4k3/8/8/8/8/8/6r1/r6K w - -");
    // The black rook on a1 attacks both a8 and h1 along open lines. If an empty argument were
    // taken for either corner, the answer would be true.
    EXPECT_FALSE(p->opponent_target_bitboard2(u64{0}));
    p->sideToMove = 1;
    EXPECT_FALSE(p->opponent_target_bitboard2(u64{0}));
}

// The order is fixed by the table and follows no single rotation for all squares: from e4 the
// knight starts with f6, but from b6 it starts with a8 and then c8. The runs are therefore spelled
// out. Reordering them changes the move order that the full-list test expects, for example g1h3
// before g1f3.
TEST(Tables, KnightAndKingRunsInTheirFixedOrder) {
    struct Run {
        const char* square;
        Strings targets;
    };
    const Run knights[] = {
        {"e4", {"f6", "g5", "g3", "f2", "d2", "c3", "c5", "d6"}},
        {"b6", {"a8", "c8", "d7", "d5", "c4", "a4"}},
        {"b1", {"a3", "c3", "d2"}},
        {"g1", {"h3", "f3", "e2"}},
        {"h1", {"g3", "f2"}},
        {"h2", {"g4", "f3", "f1"}},
        {"a8", {"c7", "b6"}},
        {"g8", {"h6", "f6", "e7"}},
        {"a1", {"b3", "c2"}},
    };
    const Run kings[] = {
        {"e4", {"f5", "f4", "f3", "e3", "d3", "d4", "d5", "e5"}},
        {"h1", {"h2", "g1", "g2"}},
        {"h4", {"h5", "h3", "g3", "g4", "g5"}},
        {"h8", {"h7", "g7", "g8"}},
        {"a1", {"b2", "b1", "a2"}},
        {"a8", {"b8", "b7", "a7"}},
        {"e1", {"f2", "f1", "d1", "d2", "e2"}},
    };
    // Reads one square's run as names, with the end index excluded.
    auto runOf = [](const u64* list, const int* from, const int* to, int s) {
        Strings out;
        for (int i = from[s]; i < to[s]; ++i) out.push_back(squareName(list[i]));
        return out;
    };
    for (const Run& r : knights)
        EXPECT_EQ(
            runOf(Position::KN_TARGET3x, Position::KN_TARGET3x_FROM, Position::KN_TARGET3x_TO, squareIndex(r.square)),
            r.targets)
            << "knight " << r.square;
    for (const Run& r : kings)
        EXPECT_EQ(
            runOf(Position::K_TARGET2x, Position::K_TARGET2x_FROM, Position::K_TARGET2x_TO, squareIndex(r.square)),
            r.targets)
            << "king " << r.square;
}

// The lengths are the total number of targets over all squares. A straight direction has 0 + 1 +
// ... + 7 = 28 per line, times 8 lines, which is 224. A diagonal direction has 49 + 36 + 25 + 16 +
// 9 + 4 + 1 = 140.
TEST(Tables, RunsLieBackToBackAndRaysRunNearestFirst) {
    struct Layout {
        const char* name;
        const u64* list;
        const int* from;
        const int* to;
        int length;
        int fileStep;
        int rankStep;  // 0, 0: not a ray
    };
    const Layout layouts[] = {
        {"N", Position::TARGET_Nx, Position::TARGET_Nx_FROM, Position::TARGET_Nx_TO, 224, 0, 1},
        {"E", Position::TARGET_Ex, Position::TARGET_Ex_FROM, Position::TARGET_Ex_TO, 224, 1, 0},
        {"S", Position::TARGET_Sx, Position::TARGET_Sx_FROM, Position::TARGET_Sx_TO, 224, 0, -1},
        {"W", Position::TARGET_Wx, Position::TARGET_Wx_FROM, Position::TARGET_Wx_TO, 224, -1, 0},
        {"NE", Position::TARGET_NEx, Position::TARGET_NEx_FROM, Position::TARGET_NEx_TO, 140, 1, 1},
        {"SE", Position::TARGET_SEx, Position::TARGET_SEx_FROM, Position::TARGET_SEx_TO, 140, 1, -1},
        {"SW", Position::TARGET_SWx, Position::TARGET_SWx_FROM, Position::TARGET_SWx_TO, 140, -1, -1},
        {"NW", Position::TARGET_NWx, Position::TARGET_NWx_FROM, Position::TARGET_NWx_TO, 140, -1, 1},
        {"knight", Position::KN_TARGET3x, Position::KN_TARGET3x_FROM, Position::KN_TARGET3x_TO, 336, 0, 0},
        {"king", Position::K_TARGET2x, Position::K_TARGET2x_FROM, Position::K_TARGET2x_TO, 420, 0, 0},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        // Starting at 0, ending at the full length and having each run begin where the previous
        // one ends together prove that the runs have no gaps and no overlaps.
        EXPECT_EQ(l.from[0], 0);
        EXPECT_EQ(l.to[63], l.length);
        for (int s = 0; s < 63; ++s) EXPECT_EQ(l.from[s + 1], l.to[s]);
        for (int i = 0; i < l.length; ++i) EXPECT_EQ(std::popcount(l.list[i]), 1);
        // Knight and king runs have no direction to step along; their content is covered by the
        // test above.
        if (l.fileStep == 0 && l.rankStep == 0) continue;
        for (int s = 0; s < 64; ++s) {
            // Starts one step away from s, since a ray does not contain its own square. For e4
            // going north, index 36, this is file 4 and rank 8 - 4 + 1 = 5, so the first entry
            // must be (8 - 5) * 8 + 4 = 28, which is e5. Nearest first matters because the attack
            // walk stops at the first occupied square.
            int file = (s & 7) + l.fileStep, rank = 8 - (s >> 3) + l.rankStep;
            int i = l.from[s];
            while (file >= 0 && file < 8 && rank >= 1 && rank <= 8) {
                // Ends the test before an entry of the next square's run is read as part of this
                // ray.
                ASSERT_LT(i, l.to[s]) << "square " << s;
                EXPECT_EQ(l.list[i], Position::BIN[(8 - rank) * 8 + file]) << "square " << s;
                ++i;
                file += l.fileStep;
                rank += l.rankStep;
            }
            // The run must also end where the board does, with no surplus entries.
            EXPECT_EQ(i, l.to[s]) << "square " << s;
        }
    }
}

// V1 is the single step and V2 the double step, filled for e2 but empty for e3. V3 captures
// towards the h-file and V4 towards the a-file, for both colours, so V3 is empty on h5 and V4 on
// a5.
TEST(Tables, PawnTargetsAndBitScan) {
    const int e2 = squareIndex("e2"), e7 = squareIndex("e7"), h5 = squareIndex("h5"), a5 = squareIndex("a5");
    EXPECT_EQ(Position::TARGET_WHITE_V1[e2], Position::BIN[squareIndex("e3")]);
    EXPECT_EQ(Position::TARGET_WHITE_V2[e2], Position::BIN[squareIndex("e4")]);
    EXPECT_EQ(Position::TARGET_WHITE_V2[squareIndex("e3")], 0u);
    EXPECT_EQ(Position::TARGET_WHITE_V3[e2], Position::BIN[squareIndex("f3")]);
    EXPECT_EQ(Position::TARGET_WHITE_V4[e2], Position::BIN[squareIndex("d3")]);
    EXPECT_EQ(Position::TARGET_WHITE_V3[h5], 0u);
    EXPECT_EQ(Position::TARGET_WHITE_V4[a5], 0u);
    EXPECT_EQ(Position::TARGET_BLACK_V1[e7], Position::BIN[squareIndex("e6")]);
    EXPECT_EQ(Position::TARGET_BLACK_V2[e7], Position::BIN[squareIndex("e5")]);
    EXPECT_EQ(Position::TARGET_BLACK_V3[e7], Position::BIN[squareIndex("f6")]);
    EXPECT_EQ(Position::TARGET_BLACK_V4[e7], Position::BIN[squareIndex("d6")]);
    EXPECT_EQ(Position::TARGET_BLACK_V3[h5], 0u);
    EXPECT_EQ(Position::TARGET_BLACK_V4[a5], 0u);
    for (int f = 0; f < 8; ++f) {
        for (const u64* t : {Position::TARGET_WHITE_V1, Position::TARGET_WHITE_V3, Position::TARGET_WHITE_V4,
                             Position::TARGET_BLACK_V1, Position::TARGET_BLACK_V3, Position::TARGET_BLACK_V4}) {
            // Empty rows on ranks 8 and 1 are what keeps pawns on the back ranks without moves.
            EXPECT_EQ(t[f], 0u);
            EXPECT_EQ(t[56 + f], 0u);
        }
        // Back-rank pawns never attack: white's rows on ranks 7 and 8, black's on 2 and 1.
        EXPECT_EQ(Position::PAWN_ATTACKS[0][f], 0u);
        // A black pawn attacking a square on rank 7 would have to stand on rank 8, its own back
        // rank, so white's row is empty there.
        EXPECT_EQ(Position::PAWN_ATTACKS[0][8 + f], 0u);
        EXPECT_EQ(Position::PAWN_ATTACKS[1][48 + f], 0u);
        EXPECT_EQ(Position::PAWN_ATTACKS[1][56 + f], 0u);
    }
    EXPECT_EQ(Position::PAWN_ATTACKS[0][squareIndex("e6")],
              Position::BIN[squareIndex("d7")] | Position::BIN[squareIndex("f7")]);
    EXPECT_EQ(Position::PAWN_ATTACKS[0][squareIndex("a6")], Position::BIN[squareIndex("b7")]);
    EXPECT_EQ(Position::PAWN_ATTACKS[1][squareIndex("e3")],
              Position::BIN[squareIndex("d2")] | Position::BIN[squareIndex("f2")]);
    EXPECT_EQ(Position::PAWN_ATTACKS[1][squareIndex("h3")], Position::BIN[squareIndex("g2")]);

    const int first[8] = {63, 0, 58, 1, 59, 47, 53, 2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Position::index64[i], first[i]);
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(Position::BIN[s], u64{1} << s);
        // The extra bit on h1 must not win over a lower one. For s = 63 both bits coincide and the
        // answer is 63.
        EXPECT_EQ(Position::lowestSquare(Position::BIN[s] | Position::BIN[63]), s);
    }
    // Row 0 is rank 8, where white promotes, and row 1 is rank 1, where black does.
    EXPECT_EQ(Position::promotionRow[0], 0xFFULL);
    EXPECT_EQ(Position::promotionRow[1], 0xFFULL << 56);
}

}  // namespace

namespace {

// Legal leaf count: every generated move made, kept when the mover's king is not
// attacked afterwards, unmade.
long legalLeaves(Position& p, int depth) {
    // Depth must be at least 1, since the recursion ends only when it equals 1. The ply is
    // remembered because it is raised for the children.
    const int ply = p.ply;
    p.calc_moves();
    // Taken once per node, before the first move is made, and at this node's own ply.
    p.doBackup();
    long leaves = 0;
    for (int code = 0; code < p.moveCount[ply]; ++code) {
        const MoveEntry m = p.moves[ply][code];
        // The low two bits of the code choose the promotion piece. The same value and the returned
        // undo word must go to undoMove below.
        const u16 undo = p.move_figure(m.from, m.to, code & 3);
        // After the move it is the opponent's turn, but the attack test looks at the side to move.
        // The side is flipped to the mover for the test and flipped back before the children or
        // undoMove run.
        p.sideToMove ^= 1;
        const bool illegal = p.opponent_target_bitboard2(p.kings[p.sideToMove]);
        p.sideToMove ^= 1;
        if (!illegal) {
            if (depth == 1) {
                ++leaves;
            } else {
                // The children generate into the next ply's list, so this node's remaining entries
                // stay intact. The ply is put back before the move is undone.
                p.ply = ply + 1;
                leaves += legalLeaves(p, depth - 1);
                p.ply = ply;
            }
        }
        // Reached for illegal moves as well, so each made move is taken back exactly once.
        p.undoMove(m.from, m.to, code & 3, undo);
    }
    return leaves;
}

// The counts depend on generation, making, unmaking and the attack test together, so an error in
// any of them can show up here. From the start position, four half-moves lead to 197281 leaves.
TEST(Generation, LegalLeafCountsOfKnownPositions) {
    struct Case {
        const char* fen;
        int depth;
        long leaves;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 4, 197281},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3, 97862},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 3, 9467},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", 3, 62379},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", 3, 89890},
    };
    for (const Case& c : cases) {
        auto p = std::make_unique<Position>(c.fen);
        EXPECT_EQ(legalLeaves(*p, c.depth), c.leaves) << c.fen;
    }
}

}  // namespace
