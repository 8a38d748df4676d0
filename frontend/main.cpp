#include <iostream>

#include "frontend/CommandLoop.h"

int main(int argc, char** argv) {
    startUp(argc, argv, std::cout);
    return commandLoop(std::cin, std::cout);
}
