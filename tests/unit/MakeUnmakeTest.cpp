// Making and unmaking moves: board fields, rights, en-passant code, undo values and the
// incrementally kept Zobrist key.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/HashT.h"
#include "engine/Position.h"

namespace {

// Square 0 is a8 and square 63 is h1, counting along each rank from the eighth down: "e2" gives (8
// - 2) * 8 + 4 = 52. The name is not checked, so it must be a lowercase file followed by a rank
// from 1 to 8.
int squareIndex(const char* name) { return (8 - (name[1] - '0')) * 8 + (name[0] - 'a'); }
u64 bit(const char* name) { return Position::BIN[squareIndex(name)]; }

// Every field that make and unmake may touch.
struct Board {
    // Index 0 is white and 1 is black. The ply counter, move lists and backup records are left out
    // on purpose: they are working storage, and unmaking a move need not restore them.
    u64 pieces[2], occupied, kings[2], pawns[2], bishops[2], knights[2], queens[2], rooks[2];
    i16 enPassant;
    u8 sideToMove, castling;
    u64 hashKey;

    // Copies values, so a snapshot stays as it was while the position moves on. A field added to
    // the struct needs an initialiser here as well, or the comparison below would read an
    // indeterminate value.
    explicit Board(const Position& p)
        : pieces{p.pieces[0], p.pieces[1]},
          occupied(p.occupied),
          kings{p.kings[0], p.kings[1]},
          pawns{p.pawns[0], p.pawns[1]},
          bishops{p.bishops[0], p.bishops[1]},
          knights{p.knights[0], p.knights[1]},
          queens{p.queens[0], p.queens[1]},
          rooks{p.rooks[0], p.rooks[1]},
          enPassant(p.enPassant),
          sideToMove(p.sideToMove),
          castling(p.castling),
          hashKey(p.hashKey) {}

    // Compares member by member, arrays included, so two boards are equal only when the
    // incremental key agrees along with the placement, side, rights and en-passant code.
    bool operator==(const Board&) const = default;
};

std::unique_ptr<Position> fromFen(const std::string& fen) { return std::make_unique<Position>(fen); }

// Plays from-to with the record for ply 0 written, as every move loop does.
u16 play(Position& p, const char* from, const char* to, int promotion = 0) {
    // The ply must be set before doBackup, because the en-passant code and castling rights are
    // recorded under the current ply.
    p.ply = 0;
    p.doBackup();
    return p.move_figure(bit(from), bit(to), promotion);
}

void takeBack(Position& p, const char* from, const char* to, int promotion, u16 undo) {
    // Must be the same ply that play used, so that undoMove finds the matching record. The
    // squares, promotion and undo value must also be those of the move being taken back.
    p.ply = 0;
    p.undoMove(bit(from), bit(to), promotion, undo);
}

TEST(MakeUnmake, DoublePushSetsTheCodeAndTheNextMoveClearsIt) {
    auto p = std::make_unique<Position>();
    // The returned undo value is 0 for a move that neither captures nor promotes.
    EXPECT_EQ(play(*p, "e2", "e4"), 0);
    // The codes run by file: e3 behind a white double push is 9 + 4 = 13, and a6 behind a black
    // one is 1 + 0 = 1.
    EXPECT_EQ(p->enPassant, 13);
    EXPECT_EQ(p->sideToMove, 1);
    EXPECT_EQ(p->hashKey, p->computeHashKey());
    // Same placement without the code: the keys differ by the e-file key exactly.
    auto noCode = fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // The key index is the code's low three bits: 13 & 7 = 5. XOR with that one key must account
    // for the whole difference, so nothing else may depend on the code.
    EXPECT_EQ(p->hashKey, noCode->hashKey ^ hashTable.enPassantKeys[5]);
    EXPECT_EQ(p->hashKey, fromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3")->hashKey);

    // Black's reply removes the code first; its own double push sets a6-h6 codes.
    p->ply = 1;
    // Code 13 goes into the record for ply 1, which is what lets the undo below bring it back.
    p->doBackup();
    EXPECT_EQ(p->move_figure(bit("g8"), bit("f6"), 0), 0);
    EXPECT_EQ(p->enPassant, 0);
    EXPECT_EQ(p->hashKey, fromFen("rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -")->hashKey);
    p->undoMove(bit("g8"), bit("f6"), 0, 0);
    EXPECT_EQ(p->enPassant, 13);
    // No second doBackup is needed: the undo has returned to the very position whose values the
    // ply 1 record holds.
    p->move_figure(bit("a7"), bit("a5"), 0);
    EXPECT_EQ(p->enPassant, 1);
    EXPECT_EQ(p->hashKey, p->computeHashKey());
}

// The captured pawn stands beside the start square, not on the destination, so each case names its
// square separately.
TEST(MakeUnmake, EnPassantCaptureTakesThePawnBeside) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        const char* taken;
        const char* after;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5", "d6", "d5", "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/4Pp2/8/8/8/4K3 w - f6", "e5", "f6", "f5", "4k3/8/5P2/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4", "e3", "e4", "4k3/8/8/8/8/4p3/8/4K3 w - -"},
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", "b4", "a3", "a4", "4k3/8/8/8/8/p7/8/4K3 w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = fromFen(c.fen);
        const Board before(*p);
        const u16 undo = play(*p, c.from, c.to);
        // An en-passant capture reports 0, like a quiet move, so the undo value alone does not
        // tell undoMove that a pawn has to come back.
        EXPECT_EQ(undo, 0);
        EXPECT_EQ(p->occupied & bit(c.taken), 0u);
        // Comparing with a position read from FEN also checks the key, the side to move and that
        // the en-passant code is gone.
        EXPECT_EQ(Board(*p), Board(*fromFen(c.after)));
        takeBack(*p, c.from, c.to, 0, undo);
        EXPECT_EQ(Board(*p), before);
    }
}

