// Position text from outside ("setboard", "position fen ... moves ..."): refused text keeps
// position and game history, unfounded castling rights and en-passant codes are dropped,
// and the board check that the fuzz targets use.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/MoveList.h"
#include "engine/Position.h"
#include "frontend/CommandLoop.h"

namespace {

#if KESTROVA_EXT
const std::string PROMPT = "kestrova> ";
#else
const std::string PROMPT;
#endif

// What the loop looked like after each command line.
struct AfterCommand {
    std::size_t outputEnd;
    std::string fen;
    bool consistent;
    int legalMoves;
};

std::ostringstream* loopOutput = nullptr;
std::vector<AfterCommand>* observed = nullptr;

// Runs after every command line of a loop under test.
void observe(const Position& current) {
    auto copy = std::make_unique<Position>(current);
    std::string texts[Position::MAX_MOVES];
    int codes[Position::MAX_MOVES];
    const int legal = copy->getMMChilds(texts, codes);
    observed->push_back({loopOutput->str().size(), current.getFen(), current.isConsistent(), legal});
}

struct LoopRun {
    std::string lastAnswer;  // output of the last line, without the prompt before it
    AfterCommand last;
};

// Runs the lines through the loop; the game history starts empty.
LoopRun runLines(const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    std::istringstream in(input);
    std::ostringstream out;
    std::vector<AfterCommand> seen;
    loopOutput = &out;
    observed = &seen;
    moveList.length = 0;
    commandLoop(in, out, observe);
    observed = nullptr;
    loopOutput = nullptr;

    LoopRun run;
    if (seen.size() != lines.size()) {
        ADD_FAILURE() << "the loop ran " << seen.size() << " of " << lines.size() << " lines";
        return run;
    }
    for (const AfterCommand& a : seen) EXPECT_TRUE(a.consistent) << a.fen;
    const std::size_t from = seen.size() >= 2 ? seen[seen.size() - 2].outputEnd : 0;
    run.lastAnswer = out.str().substr(from, seen.back().outputEnd - from);
    if (run.lastAnswer.rfind(PROMPT, 0) == 0) run.lastAnswer.erase(0, PROMPT.size());
    run.last = seen.back();
    return run;
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* AFTER_NF3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -";
constexpr int NOT_COUNTED = -1;

struct OutsideCase {
    const char* before;  // a line run first ("" for none)
    const char* line;
    const char* answer;
    const char* fen;         // the position afterwards
    unsigned historyLength;  // moveList.length afterwards
    int legalMoves;          // legal moves afterwards, or NOT_COUNTED
};

TEST(OutsidePosition, RefusesImpossibleTextAndDropsUnfoundedRightsThroughTheLoop) {
    // clang-format off
    const OutsideCase cases[] = {
        // Castling rights need their king and rook at home; a castling move typed after them
        // is then no legal move and is skipped.
        {"", "position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1 moves e1c1",
         "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1\n",
         "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/4K3 w kq -", 0, 18},
        {"", "position fen 4k3/8/8/8/8/8/8/4K3 w K - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/4K3 w K - 0 1\n",
         "4k3/8/8/8/8/8/8/4K3 w - -", 0, 5},
        {"", "position fen 4k3/8/8/8/8/8/8/3K4 w K - 0 1 moves d1g1", "4k3/8/8/8/8/8/8/3K4 w K - 0 1\n",
         "4k3/8/8/8/8/8/8/3K4 w - -", 0, 5},
        {"", "position fen 4k3/8/8/8/8/8/8/4K2n w K - 0 1 moves e1g1", "4k3/8/8/8/8/8/8/4K2n w K - 0 1\n",
         "4k3/8/8/8/8/8/8/4K2n w - -", 0, 4},
        {"", "setboard 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1\n",
         "4k3/8/8/8/8/8/8/4K3 w - -", 0, 5},
        {"", "setboard r3k3/8/8/8/8/8/8/4K2R w KQkq -", "r3k3/8/8/8/8/8/8/4K2R w KQkq -\n",
         "r3k3/8/8/8/8/8/8/4K2R w Kq -", 0, NOT_COUNTED},
        {"", "setboard r3k3/8/8/8/8/8/8/r2QK3 b Qq -", "r3k3/8/8/8/8/8/8/r2QK3 b Qq -\n",  // rook of the other colour
         "r3k3/8/8/8/8/8/8/r2QK3 b q -", 0, NOT_COUNTED},
        {"", "setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 0, 26},
        // En passant needs the side that may capture to move, its square and the pawn's start
        // square empty, and the enemy pawn just past it.
        {"", "position fen 4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1 moves d5e6", "4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1\n",
         "4k3/8/8/3P4/8/8/8/4K3 w - -", 0, 6},
        {"", "position fen 4k3/8/8/3PN3/8/8/8/4K3 w - e6 0 1 moves d5e6", "4k3/8/8/3PN3/8/8/8/4K3 w - e6 0 1\n",
         "4k3/8/8/3PN3/8/8/8/4K3 w - -", 0, NOT_COUNTED},
        {"", "setboard 4k3/8/4n3/3P4/8/8/8/4K3 w - e6", "4k3/8/4n3/3P4/8/8/8/4K3 w - e6\n",
         "4k3/8/4n3/3P4/8/8/8/4K3 w - -", 0, 7},
        {"", "setboard 4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6", "4k3/4p3/8/3Pp3/8/8/8/4K3 w - e6\n",
         "4k3/4p3/8/3Pp3/8/8/8/4K3 w - -", 0, NOT_COUNTED},
        {"", "setboard 4k3/8/8/3PP3/8/8/8/4K3 w - e6", "4k3/8/8/3PP3/8/8/8/4K3 w - e6\n",  // own pawn past it
         "4k3/8/8/3PP3/8/8/8/4K3 w - -", 0, NOT_COUNTED},
        {"", "setboard 4k3/8/8/8/3pP3/8/8/4K3 w - e3", "4k3/8/8/8/3pP3/8/8/4K3 w - e3\n",  // not black to move
         "4k3/8/8/8/3pP3/8/8/4K3 w - -", 0, NOT_COUNTED},
        {"", "setboard 4k3/8/8/8/3pP3/8/8/4K3 b - e3", "4k3/8/8/8/3pP3/8/8/4K3 b - e3\n",
         "4k3/8/8/8/3pP3/8/8/4K3 b - e3", 0, 7},
        {"", "position fen 4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1 moves d5e6", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1\n",
         "4k3/8/4P3/8/8/8/8/4K3 b - -", 1, 3},
        // A refused FEN plays none of its moves and keeps position and game history.
        {"position startpos moves g1f3", "position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e7e5 e2e4",
         "8/8/8/8/8/8/8/8 w - - 0 1\ninvalid fen (white king missing), position unchanged\n", AFTER_NF3, 1,
         NOT_COUNTED},
        {"position startpos moves g1f3", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w moves d2d4",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w\ninvalid fen (castling field missing), position unchanged\n",
         AFTER_NF3, 1, NOT_COUNTED},
        {"position startpos moves g1f3", "position fen 4k3/8/8/8/8/8/4R3/4K3 w - - moves e2e8",
         "4k3/8/8/8/8/8/4R3/4K3 w - -\ninvalid fen (side not to move in check), position unchanged\n", AFTER_NF3,
         1, NOT_COUNTED},
        {"position startpos moves g1f3", "position fen 4k3/8/8/8/8/8/8/2K1K3 w - - moves e1e2",
         "4k3/8/8/8/8/8/8/2K1K3 w - -\ninvalid fen (more than one white king), position unchanged\n", AFTER_NF3,
         1, NOT_COUNTED},
        {"position startpos moves g1f3", "position fen 4k3/7/8/8/8/8/8/4K3 w - - moves e1e2",
         "4k3/7/8/8/8/8/8/4K3 w - -\ninvalid fen (rank 7 does not hold eight squares), position unchanged\n",
         AFTER_NF3, 1, NOT_COUNTED},
        {"", "setboard 8/8/8/3kK3/8/8/8/8 b - -",  // kings side by side
         "8/8/8/3kK3/8/8/8/8 b - -\ninvalid fen (side not to move in check), position unchanged\n", START, 0, 20},
        {"", "setboard 4k3/8/8/9/8/8/8/4K3 w - -",
         "4k3/8/8/9/8/8/8/4K3 w - -\ninvalid fen (bad character in placement), position unchanged\n", START, 0, 20},
        {"", "setboard 4kk2/8/8/8/8/8/8/4K3 w - -",
         "4kk2/8/8/8/8/8/8/4K3 w - -\ninvalid fen (more than one black king), position unchanged\n", START, 0, 20},
        // The side to move may stand in check.
        {"", "setboard 4k3/8/8/8/8/8/4r3/4K3 w - -", "4k3/8/8/8/8/8/4r3/4K3 w - -\n",
         "4k3/8/8/8/8/8/4r3/4K3 w - -", 0, 3},
    };
    // clang-format on
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines;
        if (*c.before != '\0') lines.push_back(c.before);
        lines.push_back(c.line);
        const LoopRun run = runLines(lines);
        EXPECT_EQ(run.lastAnswer, c.answer);
        EXPECT_EQ(run.last.fen, c.fen);
        EXPECT_EQ(moveList.length, c.historyLength);
        if (c.legalMoves != NOT_COUNTED) {
            EXPECT_EQ(run.last.legalMoves, c.legalMoves);
        }
    }
    moveList.length = 0;
}

TEST(OutsidePosition, RefusedLineKeepsTheHistorySlots) {
    const std::vector<std::string> lines = {"position startpos moves e2e4 e7e5",
                                            "position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves g1f3"};
    const LoopRun run = runLines(lines);
    EXPECT_EQ(run.last.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6");
    ASSERT_EQ(moveList.length, 2u);
    EXPECT_EQ(moveList.keys[0], std::make_unique<Position>()->hashKey);
    EXPECT_EQ(moveList.keys[1],
              std::make_unique<Position>("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3")->hashKey);
    EXPECT_EQ(moveList.moveTexts[0], "e2e4");
    EXPECT_EQ(moveList.moveTexts[1], "e7e5");
    moveList.length = 0;
}

TEST(OutsidePosition, BuiltInReaderKeepsRightsAndCodeAsWritten) {
    // The suites read their own lines this way: nothing is dropped or refused.
    const std::string fen = "4k3/8/8/8/8/8/8/4K3 w KQkq e6";
    auto read = std::make_unique<Position>(fen);
    EXPECT_EQ(read->getFen(), fen);
    EXPECT_TRUE(read->isConsistent());

    std::string reason;
    auto outside = Position::fromOutsideFen(fen, &reason);
    ASSERT_NE(outside, nullptr) << reason;
    EXPECT_EQ(outside->getFen(), "4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(outside->hashKey, std::make_unique<Position>("4k3/8/8/8/8/8/8/4K3 w - -")->hashKey);
    EXPECT_TRUE(outside->isConsistent());
}

TEST(OutsidePosition, ConsistencyCheckFindsEachKindOfDamage) {
    auto fresh = [] { return std::make_unique<Position>(); };
    EXPECT_TRUE(fresh()->isConsistent());

    struct Damage {
        const char* what;
        void (*apply)(Position&);
    };
    // clang-format off
    const Damage damages[] = {
        // These two keep the key right, so only the overlap test can find them.
        {"two kinds of one colour share a square", [](Position& p) {
             p.knights[0] |= p.bishops[0] & (0 - p.bishops[0]);
             p.hashKey = p.computeHashKey();
         }},
        {"the colours share a square", [](Position& p) {
             p.pawns[1] |= u64{1} << 52;
             p.updateUnions();
             p.hashKey = p.computeHashKey();
         }},
        {"colour union lacks a piece", [](Position& p) { p.pieces[0] &= p.pieces[0] - 1; }},
        {"occupancy lacks a piece", [](Position& p) { p.occupied &= p.occupied - 1; }},
        {"a piece moved without its key", [](Position& p) {
             p.pawns[0] ^= (u64{1} << 52) | (u64{1} << 36);
             p.updateUnions();
         }},
        {"rights changed without their key", [](Position& p) { p.castling = 7; }},
        {"code changed without its key", [](Position& p) { p.enPassant = 5; }},
        {"side changed without its key", [](Position& p) { p.sideToMove = 1; }},
        {"rights out of range", [](Position& p) { p.castling = 16; }},
        {"code out of range", [](Position& p) { p.enPassant = 17; }},
        {"side out of range", [](Position& p) { p.sideToMove = 2; }},
    };
    // clang-format on
    for (const Damage& d : damages) {
        auto p = fresh();
        d.apply(*p);
        EXPECT_FALSE(p->isConsistent()) << d.what;
    }

    // A move made and taken back keeps the board consistent at each step.
    auto p = fresh();
    p->doBackup();
    const u64 from = u64{1} << 52, to = u64{1} << 36;
    const u16 undo = p->move_figure(from, to, 0);
    EXPECT_TRUE(p->isConsistent());
    p->undoMove(from, to, 0, undo);
    EXPECT_TRUE(p->isConsistent());
    EXPECT_EQ(p->getFen(), START);
}

}  // namespace
