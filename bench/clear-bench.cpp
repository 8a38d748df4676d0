// Times what "ucinewgame" costs: clearing the transposition table when it is fresh, after
// one depth-6 search, and after every slot has been written.
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "frontend/globals.h"

namespace {

// Wall time of one clear in milliseconds (microsecond clock).
double timeClear() {
    const auto start = std::chrono::steady_clock::now();
    hashTable.clear();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main() {
    fillDistances();
    hashTable.init(33554432);
    std::cout << std::fixed << std::setprecision(3);
    std::cout << "clear of a fresh table: " << timeClear() << " ms" << std::endl;

    auto p = std::make_unique<Position>("1rb2rk1/p4ppp/1p1qpqn1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1");
    timer.resetTimer(9999999, 1);
    p->nodeCount = 0;
    p->negaMax(-200000, 200000, 0, 6, false);
    std::cout << "clear after a depth-6 search (" << p->nodeCount << " nodes): " << timeClear() << " ms" << std::endl;

    for (u64 k = 0; k < hashTable.size; ++k) hashTable.store(k * 0x9E3779B97F4A7C15ULL + 1, 1, 0, 0, HashT::HASH_EXACT);
    std::cout << "clear after filling every bucket: " << timeClear() << " ms" << std::endl;
    return 0;
}
