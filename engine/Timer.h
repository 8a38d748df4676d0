// The search clock, in wall-clock milliseconds.
#pragma once

#include "engine/Types.h"

class Timer {
public:
    i64 startTime;
    i64 deadline;
    i64 budget;
    bool stopped;

    // Current wall-clock time in milliseconds.
    static i64 getTime();

    // The clock a search without one runs on: resetTimer(NO_CLOCK, 1) gives 3,333,316 ms.
    static constexpr long NO_CLOCK = 9999999;

    // Moves still to play that a clock without "movestogo" is planned for.
    static constexpr int SUDDEN_DEATH_MOVES = 30;
    // Milliseconds of such a clock never planned, for the reply's way to the interface.
    static constexpr long SUDDEN_DEATH_RESERVE = 50;

    // Arm the clock for one search: budget = (time less a 50 ms margin) / (movesToGo + 2).
    void resetTimer(long time, int movesToGo);

    // Arm the clock for a search whose clock must last the rest of the game: budget =
    // (time less the reserve, at least 0) / (SUDDEN_DEATH_MOVES + 2).
    void resetTimerSuddenDeath(long time);

#if KESTROVA_EXT
    // Disarm the clock when a search or benchmark has ended.
    void stopTimer();
#endif

    virtual ~Timer() {}

private:
    void arm(i64 searchBudget);
};

extern Timer timer;
