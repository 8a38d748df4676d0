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
    stopped = false;
    i64 now = getTime();
    startTime = now;
    budget = static_cast<i64>(base) / (static_cast<i64>(movesToGo) + 2);
    deadline = now + budget;
}

#if KESTROVA_EXT
// Runs when a search or benchmark has ended.
void Timer::stopTimer() { deadline = getTime(); }
#endif
