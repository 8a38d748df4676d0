// Reading the "go"/"eval" command: tokens, depth, the mover's clock, movestogo, report form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Uci.h"

namespace {

SearchLimits limitsOf(std::string line, int sideToMove = 0) {
    return readSearchLimits(splitTokens(line), sideToMove);
}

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
    const Case cases[] = {
        {"go depth 1", 1},      {"go depth 32", 32},  {"go depth 0", 32},
        {"go depth 40", 32},    {"go depth -3", 32},  {"go depth", 32},
        {"go", 32},             {"go depth x", 32},   {"go depth 4 depth 7", 7},
        {"go depth 5 depth 0", 5},  // a zero value does not overwrite
        {"go depth depth 6", 6},    // the value token is tested as a name too
    };
    for (const Case& c : cases) EXPECT_EQ(limitsOf(c.line).depth, c.depth) << c.line;
}

TEST(SearchLimits, ClockIsTheMoversOwnOrNone) {
    struct Case {
        const char* line;
        int side;
        long clock;
    };
    const Case cases[] = {
        {"go wtime 60000 btime 1000", 0, 60000},
        {"go wtime 60000 btime 1000", 1, 1000},
        {"go wtime 60000", 1, 9999999},  // never the other side's clock
        {"go btime 1000", 0, 9999999},
        {"go wtime 0 btime 5", 0, 9999999},
        {"go", 0, 9999999},
        {"go wtime -1", 0, 4294967295L},  // held unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(limitsOf(c.line, c.side).clock, c.clock) << c.line << " side " << c.side;
}

TEST(SearchLimits, MovesToGoBelowOneCountsAsOne) {
    EXPECT_EQ(limitsOf("go movestogo 0").movesToGo, 1);
    EXPECT_EQ(limitsOf("go").movesToGo, 1);
    EXPECT_EQ(limitsOf("go movestogo -2").movesToGo, 1);
    EXPECT_EQ(limitsOf("go movestogo 38").movesToGo, 38);
}

TEST(SearchLimits, ReportFormByFirstOrLastToken) {
    struct Case {
        const char* line;
        bool report;
    };
    const Case cases[] = {
        {"eval", true},          {"eval depth 3", true},   {"go depth 3 eval", true},
        {"evaluate", true},      {"evalx depth 2", false}, {"go depth 3", false},
        {"go evalx depth 2", false}, {"go depth 2 evaluation", true},
    };
    for (const Case& c : cases) EXPECT_EQ(limitsOf(c.line).report, c.report) << c.line;
}

}  // namespace
