// Texts written about positions and moves: FEN, board picture, report, square and move names.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/Position.h"

namespace {

// Each call builds a separate Position owned by the returned pointer, so a test can overwrite its
// fields without touching another test's position.
std::unique_ptr<Position> fromFen(const std::string& fen) { return std::make_unique<Position>(fen); }

TEST(TextForms, FenWriterFields) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Inputs come with or without the two move counters, and the expected text ends after the en
    // passant field either way. Rights and the en passant square are written as stored, not
    // checked against the board: a6 survives with no pawn near it, and Kk with the black king on
    // d6.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3", "4k3/8/8/8/4P3/8/8/4K3 b - e3"},
        {"r6r/8/3k4/8/8/8/8/4K3 w Kk a6", "r6r/8/3k4/8/8/8/8/4K3 w Kk a6"},
        {"4k3/8/8/8/8/8/8/4K3 w qkQK h3", "4k3/8/8/8/8/8/8/4K3 w KQkq h3"},  // rights in fixed order
        {"4k3/8/8/8/8/8/8/4K3 b Qq h6", "4k3/8/8/8/8/8/8/4K3 b Qq h6"},
        {"11111111/2k5/8/8/8/8/8/K7 w - -", "8/2k5/8/8/8/8/8/K7 w - -"},  // runs of digits merge
        {"QBNRPK2/qbnrpk2/8/8/8/8/8/8 w - -", "QBNRPK2/qbnrpk2/8/8/8/8/8/8 w - -"},
        {"8/8/8/8/8/8/8/8 w - -", "8/8/8/8/8/8/8/8 w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(fromFen(c.in)->getFen(), c.out);
    }
    auto start = std::make_unique<Position>();
    EXPECT_EQ(start->getFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    // The short form is the piece placement alone, without side, rights or en passant square.
    EXPECT_EQ(start->getFenShort(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
}

TEST(TextForms, FenWriterEnPassantCodes) {
    // Every code round-trips through writer and reader; codes outside 0..16 add no field.
    auto p = fromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    // The index is the en passant code: 0 for none, 1 to 8 for a6 to h6, 9 to 16 for a3 to h3. So
    // e3 is 9 + 4 = 13.
    const char* names[17] = {"-",  "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
                             "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3"};
    for (int code = 0; code <= 16; ++code) {
        p->enPassant = static_cast<i16>(code);
        const std::string fen = p->getFen();
        EXPECT_EQ(fen, std::string("4k3/8/8/8/8/8/8/4K3 w - ") + names[code]);
        // Reading the text back into a new position must give the same code, so writer and reader
        // have to change together.
        EXPECT_EQ(fromFen(fen)->enPassant, code);
    }
    // 17 and -1 lie just outside the two ends of the range. The dash left at the end is the
    // castling field, and no blank follows it; code 0 would give a second dash.
    p->enPassant = 17;
    EXPECT_EQ(p->getFen(), "4k3/8/8/8/8/8/8/4K3 w -");
    p->enPassant = -1;
    EXPECT_EQ(p->getFen(), "4k3/8/8/8/8/8/8/4K3 w -");
}

TEST(TextForms, SquareNames) {
    const struct {
        // Squares count from a8 along each rank and then down the board: 36 = 4 * 8 + 4 is the
        // fifth file on the fifth rank from the top, e4.
        int square;
        const char* name;
    } cases[] = {{0, "a8"}, {7, "h8"}, {12, "e7"}, {36, "e4"}, {52, "e2"}, {56, "a1"}, {63, "h1"}};
    for (const auto& c : cases) EXPECT_EQ(Position::get_hum(c.square), c.name) << c.square;
}

TEST(TextForms, BoardPicture) {
    auto start = std::make_unique<Position>();
    EXPECT_EQ(start->getBoardString(),
              "  a b c d e f g h\n"
              "8 r n b q k b n r\n"
              "7 p p p p p p p p\n"
              "6 . . . . . . . .\n"
              "5 . . . . . . . .\n"
              "4 . . . . . . . .\n"
              "3 . . . . . . . .\n"
              "2 P P P P P P P P\n"
              "1 R N B Q K B N R\n");
    EXPECT_EQ(fromFen("8/8/8/8/8/8/8/8 w - -")->getBoardString(),
              "  a b c d e f g h\n"
              "8 . . . . . . . .\n"
              "7 . . . . . . . .\n"
              "6 . . . . . . . .\n"
              "5 . . . . . . . .\n"
              "4 . . . . . . . .\n"
              "3 . . . . . . . .\n"
              "2 . . . . . . . .\n"
              "1 . . . . . . . .\n");
    std::ostringstream out;
    start->printBoard(out);
    EXPECT_EQ(out.str(), start->getBoardString());
}

TEST(TextForms, PositionReport) {
    // Black has no rook here, yet the report shows its short castling as true, because it prints
    // the stored rights. The square a3 appears as its code, 9.
    auto p = fromFen("4k3/8/8/8/4p3/8/8/4K2R b Kk a3");
    std::ostringstream out;
    p->getInfo(out);
    EXPECT_EQ(out.str(),
              "4k3/8/8/8/4p3/8/8/4K2R b Kk a3\n"
              "\n"
              "en passant: 9\n"
              "\n"
              "white castling short: true\n"
              "white castling long:  false\n"
              "black castling short: true\n"
              "black castling long:  false\n"
              "\n"
              "on Move: black\n");
    // The start position covers the opposite values: no en passant square, a long castling right
    // that is held, and white to move.
    std::ostringstream startOut;
    std::make_unique<Position>()->getInfo(startOut);
    EXPECT_NE(startOut.str().find("en passant: 0\n"), std::string::npos);
    EXPECT_NE(startOut.str().find("black castling long:  true\n"), std::string::npos);
    EXPECT_NE(startOut.str().find("on Move: white\n"), std::string::npos);
}

// Entries are written by hand here, so only the texts are under test.
TEST(TextForms, MoveTexts) {
    struct Case {
        const char* fen;
        int from;
        int to;
        // Index in the move list; its remainder by 4 picks the promotion letter: 4 gives q, 5 r, 6
        // b, 7 n. The letter appears only when a pawn of the side to move reaches the last rank,
        // so code 9 on e2e4 adds none.
        int code;
        const char* text;
        const char* destination;
    };
    // clang-format off
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", 52, 36, 9, "e2e4", "e4"},
        {"4k3/4P3/8/8/8/8/8/4K3 w - -", 12, 4, 4, "e7e8q", "e8"},
        {"4k3/4P3/8/8/8/8/8/4K3 w - -", 12, 4, 5, "e7e8r", "e8"},
        {"4k3/4P3/8/8/8/8/8/4K3 w - -", 12, 4, 6, "e7e8b", "e8"},
        {"4k3/4P3/8/8/8/8/8/4K3 w - -", 12, 4, 7, "e7e8n", "e8"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - -", 49, 56, 3, "b2a1n", "a1"},  // capture, remainder 3
        {"4k3/8/8/8/8/8/1p6/R3K3 b - -", 49, 57, 0, "b2b1q", "b1"},
        {"4k3/R7/8/8/8/8/8/4K3 w - -", 8, 0, 0, "a7a8", "a8"},       // a rook on rank 8: no letter
        {"4k3/4P3/8/8/8/8/8/4K3 b - -", 12, 4, 0, "e7e8", "e8"},     // white pawn, black to move
        {"4k3/8/8/8/8/8/8/4K2R w K -", 60, 62, 12, "e1g1", "g1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = fromFen(c.fen);
        // Squares are stored as single-bit boards, and the shift needs a 64-bit one because
        // indexes go up to 63. The entry goes under ply 0, where a new position reads its moves.
        p->moves[0][c.code] = MoveEntry{u64{1} << c.from, u64{1} << c.to};
        EXPECT_EQ(p->getMoveString(c.code), c.text);
        // The short form names the destination only and drops the promotion letter too: e7e8q
        // becomes e8.
        EXPECT_EQ(p->getMoveStringAlgShort(c.code), c.destination);
    }
}

TEST(TextForms, MoveTextsReadTheCurrentPly) {
    auto p = fromFen("4k3/8/8/8/8/8/4P3/4K3 w - -");
    // Both entries share index 0 and differ only in ply, so the text shows which ply's list was
    // read: 52 to 44 is e2e3, 60 to 61 is e1f1.
    p->moves[0][0] = MoveEntry{u64{1} << 52, u64{1} << 44};
    p->moves[3][0] = MoveEntry{u64{1} << 60, u64{1} << 61};
    p->ply = 3;
    EXPECT_EQ(p->getMoveString(0), "e1f1");
    EXPECT_EQ(p->getMoveStringAlgShort(0), "f1");
    p->ply = 0;
    EXPECT_EQ(p->getMoveString(0), "e2e3");
}

}  // namespace
