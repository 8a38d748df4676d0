#include "engine/Timer.h"

#include <sys/time.h>

Timer timer;

// Runs whenever the clock is armed, polled or read for a report: wall-clock milliseconds.
i64 Timer::getTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<i64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// Runs before each search, benchmark run and EPD search.
void Timer::resetTimer(long time, int movesToGo) {
    long base = time > 50 ? time - 50 : time;
    arm(static_cast<i64>(base) / (static_cast<i64>(movesToGo) + 2));
}

// Runs before a "go" with a clock but without "movestogo".
void Timer::resetTimerSuddenDeath(long time) {
    const long planned = time > SUDDEN_DEATH_RESERVE ? time - SUDDEN_DEATH_RESERVE : 0;
    arm(static_cast<i64>(planned) / (SUDDEN_DEATH_MOVES + 2));
}

// Runs when the clock is armed: starts it now with the given budget.
void Timer::arm(i64 searchBudget) {
    stopped = false;
    startTime = getTime();
    budget = searchBudget;
    deadline = startTime + budget;
}

#if KESTROVA_EXT
// Runs when a search or benchmark has ended.
void Timer::stopTimer() { deadline = getTime(); }
#endif
