// Full run of the built-in EPD collection with its wall time split into table clears and
// searches. Prints the suite's report, then the times.
#include <chrono>
#include <iomanip>
#include <iostream>

#include "engine/HashT.h"
#include "frontend/globals.h"
#include "tools/EpdSuite.h"

// Runs the whole suite once.
int main() {
    fillDistances();
    hashTable.init(33554432);

    EpdRunTimes times;
    const auto start = std::chrono::steady_clock::now();
    runEpdLines(epdCollection, EPD_COLLECTION_SIZE, std::cout, &times);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout << std::fixed << std::setprecision(3);
    std::cout << "Time: " << wall << " seconds" << std::endl;
    std::cout << "Searches: " << times.searches << std::endl;
    std::cout << "Clears: " << times.clearSeconds << " seconds ("
              << (wall > 0 ? 100.0 * times.clearSeconds / wall : 0.0) << "%)" << std::endl;
    std::cout << "Searching: " << times.searchSeconds << " seconds ("
              << (wall > 0 ? 100.0 * times.searchSeconds / wall : 0.0) << "%)" << std::endl;
    return 0;
}
