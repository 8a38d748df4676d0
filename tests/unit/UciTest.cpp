// The UCI "position" command and the go/eval driver, driven in-process.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "frontend/Commands.h"

namespace {

// std::getline drops the terminator and adds no entry after a final newline, so the size of the
// result is the number of printed lines. Empty text gives an empty vector, on which back() must
// not be called.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every test gets a fresh board, but hashTable, moveList and timer are globals shared with the
// commands under test. SetUp resets the first two; the timer keeps what the last search left, so
// tests read it only after a run of their own.
class Uci : public ::testing::Test {
protected:
    Position* current = nullptr;
    std::ostringstream out;

    void SetUp() override {
        current = new Position();
        hashTable.clear();
        moveList.length = 0;
    }
    void TearDown() override {
        delete current;
        moveList.length = 0;
    }
    // Clearing the stream first makes the result the output of this one command. Lines beginning
    // with "position" go to positionCommand and all others to searchDriver, so ucinewgame has to
    // be called directly.
    std::string run(const std::string& line) {
        out.str("");
        if (line.rfind("position", 0) == 0)
            positionCommand(line, current, out);
        else
            searchDriver(line, *current, out);
        return out.str();
    }
    // Lets a position reached by moves be compared with the same one read from text, en passant
    // field included. The board is built on the heap because a Position is very large.
    u64 keyOf(const std::string& fen) { return std::make_unique<Position>(fen)->hashKey; }
};

TEST_F(Uci, PositionRecordsEachPositionBeforeItsMove) {
    EXPECT_EQ(run("position startpos moves e2e4 e7e5"), "");
    EXPECT_EQ(moveList.length, 2u);
    EXPECT_EQ(moveList.keys[0], std::make_unique<Position>()->hashKey);
    // Entry 1 is the board before e7e5, thus after e2e4 with black to move; the position after the
    // last move is only in current.
    EXPECT_EQ(moveList.keys[1], keyOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
    EXPECT_EQ(moveList.moveTexts[1], "e7e5");
    EXPECT_EQ(current->hashKey, keyOf("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"));
}

TEST_F(Uci, PositionSkipsMovesThatAreNotLegal) {
    // e2e5 is no pawn move, and the second e2e4 finds e2 empty with black to move, so one of the
    // three is played and recorded.
    run("position startpos moves e2e5 e2e4 e2e4");
    EXPECT_EQ(moveList.length, 1u);
    EXPECT_EQ(current->hashKey, keyOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
}

TEST_F(Uci, PositionFenEchoesTheFenAndPlaysPromotionsByTheirLetter) {
    EXPECT_EQ(run("position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8n"), "8/P6k/8/8/8/8/8/K7 w - - 0 1\n");
    // Bit 0 is a8 and index 0 is white: the lowercase promotion letter names the piece type, not
    // its colour.
    EXPECT_EQ(current->knights[0], u64{1});  // a knight on a8
    EXPECT_EQ(current->queens[0], u64{0});
    EXPECT_EQ(current->pawns[0], u64{0});
}

TEST_F(Uci, PositionWithoutFenOrStartposKeepsTheBoard) {
    run("position startpos moves g1f3");
    const u64 key = current->hashKey;
    // With no FEN text after the keyword the board stays, yet the history recorded by the previous
    // command is emptied.
    run("position fen");
    EXPECT_EQ(current->hashKey, key);
    EXPECT_EQ(moveList.length, 0u);
    run("position foo moves g8f6");  // moves are played on the current board
    EXPECT_EQ(moveList.length, 1u);
    EXPECT_NE(current->hashKey, key);
}

TEST_F(Uci, PositionStopsRecordingWhereTheSearchNeedsTheRestOfTheHistory) {
    std::string line = "position startpos moves";
    // 250 rounds of four plies make 1000, more than the 896 that are recorded.
    for (int i = 0; i < 250; ++i) line += " g1f3 g8f6 f3g1 f6g8";
    run(line);
    EXPECT_EQ(moveList.length, 1024u - 128u);
    // Each round returns both knights, and 896 is 224 full rounds. All 1000 plies would end on the
    // same key, so it is the length above that shows the cut.
    EXPECT_EQ(current->hashKey, std::make_unique<Position>()->hashKey);  // 896 plies: back home
    // A search from there still fits into the history.
    EXPECT_EQ(linesOf(run("go depth 2")).back().rfind("bestmove ", 0), 0u);
}

TEST_F(Uci, UcinewgameEmptiesTableAndHistoryButKeepsThePosition) {
    run("position startpos moves e2e4");
    const u64 key = current->hashKey;
    run("go depth 2");
    // Proves the search raised the age, so that the zero expected further down comes from the
    // command.
    EXPECT_GT(hashTable.age, 0);
    out.str("");
    ucinewgameCommand(out);
    EXPECT_EQ(out.str(), "ucinewgame ok\n");
    EXPECT_EQ(moveList.length, 0u);
    EXPECT_EQ(hashTable.age, 0);
    EXPECT_EQ(current->hashKey, key);
}

TEST_F(Uci, GoDepthOnePrintsOneIterationAndTheSameMove) {
    const std::vector<std::string> lines = linesOf(run("go depth 1"));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].rfind("1 ", 0), 0u);
    const std::string move = lines[0].substr(lines[0].rfind(' ') + 1);
    EXPECT_EQ(lines[1], "bestmove " + move);
    // SetUp left the age at 0, and one search raises it by one.
    EXPECT_EQ(hashTable.age, 1);
}

// "Time: " digits "." five digits " seconds".
bool isTimeLine(const std::string& line) {
    const std::string head = "Time: ", tail = " seconds";
    // The 7 is the shortest number, one digit, the dot and five decimals, as in "Time: 0.00123
    // seconds". This check also keeps the size subtractions below from wrapping around.
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + tail.size() + 7) return false;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos || dot == 0 || number.size() - dot - 1 != 5) return false;
    // Only the first dot is skipped, so a second one fails here as a non-digit.
    for (std::size_t i = 0; i < number.size(); ++i)
        if (i != dot && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

TEST_F(Uci, EvalReportsMoveScoreNodesAndTime) {
    for (const char* command : {"eval depth 3", "go depth 3 eval"}) {
        const std::vector<std::string> lines = linesOf(run(command));
        // Three iteration lines plus move, score, positions and time; the fixed indexes below rely
        // on this count.
        ASSERT_EQ(lines.size(), 7u) << command;
        for (int d = 1; d <= 3; ++d) EXPECT_EQ(lines[d - 1].rfind(std::to_string(d) + " ", 0), 0u);
        std::istringstream last(lines[2]);
        std::string depth, score, move;
        last >> depth >> score >> move;
        EXPECT_EQ(lines[3], "Move: " + move);
        EXPECT_EQ(lines[4], "Score: " + score);
        EXPECT_EQ(lines[5], "Positions: " + std::to_string(current->nodeCount));
        EXPECT_TRUE(isTimeLine(lines[6])) << lines[6];
    }
}

TEST_F(Uci, PositionWithoutLegalMovesAnswersTheNullMove) {
    run("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");  // black is mated
    EXPECT_EQ(linesOf(run("go depth 2")).back(), "bestmove 0000");
    const std::vector<std::string> report = linesOf(run("eval depth 2"));
    // Counted from the end, because the four report lines come last however many iterations were
    // printed.
    EXPECT_EQ(report[report.size() - 4], "Move: 0000");
}

TEST_F(Uci, AnExhaustedClockStillAnswersWithTheFirstIteration) {
    // 51 ms on the clock without movestogo leaves a budget of 0: the deadline is the start.
    const std::vector<std::string> lines = linesOf(run("go wtime 51 btime 51"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("1 ", 0), 0u);
    // The number of finished iterations depends on speed, so the last one is found as the line
    // before bestmove.
    const std::string& lastIteration = lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "bestmove " + lastIteration.substr(lastIteration.rfind(' ') + 1));
    EXPECT_LE(timer.deadline, Timer::getTime());
}

TEST_F(Uci, AClockOfZeroOrLessAnswersTheFirstIterationAtOnce) {
    struct Case {
        const char* position;
        const char* go;
    };
    // The clock of the side to move is the one at zero or below: black's after e2e4, white's from
    // the start position. The last case shows that movestogo does not change the outcome.
    const Case cases[] = {
        {"position startpos moves e2e4", "go wtime 30000 btime 0"},
        {"position startpos", "go wtime -100 btime 1000"},
        {"position startpos", "go btime 0 wtime 0"},
        {"position startpos moves e2e4", "go wtime 30000 btime 0 movestogo 20"},
    };
    for (const Case& c : cases) {
        run(c.position);
        const i64 start = Timer::getTime();
        const std::vector<std::string> lines = linesOf(run(c.go));
        EXPECT_LT(Timer::getTime() - start, 1000) << c.go;
        ASSERT_EQ(lines.size(), 2u) << c.go;
        ASSERT_EQ(lines[0].rfind("1 ", 0), 0u) << c.go;
        EXPECT_EQ(lines[1], "bestmove " + lines[0].substr(lines[0].rfind(' ') + 1)) << c.go;
    }
}

TEST_F(Uci, AMissingClockIsNoClockWhateverTheOtherSideHas) {
    run("position startpos moves e2e4");
    const std::vector<std::string> lines = linesOf(run("go wtime 0 depth 3"));
    ASSERT_EQ(lines.size(), 4u);  // black's clock is missing: three iterations
    EXPECT_EQ(lines[2].rfind("3 ", 0), 0u);
    EXPECT_EQ(timer.budget, 3333316);
}

TEST_F(Uci, SuddenDeathPlansThirtyMovesAndMovesToGoKeepsItsBudget) {
    run("position startpos moves e2e4");
    run("go wtime 60000 btime 60000 depth 1");
    // Integer division: 59950 / 32 gives 1873, the divisor being thirty moves plus two. With
    // movestogo 38 it is 38 plus two, and 59950 / 40 gives 1498.
    EXPECT_EQ(timer.budget, (60000 - 50) / 32);
    run("go wtime 60000 btime 60000 movestogo 38 depth 1");
    EXPECT_EQ(timer.budget, (60000 - 50) / 40);
}

}  // namespace
