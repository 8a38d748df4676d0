// Move-generation benchmark: generated moves per second for two positions, the leaf rate
// of a plain legal perft written here (make, attack test, unmake at every leaf, through the
// out-of-line member functions) and that of the program's own perft (Position::getPerftInfo,
// which has them inline and also counts captures, checks and mates).
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "frontend/globals.h"
#include "tools/Perft.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// Runs after each timed section.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs per benchmark position: generates the same list over and over.
void generationRate(std::string const& fen, long rounds) {
    auto pos = std::make_unique<Position>(fen);
    pos->ply = 0;
    long generated = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r) {
        pos->calc_moves();
        generated += pos->moveCount[0];
    }
    const double seconds = secondsSince(start);
    std::cout << fen << "\n  generated " << generated << " moves in " << seconds
              << " s: " << static_cast<double>(generated) / seconds / 1e6 << " million moves/s" << std::endl;
}

// Runs at every node of the benchmark perft: counts legal leaves below this node.
long perft(Position& pos, int depth) {
    const int ply = pos.ply;
    pos.calc_moves();
    pos.backup[ply].enPassant = pos.enPassant;
    pos.backup[ply].castling = pos.castling;
    long leaves = 0;
    const int count = pos.moveCount[ply];
    for (int code = 0; code < count; ++code) {
        const MoveEntry m = pos.moves[ply][code];
        const u16 undo = pos.move_figure(m.from, m.to, code & 3);
        pos.sideToMove ^= 1;
        const bool illegal = pos.opponent_target_bitboard2(pos.kings[pos.sideToMove]);
        pos.sideToMove ^= 1;
        if (!illegal) {
            if (depth == 1) {
                ++leaves;
            } else {
                pos.ply = ply + 1;
                leaves += perft(pos, depth - 1);
                pos.ply = ply;
            }
        }
        pos.undoMove(m.from, m.to, code & 3, undo);
    }
    return leaves;
}

// Runs once per perft figure.
void plainPerftRate(std::string const& fen, int depth) {
    auto pos = std::make_unique<Position>(fen);
    pos->ply = 0;
    const auto start = std::chrono::steady_clock::now();
    const long leaves = perft(*pos, depth);
    const double seconds = secondsSince(start);
    std::cout << "perft " << depth << " of " << fen << "\n  " << leaves << " leaves in " << seconds
              << " s: " << static_cast<double>(leaves) / seconds / 1e6 << " million leaves/s" << std::endl;
}

// Runs once: the program's perft of the position, leaves of the last depth per second.
void programPerftRate(std::string const& fen, int depth) {
    auto pos = std::make_unique<Position>(fen);
    auto res = std::make_unique<Perftres>();
    res->maxDepth = depth;
    const auto start = std::chrono::steady_clock::now();
    pos->getPerftInfo(1, depth, res.get());
    const double seconds = secondsSince(start);
    const i64 leaves = res->counts[depth - 1][Perftres::leafCount];
    std::cout << "program perft " << depth << " of " << fen << "\n  " << leaves << " leaves in " << seconds
              << " s: " << static_cast<double>(leaves) / seconds / 1e6 << " million leaves/s" << std::endl;
}

}  // namespace

// Runs the benchmark: "movegen [perft depth] [perft]" (default depth 6 for the start
// position, one less for the second position; a second
// argument "perft" skips the generation figures, for profiling).
int main(int argc, char** argv) {
    fillDistances();
    hashTable.init(33554432);
    const int depth = argc > 1 ? std::stoi(argv[1]) : 6;
    if (argc <= 2 || std::string(argv[2]) != "perft") {
        generationRate(START, 20000000);
        generationRate(KIWIPETE, 5000000);
    }
    plainPerftRate(START, depth);
    plainPerftRate(KIWIPETE, depth - 1);
    programPerftRate(START, depth);
    return 0;
}
