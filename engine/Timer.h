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

    // Arm the clock for one search: budget = (time less a 50 ms margin) / (movesToGo + 2).
    void resetTimer(long time, int movesToGo);

#if KESTROVA_EXT
    // Disarm the clock when a search or benchmark has ended.
    void stopTimer();
#endif

    virtual ~Timer() {}
};

extern Timer timer;
