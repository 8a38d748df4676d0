// The EPD suite: the built-in collection, line parsing, judging and the runner.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "tools/EpdSuite.h"

namespace {

// Binary mode keeps line ends as they are, which the byte count relies on. A file that cannot be
// opened gives an empty string, so the size check fails rather than the read.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Index of the line whose first "id" operation names the given identifier.
std::size_t indexOf(const std::string& id) {
    // The closing quote belongs to the key, so an identifier does not match a longer one that
    // begins with it.
    const std::string key = "id '" + id + "'";
    for (std::size_t i = 0; i < EPD_COLLECTION_SIZE; ++i)
        if (epdCollection[i].find(key) != std::string::npos) return i;
    // One past the last index means not found, a value that no real line can have.
    return EPD_COLLECTION_SIZE;
}

TEST(EpdCollection, IsByteIdenticalToTheCollectionFile) {
    const std::string file = readFile(std::string(TEST_DATA_DIR) + "/collection.epd");
    ASSERT_EQ(file.size(), 145913u);
    std::string joined;
    // Newlines go between the lines and one more follows the last, which rebuilds the file
    // including its final newline.
    for (std::size_t i = 0; i < EPD_COLLECTION_SIZE; ++i) {
        if (i > 0) joined += '\n';
        joined += epdCollection[i];
    }
    joined += '\n';
    ASSERT_EQ(joined.size(), file.size());
    // The whole texts are compared first; the walk line by line serves to name the first differing
    // index instead of printing two texts of 145913 bytes.
    if (joined != file) {
        std::istringstream lines(file);
        std::string line;
        for (std::size_t i = 0; std::getline(lines, line) && i < EPD_COLLECTION_SIZE; ++i)
            ASSERT_EQ(epdCollection[i], line) << "line index " << i;
    }
}

// The fields fen and movesText count only when usable is true; name labels the row in failure
// messages.
struct SplitCase {
    const char* name;
    std::string line;
    bool usable;
    std::string fen;
    std::string movesText;
};

// The split looks for the first "bm" in the head and gives what precedes it as the FEN and what
// follows, "bm" included, as the moves text. A head without "bm" is unusable, and so is one where
// it starts beyond index 100. An empty FEN part still counts as usable here; refusing it is left
// to the FEN check.
TEST(EpdLineSplit, HeadBeforeFirstSemicolonGivesFenAndMovesText) {
    const std::string fen = "8/8/6p1/3Pkp2/4P3/2K5/6P1/n7 w - -";
    // Pads the FEN to 99 characters, so the blank in " bm" sits at index 99 and "bm" at 100, the
    // last accepted start. One more blank moves it to 101 and makes the line unusable.
    const std::string longFen = fen + std::string(100 - fen.size() - 1, ' ');  // "bm" at 100
    // clang-format off
    const std::vector<SplitCase> cases = {
        {"common form", epdCollection[0], true, "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - -",
         "bm Qd1+"},
        {"two bm moves", epdCollection[4], true,
         "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - -", "bm Nd5 a4"},
        {"id inside bm (position 07)", epdCollection[30], true,
         "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b - -",
         "bm Bxe4 id 'position 07'"},
        {"am only (position 03)", epdCollection[26], false, "", ""},
        {"am before bm (WAC.274)", epdCollection[507], false, "", ""},
        {"';id' without blank", epdCollection[734], true,
         "rq2r1k1/5pp1/p7/4bNP1/1p2P2P/5Q2/PP4K1/5R1R w - -", "bm Nxg7"},
        {"six fields (zugzwang.004)", epdCollection[98], true,
         "8/6B1/p5p1/Pp4kp/1P5r/5P1Q/4q1PK/8 w - - 0 32", "bm Qxh4"},
        {"two blanks before id (zugzwang.002)", epdCollection[96], true,
         "1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - - 0 1", "bm Kh6"},
        {"trailing blanks (position 25)", epdCollection[48], true,
         "8/3nk3/3pp3/1B6/8/3PPP2/4K3/8 w - -", "bm Bxd7"},
        {"no FEN (ZPTS.30)", epdCollection[1702], true, "", "bm d6"},
        {"head begins with bm", "bm e4; id 'x';", true, "", "bm e4"},
        {"no semicolon: whole line is the head", fen + " bm d6 id 'x'", true, fen, "bm d6 id 'x'"},
        {"bm only after the first ';'", fen + " id 'x'; bm d6;", false, "", ""},
        {"bm at index 100", longFen + " bm d6;", true, longFen, "bm d6"},
        {"bm at index 101", longFen + "  bm d6;", false, "", ""},
        {"first bm wins", fen + " bm Kd4 bm d6;", true, fen, "bm Kd4 bm d6"},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EpdLineParts parts = splitEpdLine(c.line);
        EXPECT_EQ(parts.usable, c.usable);
        if (!c.usable) continue;
        EXPECT_EQ(parts.fen, c.fen);
        EXPECT_EQ(parts.movesText, c.movesText);
    }
}

// Two separate filters are at work: the split rejects lines without a reachable "bm", and the FEN
// check rejects what the split let through. ZPTS.30 has moves but no FEN, so it falls to the
// second.
TEST(EpdLineSplit, BuiltInCollectionHasFiveUnusableLinesAndOneRefusedFen) {
    std::vector<std::size_t> unusable;
    std::vector<std::size_t> refused;
    for (std::size_t i = 0; i < EPD_COLLECTION_SIZE; ++i) {
        const EpdLineParts parts = splitEpdLine(epdCollection[i]);
        if (!parts.usable)
            unusable.push_back(i);
        else if (!Position::isWellFormedFen(parts.fen))
            refused.push_back(i);
    }
    // Listed in collection order, because the vectors are compared element by element.
    const std::vector<std::size_t> wantUnusable = {indexOf("position 03"), indexOf("position 06"), indexOf("WAC.274"),
                                                   indexOf("arasan15.14"), indexOf("arasan15.184")};
    EXPECT_EQ(unusable, wantUnusable);
    EXPECT_EQ(refused, std::vector<std::size_t>{indexOf("ZPTS.30")});
}

struct SquareCase {
    std::string movesText;
    std::string square;
    bool named;
};

// The square's first occurrence must start at index 19 or earlier. After 19 padding characters
// "d4" starts at 19 and counts; one extra character pushes it to 20 and it does not. Which piece
// moves there plays no part.
TEST(EpdJudging, SquareMustBeginWithinTwentyCharacters) {
    const std::string pad19(19, 'x');
    // clang-format off
    const std::vector<SquareCase> cases = {
        {"bm Nd5 a4", "d5", true},
        {"bm Nd5 a4", "a4", true},  // any bm move, any piece
        {"bm Nd5 a4", "e4", false},
        {"bm Qd1+", "d1", true},
        {"bm g1=Q", "g1", true},
        {"bm Bxe4 id 'position 07'", "e4", true},
        {"bm O-O", "g1", false},
        {"bm O-O-O", "c8", false},
        {pad19 + "d4", "d4", true},          // begins at index 19
        {pad19 + "xd4", "d4", false},        // begins at index 20
        {pad19 + "xd4 d4", "d4", false},     // first occurrence decides
        {"bm d6", "", false},                // no square chosen
    };
    // clang-format on
    for (const SquareCase& c : cases)
        EXPECT_EQ(epdSquareNamed(c.movesText, c.square), c.named) << c.movesText << " / " << c.square;
}

TEST(EpdJudging, CastlingOnlyLinesCanNeverBeSolved) {
    // "bm O-O" or "bm O-O-O", with or without a check or mate sign, and nothing else.
    const auto castlingOnly = [](const std::string& text) {
        for (const char* base : {"bm O-O", "bm O-O-O"})
            for (const char* sign : {"", "+", "#"})
                if (text == std::string(base) + sign) return true;
        return false;
    };
    int castlingLines = 0;
    for (std::size_t i = 0; i < EPD_COLLECTION_SIZE; ++i) {
        const EpdLineParts parts = splitEpdLine(epdCollection[i]);
        if (!parts.usable || !castlingOnly(parts.movesText)) continue;
        ++castlingLines;
        for (int square = 0; square < 64; ++square) {
            // Square 0 is a8 and 63 is h1; 62 gives 'a' + 6 and '8' - 7, which is g1.
            const std::string name{static_cast<char>('a' + square % 8), static_cast<char>('8' - square / 8)};
            EXPECT_FALSE(epdSquareNamed(parts.movesText, name)) << epdCollection[i];
        }
    }
    // Pins how many lines were checked, so the test cannot pass by finding no castling lines at
    // all.
    EXPECT_EQ(castlingLines, 67);
}

// A small collection whose outcome any sound search fixes: a queen taken at depth 1
// (rook to d8 while "bm" names a knight move there, after another move), a checkmated
// side whose first generated move is judged, castling, "am" only, and a line without FEN.
const std::vector<std::string> SMALL = {
    "3q2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Qh5 Nxd8; id 'free queen';",
    "7k/6Q1/p5K1/8/8/8/8/8 b - - bm a5; id 'mated';",
    "4k3/8/8/8/8/8/8/4K2R w K - bm O-O; id 'castling';",
    "4k3/8/8/8/8/8/8/4K2R w K - am Kd2; id 'avoid';",
    " bm d6; id 'no fen';",
};
// Each numbered row counts lines newly solved at that depth, so the two solved at depth 1 do not
// reappear below. The divisor is 4 of 5 lines: the "am" line is left out, while the line without a
// FEN still counts as unsolved.
const std::string SMALL_REPORT =
    "===========================================\n"
    "result (1): 2 / 4\n"
    "result (2): 0 / 4\n"
    "result (3): 0 / 4\n"
    "result (4): 0 / 4\n"
    "result (5): 0 / 4\n"
    "result (6): 0 / 4\n"
    "total: 2\n";

TEST(EpdRunner, SmallCollectionReportAndStatuses) {
    // The runner shares the global move list with the game, so its length must be the same after
    // the run.
    const u32 historyLength = moveList.length;
    std::ostringstream out;
    EpdRunTimes times;
    const EpdRunResult run = runEpdLines(SMALL.data(), SMALL.size(), out, &times);
    EXPECT_EQ(out.str(), SMALL_REPORT);
    // A positive status is the depth at which the line was solved, and 0 means it was not solved
    // at any depth.
    EXPECT_EQ(run.status, (std::vector<int>{1, 1, 0, EPD_UNUSABLE, 0}));
    EXPECT_EQ(run.unusable, 1);
    EXPECT_EQ(run.total, 2);
    // Solved lines are searched once, the castling line at every depth, the others never.
    EXPECT_EQ(times.searches, 2 + EPD_MAX_DEPTH);
    EXPECT_EQ(moveList.length, historyLength);
}

TEST(EpdRunner, RunAfterAStoppedSearchIsTheSameAndRepeatable) {
    std::ostringstream first;
    // The first two lines are enough: both are solved at depth 1, so a search cut short by
    // leftover clock state would show in the report.
    runEpdLines(SMALL.data(), 2, first);
    // Leave the clock stopped and expired and the table aged, as after a short "go".
    timer.stopped = true;
    // A deadline of 0 lies far before the current time in milliseconds, so the clock counts as
    // expired.
    timer.deadline = 0;
    hashTable.age = 5;
    std::ostringstream second;
    const EpdRunResult run = runEpdLines(SMALL.data(), 2, second);
    EXPECT_EQ(second.str(), first.str());
    EXPECT_EQ(run.total, 2);
    // The run itself has to clear the stop flag and the table's age, since both are globals that
    // an earlier search may have changed.
    EXPECT_EQ(hashTable.age, 0);
    EXPECT_FALSE(timer.stopped);
}

}  // namespace
