#include <iostream>

#include "frontend/CommandLoop.h"

// Runs once: start-up, then the command loop on the standard streams.
int main(int argc, char** argv) {
    startUp(argc, argv, std::cout);
    return commandLoop(std::cin, std::cout);
}
