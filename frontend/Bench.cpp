// Search and generation benchmarks.
#include <cmath>
#include <iomanip>
#include <memory>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "frontend/Commands.h"

namespace {

// Times fixed workloads and prints their rates: kestrova-ext has a depth-by-depth search run and a
// move generation run, kestrova a single-depth search run. Each workload arms the shared timer
// first, and its duration is counted from the timer's startTime. The search runs also empty the
// shared hash table before every pass, so entries from earlier searches are lost.
constexpr int BENCH_RUNS = 3;
#if KESTROVA_EXT
constexpr const char* benchPosition = "1rb2rk1/p4ppp/1p1qp1n1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1";
constexpr int BENCH_MAX_DEPTH = 5;
constexpr long CRAFTY_REPETITIONS = 4000000;

// Runs after each benchcrafty phase: its count and rate, in the stream's current float format.
void writeRate(std::ostream& out, const char* what, long moves, double seconds) {
    // The label follows "generated" without a space, so a non-empty one brings its own separator.
    out << "generated" << what << " moves: " << moves << ", time: " << seconds << std::endl;
    out << "generated" << what << " " << std::llround(static_cast<double>(moves) / seconds) << " moves per second"
        << std::endl;
}
#else
constexpr const char* benchPosition = "1rb2rk1/p4ppp/1p1qpqn1/3n2N1/2pP4/2P3P1/PPQ2PBP/R1B1R1K1 w - - 0 1";
constexpr int BENCH_DEPTH = 6;
#endif

}  // namespace

#if KESTROVA_EXT
// "benchtscp": three runs of depths 1 to 5 on a position of its own.
void benchTscpCommand(std::ostream& out) {
    // The move lists alone take 128 * 256 * 16 bytes = 512 KiB, so the position is kept off the
    // stack.
    auto bench = std::make_unique<Position>(benchPosition);
    bench->printBoard(out);
    out << std::endl;

    // Wider than the 32-bit nodeCount, because it sums the counts of all runs and depths.
    u64 totalNodes = 0;
    i64 totalMillis = 0;
    for (int run = 0; run < BENCH_RUNS; ++run) {
        timer.resetTimer(Timer::NO_CLOCK, 1);
        // Cleared once per run, not per depth: each run starts alike, while entries stored at one
        // depth stay for the next.
        hashTable.clear();
        out << "ply\tnodes\tscore\tpv" << std::endl;
        for (int d = 1; d <= BENCH_MAX_DEPTH; ++d) {
            bench->nodeCount = 0;
            const int s = bench->negaMax(-ROOT_WINDOW, ROOT_WINDOW, 0, d, false);
            totalNodes += bench->nodeCount;
            out << d << "\t" << bench->nodeCount << "\t" << s << "\t" << bench->getMoveString(bench->bestMove)
                << std::endl;
        }
        out << std::fixed;
        timer.stopTimer();
        // stopTimer has just set the deadline to the current time, so this difference is the
        // elapsed time and not the budget.
        const i64 millis = timer.deadline - timer.startTime;
        totalMillis += millis;
        out << "Time: " << std::setprecision(5) << static_cast<double>(millis) / 1000.0 << " seconds" << std::endl;
    }
    bench.reset();

    // Totals over all fifteen searches and the three runs' time.
    const double seconds = static_cast<double>(totalMillis) / 1000.0;
    out << std::endl;
    out << "Nodes: " << totalNodes << std::endl;
    out << "Nps: " << static_cast<double>(totalNodes) / seconds << std::endl;
}

// "benchcrafty": raw generation, then generation with make/unmake of every entry, on the
// current position, which it leaves as it was.
void benchCraftyCommand(Position& current, std::ostream& out) {
    timer.resetTimer(Timer::NO_CLOCK, 1);
    for (long r = 0; r < CRAFTY_REPETITIONS; ++r) {
        current.ply = 0;
        current.moveCount[0] = 0;
        current.calc_moves();
    }
    timer.stopTimer();
    double seconds = static_cast<double>(timer.deadline - timer.startTime) / 1000.0;
    // moveCount[0] holds one generation's count, since it is zeroed on each pass: 20 moves give
    // 80,000,000. Even a full list of 256 gives 1,024,000,000, which fits a 32-bit long.
    long generated = static_cast<long>(current.moveCount[0]) * CRAFTY_REPETITIONS;
    writeRate(out, "", generated, seconds);

    timer.resetTimer(Timer::NO_CLOCK, 1);
    for (long r = 0; r < CRAFTY_REPETITIONS; ++r) {
        current.ply = 0;
        current.moveCount[0] = 0;
        current.calc_moves();
        // Must come before the first move_figure, as undoMove restores en passant and castling
        // from this record. One backup serves the whole list because each move is taken back
        // before the next is made.
        current.doBackup();
        for (int i = current.moveCount[0] - 1; i >= 0; --i) {
            const u64 from = current.moves[0][i].from;
            const u64 to = current.moves[0][i].to;
            // Cycles through 0 to 3 by list index, so entry 5 gets 1. Both calls below need the
            // same value, and undoMove also needs what move_figure returned.
            const int promotion = i % 4;
            const u16 undo = current.move_figure(from, to, promotion);
            current.undoMove(from, to, promotion, undo);
        }
    }
    timer.stopTimer();
    seconds = static_cast<double>(timer.deadline - timer.startTime) / 1000.0;
    generated = static_cast<long>(current.moveCount[0]) * CRAFTY_REPETITIONS;
    writeRate(out, "/made/unmade", generated, seconds);
}
#else
// "bench": three depth-6 searches of the bench position, which becomes the current one.
void benchCommand(Position*& current, std::ostream& out) {
    // Built before the old position is deleted, so if construction throws, the caller's pointer
    // still refers to a live object. Other copies of the old pointer dangle after the delete.
    Position* fresh = new Position(benchPosition);
    delete current;
    current = fresh;
    current->printBoard(out);
    out << std::endl;

    for (int run = 0; run < BENCH_RUNS; ++run) {
        current->nodeCount = 0;
        hashTable.clear();
        timer.resetTimer(Timer::NO_CLOCK, 1);
        const int s = current->negaMax(-ROOT_WINDOW, ROOT_WINDOW, 0, BENCH_DEPTH, false);
        const std::string text = current->getMoveString(current->bestMove);
        // Read before any result is printed, which keeps the output below out of the measured
        // time.
        const i64 end = Timer::getTime();
        const double seconds = static_cast<double>(end - timer.startTime) / 1000.0;
        timer.deadline = end;

        out << "Move: " << text << std::endl;
        out << "Score: " << s << std::endl;
        out << "Positions: " << current->nodeCount << std::endl;
        out << std::fixed << std::setprecision(5);
        out << "Time: " << seconds << " seconds" << std::endl;
        out << "Nps: " << static_cast<double>(current->nodeCount) / seconds << std::endl;
        out << std::endl;
    }
}
#endif