// The promotion argument is 0 queen, 1 rook, 2 bishop, 3 knight. The undo value is 32768 for the
// promotion plus the kind captured, so taking a rook gives 32768 + 4 = 32772 and taking a knight
// 32770. The kinds are those listed in CapturedKindsIncludingTheKing.
TEST(MakeUnmake, PromotionsAndTheirUndoValues) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int promotion;
        u16 undo;
        const char* after;
    };
    const Case cases[] = {
        // Taking the a8 rook clears black's long right; the knight stands on a8.
        {"r3k3/1P6/8/8/8/8/8/4K3 w KQkq -", "b7", "a8", 3, 32772, "N3k3/8/8/8/8/8/8/4K3 b KQk -"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7", "b8", 0, 32768, "1Q2k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7", "b8", 1, 32768, "1R2k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7", "b8", 2, 32768, "1B2k3/8/8/8/8/8/8/4K3 b - -"},
        {"n3k3/1P6/8/8/8/8/8/4K3 w - -", "b7", "a8", 3, 32770, "N3k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/8/8/6p1/4K2R b K -", "g2", "h1", 0, 32772, "4k3/8/8/8/8/8/8/4K2q w - -"},
        {"4k3/8/8/8/8/8/6p1/4KB2 b - -", "g2", "f1", 2, 32771, "4k3/8/8/8/8/8/8/4Kb2 w - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " promotion " + std::to_string(c.promotion));
        auto p = fromFen(c.fen);
        const Board before(*p);
        const u16 undo = play(*p, c.from, c.to, c.promotion);
        EXPECT_EQ(undo, c.undo);
        EXPECT_EQ(Board(*p), Board(*fromFen(c.after)));
        // The promotion choice is passed again because the undo value is 32768 for a queen, rook
        // or bishop alike.
        takeBack(*p, c.from, c.to, c.promotion, undo);
        EXPECT_EQ(Board(*p), before);
    }
}

// Castling is given as the king's two-square step alone, and its undo value is 0. The rook
// therefore has to be put back on the strength of the from and to squares.
TEST(MakeUnmake, CastlingMovesTheRookAndKeepsTheOtherSidesRights) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        const char* after;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1", "g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1", "c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8", "g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8", "c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -"},
        // Without the rook on its corner the jump sets both squares while the move stands.
        {"4k3/8/8/8/8/8/8/4K3 w K -", "e1", "g1", "4k3/8/8/8/8/8/8/5RKR b - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.from + c.to);
        auto p = fromFen(c.fen);
        const Board before(*p);
        const u16 undo = play(*p, c.from, c.to);
        EXPECT_EQ(undo, 0);
        EXPECT_EQ(Board(*p), Board(*fromFen(c.after)));
        takeBack(*p, c.from, c.to, 0, undo);
        EXPECT_EQ(Board(*p), before);
    }
}

