// The search clock: budget arithmetic and wall-clock reading.
#include <gtest/gtest.h>

#include "engine/Timer.h"

namespace {

TEST(Clock, BudgetIsClockLessMarginOverMovesToGoPlusTwo) {
    struct Case {
        long time;
        int movesToGo;
        i64 budget;
    };
    const Case cases[] = {
        {9999999, 1, 3333316},  // no clock
        {50, 1, 16},            // no margin taken from 50 ms or less
        {51, 1, 0},             // margin leaves 1 ms: truncates to 0
        {60000, 38, 1498},      // 59950 / 40
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        const i64 before = Timer::getTime();
        timer.stopped = true;
        timer.resetTimer(c.time, c.movesToGo);
        const i64 after = Timer::getTime();
        EXPECT_EQ(timer.budget, c.budget) << c.time << "/" << c.movesToGo;
        EXPECT_EQ(timer.deadline, timer.startTime + c.budget);
        EXPECT_GE(timer.startTime, before);
        EXPECT_LE(timer.startTime, after);
        EXPECT_FALSE(timer.stopped);
    }
}

TEST(Clock, CountsWallClockMilliseconds) {
    const i64 a = Timer::getTime();
    // Milliseconds since the epoch: later than 2020-01-01 and advancing.
    EXPECT_GT(a, i64{1577836800000});
    EXPECT_GE(Timer::getTime(), a);
}

#if KESTROVA_EXT
TEST(Clock, StopTimerMovesTheDeadlineToNow) {
    timer.resetTimer(9999999, 1);
    timer.stopTimer();
    EXPECT_LE(timer.deadline - timer.startTime, 1000);
    EXPECT_GE(timer.deadline, timer.startTime);
}
#endif

}  // namespace
