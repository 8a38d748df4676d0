// Evaluations per second of Position::evaluate on a few middlegame positions.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "frontend/globals.h"

namespace {

const char* const POSITIONS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "rnbq1rk1/pp2ppbp/3p1np1/2p5/2PP4/2N2NP1/PP2PPBP/R1BQ1RK1 b - -",
    "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq -",
    "2rq1rk1/pp1b1p2/2n3p1/3pPPbp/3P2B1/BP6/P1N4P/R2Q1R1K w - h6",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - -",
};

constexpr long ROUNDS = 4000000;

}  // namespace

// Runs once: times ROUNDS evaluations of each position and prints the rates.
int main() {
    hashTable.init(33554432);
    fillDistances();

    long total = 0;
    double seconds = 0.0;
    volatile int sink = 0;
    for (const char* fen : POSITIONS) {
        auto position = std::make_unique<Position>(std::string(fen));
        const bool side = position->sideToMove != 0;
        const auto start = std::chrono::steady_clock::now();
        int acc = 0;
        for (long i = 0; i < ROUNDS; ++i) {
            // The position may have changed, as far as the compiler knows: no hoisting.
            asm volatile("" : : "g"(position.get()) : "memory");
            acc += position->evaluate(side);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sink = sink + acc;
        total += ROUNDS;
        seconds += elapsed;
        std::printf("%-70s %12.0f evals/s\n", fen, static_cast<double>(ROUNDS) / elapsed);
    }
    std::printf("%-70s %12.0f evals/s\n", "all positions", static_cast<double>(total) / seconds);
    return 0;
}