// The rights are a bit set: 1 white short, 2 white long, 4 black short, 8 black long. A rook going
// from a1 to a8 touches two corners and clears 2 and 8, so 15 becomes 5. The undo value carries
// only the captured kind; lost rights come back from the ply record.
TEST(MakeUnmake, RightsLostByKingAndRookMovesAndRookCaptures) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int castlingAfter;
        u16 undo;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1", "e2", 12, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8", "d7", 3, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8", "h5", 11, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "a8", "b8", 7, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1", "g1", 14, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1", "a8", 5, 4},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8", "h1", 10, 4},
        // A black rook taken on a1 still costs white's long right.
        {"4k3/8/8/8/8/8/Q7/r3K3 w KQkq -", "a2", "a1", 13, 4},
        // Only rooks and kings count: a queen leaving a1 keeps every right.
        {"4k3/8/8/8/8/8/8/Q3K3 w KQkq -", "a1", "a5", 15, 0},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", "e1", "f1", 12, 0},
        // A black king leaving e1 clears white's rights; castling-sized steps need e1/e8.
        {"8/8/8/8/8/8/8/4k1K1 b KQkq -", "e1", "d1", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.from + c.to);
        auto p = fromFen(c.fen);
        const Board before(*p);
        const u16 undo = play(*p, c.from, c.to);
        EXPECT_EQ(p->castling, c.castlingAfter);
        EXPECT_EQ(undo, c.undo);
        // A lost right must also leave the key, which the full recomputation confirms.
        EXPECT_EQ(p->hashKey, p->computeHashKey());
        takeBack(*p, c.from, c.to, 0, undo);
        EXPECT_EQ(Board(*p), before);
    }
}

// The kinds run 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king, with 0 for an empty square. A
// king can be taken and put back like another piece.
TEST(MakeUnmake, CapturedKindsIncludingTheKing) {
    struct Case {
        const char* fen;
        u16 undo;
    };
    // The white queen on d4 takes whatever stands on d5.
    const Case cases[] = {
        {"4k3/8/8/3p4/3Q4/8/8/4K3 w - -", 1}, {"4k3/8/8/3n4/3Q4/8/8/4K3 w - -", 2},
        {"4k3/8/8/3b4/3Q4/8/8/4K3 w - -", 3}, {"4k3/8/8/3r4/3Q4/8/8/4K3 w - -", 4},
        {"4k3/8/8/3q4/3Q4/8/8/4K3 w - -", 5}, {"8/8/8/3k4/3Q4/8/8/4K3 w - -", 6},
        {"4k3/8/8/8/3Q4/8/8/4K3 w - -", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto p = fromFen(c.fen);
        const Board before(*p);
        const u16 undo = play(*p, "d4", "d5");
        EXPECT_EQ(undo, c.undo);
        EXPECT_EQ(p->pieces[1] & bit("d5"), 0u);
        // Equality rather than a mask test: it also proves that the queen has left d4.
        EXPECT_EQ(p->queens[0], bit("d5"));
        EXPECT_EQ(p->hashKey, p->computeHashKey());
        takeBack(*p, "d4", "d5", 0, undo);
        EXPECT_EQ(Board(*p), before);
    }
}

// The line ends with an en-passant capture that depends on the code set one ply earlier. Each move
// writes a record under its own ply, so unwinding finds the right code at every step.
TEST(MakeUnmake, NestedMovesUnwindPlyByPly) {
    auto p = std::make_unique<Position>();
    const Board start(*p);
    const char* line[][2] = {{"e2", "e4"}, {"d7", "d5"}, {"e4", "d5"}, {"c7", "c5"}, {"d5", "c6"}};
    u16 undo[5];
    std::vector<Board> boards;
    for (int i = 0; i < 5; ++i) {
        boards.push_back(Board(*p));
        p->ply = i;
        p->doBackup();
        undo[i] = p->move_figure(bit(line[i][0]), bit(line[i][1]), 0);
    }
    EXPECT_EQ(Board(*p), Board(*fromFen("rnbqkbnr/pp2pppp/2P5/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -")));
    // Moves must be undone in reverse order, since each undo assumes the board exactly as its own
    // move left it. boards[i] was taken just before move i.
    for (int i = 4; i >= 0; --i) {
        p->ply = i;
        p->undoMove(bit(line[i][0]), bit(line[i][1]), 0, undo[i]);
        EXPECT_EQ(Board(*p), boards[static_cast<std::size_t>(i)]) << "ply " << i;
    }
    EXPECT_EQ(Board(*p), start);
}

// Makes every generated move below the position, checking the key after each make and
// every field after each unmake; with `sound` (no unfounded right or en-passant code) the
// whole consistency check after each make too.
void walk(Position& p, int depth, long& made, bool sound = false) {
    // Kept in a local because the recursion below changes p.ply.
    const int ply = p.ply;
    p.calc_moves();
    // One record serves the whole loop: each unmake returns to this same position, and deeper
    // calls write under higher plies.
    p.doBackup();
    const Board before(p);
    for (int code = 0; code < p.moveCount[ply]; ++code) {
        const MoveEntry m = p.moves[ply][code];
        // A promotion takes four consecutive codes, and the low two bits choose the piece. A group
        // starting at code 2 thus yields 2, 3, 0, 1: bishop, knight, queen, rook. Other moves get
        // a number here too, and it has no effect on them.
        const u16 undo = p.move_figure(m.from, m.to, code & 3);
        ++made;
        if (p.hashKey != p.computeHashKey()) {
            ADD_FAILURE() << "key after make of code " << code << " at ply " << ply;
            // Returns with the move still made, so the position is not usable after a failure.
            // Callers have to stop, as the HasFailure tests do.
            return;
        }
        for (int c = 0; c < 2; ++c) {
            // The per-kind boards are the reference here: the side unions and the occupancy are
            // updated separately and could drift from them.
            const u64 all = p.pawns[c] | p.knights[c] | p.bishops[c] | p.rooks[c] | p.queens[c] | p.kings[c];
            if (p.pieces[c] != all || p.occupied != (p.pieces[0] | p.pieces[1])) {
                ADD_FAILURE() << "unions after make of code " << code << " at ply " << ply;
                return;
            }
        }
        if (sound && !p.isConsistent()) {
            ADD_FAILURE() << "inconsistent after make of code " << code << " at ply " << ply << ": " << p.getFen();
            return;
        }
        if (depth > 1) {
            // The child generates into the lists of the next ply, so this loop's moves stay
            // intact. The ply is set back before undoMove, which reads this ply's record.
            p.ply = ply + 1;
            walk(p, depth - 1, made, sound);
            p.ply = ply;
            if (::testing::Test::HasFailure()) return;
        }
        p.undoMove(m.from, m.to, code & 3, undo);
        if (!(Board(p) == before)) {
            ADD_FAILURE() << "fields after unmake of code " << code << " at ply " << ply;
            return;
        }
    }
}

TEST(MakeUnmake, EveryGeneratedMoveRoundTripsBitForBit) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/make_unmake_positions.fen");
    ASSERT_TRUE(in.good());
    std::string fen;
    int positions = 0;
    int soundPositions = 0;
    while (std::getline(in, fen)) {
        if (fen.empty() || fen[0] == '#') continue;
        SCOPED_TRACE(fen);
        auto p = fromFen(fen);
        EXPECT_TRUE(p->isConsistent());
        // Rights and an en-passant code the board bears out keep every position below
        // consistent; unfounded ones may put a rook or a taken pawn onto an occupied square.
        auto founded = fromFen(fen);
        // Applied to a second copy, so the position being walked keeps its unfounded rights. If
        // the FEN text does not change, there was nothing to drop and the stricter check can be
        // used.
        founded->dropUnfoundedRights();
        const bool sound = founded->getFen() == p->getFen();
        p->calc_moves();
        // Limits the run time: 50 moves at each of three plies already come to 125,000 makes at
        // the last ply.
        const int depth = p->moveCount[0] <= 50 ? 3 : 2;
        long made = 0;
        walk(*p, depth, made, sound);
        EXPECT_GT(made, 0);
        EXPECT_TRUE(p->isConsistent());
        ++positions;
        soundPositions += sound;
        if (HasFailure()) break;
    }
    // The exact counts catch a data file that was cut short or misread, and must be changed
    // together with it.
    EXPECT_EQ(positions, 27);
    EXPECT_EQ(soundPositions, 17);  // ten carry unfounded rights or codes
}

