// The log file "kestrova-log.txt", opened for appending at start-up and closed at exit.
#pragma once

#include <cstdio>

class Logger {
public:
    std::FILE* logFile;

    Logger();
    virtual ~Logger();
};

extern Logger logger;
