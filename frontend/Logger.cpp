#include "frontend/Logger.h"

#include <iostream>

// Runs during static construction.
Logger::Logger() : logFile(std::fopen("kestrova-log.txt", "a")) {
    if (logFile == nullptr) std::cout << "can't write to log file" << std::endl;
}

// Runs at exit.
Logger::~Logger() {
    if (logFile != nullptr) std::fclose(logFile);
}
Logger logger;