// Random placements the FEN reader accepts (any piece on any square, kings missing or
// not, any rights and en-passant code): the same round trip, two plies deep.
TEST(MakeUnmake, RandomPlacementsRoundTrip) {
    // The standard fixes this generator's output for a given seed, and plain remainders are used
    // instead of library distributions, whose results may differ between implementations. The same
    // placements therefore come up everywhere.
    std::mt19937 rng(20240611);
    const std::string letters = "KQRBNPkqrbnp";
    const char* const eps[] = {"-", "a6", "d6", "h6", "a3", "e3", "h3"};
    long made = 0;
    for (int round = 0; round < 300; ++round) {
        std::string fen;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                // Three squares in five stay empty, which leaves about 26 pieces on a board.
                if (rng() % 5 < 3) {
                    ++empty;
                    continue;
                }
                // Writes the pending run of empty squares before the piece: two empty squares and
                // then a knight give "2N". A run reaching the end of the rank is written after the
                // loop, so an empty rank becomes "8".
                if (empty) fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += letters[rng() % letters.size()];
            }
            if (empty) fen += static_cast<char>('0' + empty);
            if (rank < 7) fen += '/';
        }
        fen += rng() % 2 ? " w " : " b ";
        std::string rights;
        for (const char r : {'K', 'Q', 'k', 'q'})
            if (rng() % 2) rights += r;
        fen += (rights.empty() ? "-" : rights) + " " + eps[rng() % 7];
        SCOPED_TRACE(fen);
        auto p = fromFen(fen);
        // The sound argument stays false, because random rights and en-passant codes need not
        // match the pieces.
        walk(*p, 2, made);
        if (HasFailure()) break;
    }
    // Guards against a test that passes because hardly any moves were generated.
    EXPECT_GT(made, 1000);
}

}  // namespace
