// Reading the "go"/"eval" command: tokens, depth, the mover's clock, movestogo, report form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Timer.h"
#include "frontend/Uci.h"

namespace {

SearchLimits limitsOf(std::string line, int sideToMove = 0) { return readSearchLimits(splitTokens(line), sideToMove); }

TEST(SearchLimits, TokensAreBlankSeparatedAndSplittingConsumesTheLine) {
    std::string line = "go depth 3";
    EXPECT_EQ(splitTokens(line), (std::vector<std::string>{"go", "depth", "3"}));
    EXPECT_EQ(line, "3");
    std::string edges = " go ";
    EXPECT_EQ(splitTokens(edges), (std::vector<std::string>{"", "go", ""}));
    std::string single = "go";
    EXPECT_EQ(splitTokens(single), (std::vector<std::string>{"go"}));
}

TEST(SearchLimits, DepthOutsideOneToThirtyTwoMeansThirtyTwo) {
    struct Case {
        const char* line;
        int depth;
    };
    // clang-format off
    const Case cases[] = {
        {"go depth 1", 1},      {"go depth 32", 32},  {"go depth 0", 32},
        {"go depth 40", 32},    {"go depth -3", 32},  {"go depth", 32},
        {"go", 32},             {"go depth x", 32},   {"go depth 4 depth 7", 7},
        {"go depth 5 depth 0", 5},  // a zero value does not overwrite
        {"go depth depth 6", 6},    // the value token is tested as a name too
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(limitsOf(c.line).depth, c.depth) << c.line;
}

TEST(SearchLimits, ClockIsTheMoversOwnOrNone) {
    struct Case {
        const char* line;
        int side;
        bool given;
        long clock;
    };
    // clang-format off
    const Case cases[] = {
        {"go wtime 60000 btime 1000", 0, true, 60000},
        {"go wtime 60000 btime 1000", 1, true, 1000},
        {"go wtime 60000", 1, false, 9999999},  // never the other side's clock
        {"go btime 1000", 0, false, 9999999},
        {"go", 0, false, 9999999},
        {"go wtime x", 0, false, 9999999},    // a value that is no number is no clock
        {"go wtime 0 btime 5", 0, true, 0},   // given as 0: an empty clock, not "none"
        {"go wtime -100 btime 1000", 0, true, -100},
        {"go btime 0 wtime 0", 1, true, 0},
        {"go wtime 0 wtime 700", 0, true, 700},  // the later value wins
    };
    // clang-format on
    for (const Case& c : cases) {
        const SearchLimits limits = limitsOf(c.line, c.side);
        EXPECT_EQ(limits.clockGiven, c.given) << c.line << " side " << c.side;
        EXPECT_EQ(limits.clock, c.clock) << c.line << " side " << c.side;
    }
}

TEST(SearchLimits, AnEmptyOrOverdrawnClockSearchesOneIterationOnly) {
    EXPECT_EQ(limitsOf("go wtime 0 depth 9", 0).depth, 1);
    EXPECT_EQ(limitsOf("go btime -5", 1).depth, 1);
    EXPECT_EQ(limitsOf("go btime -5 depth 9", 0).depth, 9);  // the other side's clock
    EXPECT_EQ(limitsOf("go wtime 1 depth 9", 0).depth, 9);
}

TEST(SearchLimits, MovesToGoBelowOneCountsAsNotGiven) {
    EXPECT_EQ(limitsOf("go movestogo 0").movesToGo, 0);
    EXPECT_EQ(limitsOf("go").movesToGo, 0);
    EXPECT_EQ(limitsOf("go movestogo -2").movesToGo, 0);
    EXPECT_EQ(limitsOf("go movestogo 38").movesToGo, 38);
}

TEST(SearchLimits, ClockBudgetByMovesToGoOrForTheRestOfTheGame) {
    struct Case {
        const char* line;
        i64 budget;
    };
    // clang-format off
    const Case cases[] = {
        {"go", 3333316},                                    // no clock: 9999949 / 3
        {"go movestogo 5", 1428564},                        // no clock, 9999949 / 7
        {"go wtime 60000 btime 60000 movestogo 38", 1498},  // 59950 / 40, as always
        {"go wtime 60000 btime 60000", 1873},               // 59950 / 32: thirty moves to go
        {"go wtime 60000 movestogo 0", 1873},
        {"go wtime 1000", 29},                              // 950 / 32
        {"go wtime 81", 0},                                 // the reserve is never planned
        {"go wtime 50", 0},
        {"go wtime 0", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        armClock(limitsOf(c.line, 0));
        EXPECT_EQ(timer.budget, c.budget) << c.line;
        EXPECT_EQ(timer.deadline, timer.startTime + c.budget) << c.line;
    }
}

TEST(SearchLimits, ReportFormByFirstOrLastToken) {
    struct Case {
        const char* line;
        bool report;
    };
    // clang-format off
    const Case cases[] = {
        {"eval", true},          {"eval depth 3", true},   {"go depth 3 eval", true},
        {"evaluate", true},      {"evalx depth 2", false}, {"go depth 3", false},
        {"go evalx depth 2", false}, {"go depth 2 evaluation", true},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(limitsOf(c.line).report, c.report) << c.line;
}

}  // namespace
