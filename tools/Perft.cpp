// Perft, the perft list, the pseudo-legal count and divide: commands and reports.
#include "tools/Perft.h"

#include <sys/time.h>

#include <iomanip>
#include <memory>

#include "engine/Position.h"
#include "frontend/Commands.h"
#include "frontend/globals.h"

#if !KESTROVA_EXT
Perft perft;
#endif

namespace {

constexpr int PERFT_MIN_DEPTH = 1;
constexpr int PERFT_MAX_DEPTH = 7;
constexpr int DIVIDE_MAX_DEPTH = Position::MAX_PLY;
#if KESTROVA_EXT
constexpr int PERFT_LIST_DEPTH = 4;
#else
constexpr int PERFT_LIST_DEPTH = 6;
#endif

const char* const PERFT_ALL_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
};

// Read before and after a timed run: the wall clock to the microsecond.
timeval wallClock() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

// Seconds between two wall-clock readings.
double secondsBetween(const timeval& start, const timeval& end) {
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_usec - start.tv_usec) * 0.000001;
}

// Runs after a timed count: "time: T seconds, nps: R" with the stream left in fixed
// notation at precision 0.
void writeTimeLine(std::ostream& out, double seconds, double nodes) {
    out << std::fixed << std::setprecision(3) << "time: " << seconds << " seconds, nps: " << std::setprecision(0)
        << perftRate(nodes, seconds) << std::endl;
}

// Perft of a FEN position to `depth` with the per-depth report (both programs).
void runPerft(const std::string& fen, int depth, std::ostream& out) {
    auto position = std::make_unique<Position>(fen);
    const timeval start = wallClock();
    auto res = std::make_unique<Perftres>();  // value-initialised: every counter 0
    res->maxDepth = depth;
    position->getPerftInfo(1, depth, res.get());

    i64 total = 0;
    for (int d = 1; d <= res->maxDepth; ++d) {
        const i64* row = res->counts[d - 1];
        out << "Depth: " << d << " Nodes: " << row[Perftres::leafCount] << " Captures: " << row[Perftres::captureCount]
            << " Checks: " << row[Perftres::checkCount] << " Mates: " << row[Perftres::mateCount]
            << " E.p.: " << row[Perftres::enPassantCount] << " Promot.:" << row[Perftres::promotionCount]
            << " Castl.:" << row[Perftres::castlingCount] << std::endl;
        total += row[Perftres::leafCount];
    }
    out << "================================================" << std::endl;
    out << "total: " << total << " nodes" << std::endl;
    const timeval end = wallClock();
    writeTimeLine(out, secondsBetween(start, end), static_cast<double>(total));
    out << std::endl;
}

#if KESTROVA_EXT
// Pseudo-legal count below the position (kestrova-ext keeps the recursion in Position).
void countPseudo(Position& position, int remaining, long& nodes) { position.getChildsPseudo(remaining, nodes); }
#else
// Pseudo-legal count below the position (kestrova keeps the recursion in Perft).
void countPseudo(Position& position, int remaining, long& nodes) { perft.getChildsPseudo(position, remaining, nodes); }
#endif

// Pseudo-legal count of the position itself with the report (both programs).
void runPseudo(Position& position, int depth, std::ostream& out) {
    long nodes = 0;
    const timeval start = wallClock();
    countPseudo(position, depth - 1, nodes);
    const timeval end = wallClock();
    out << std::fixed << std::endl;
    out << "perft result (" << depth << "):" << std::endl;
    out << "nodes: " << nodes << std::endl;
    writeTimeLine(out, secondsBetween(start, end), static_cast<double>(nodes));
    out << std::endl;
}

}  // namespace

// Runs after every timed count: the rate, with 0 for an unmeasurable (zero) time.
double perftRate(double nodes, double seconds) { return seconds > 0.0 ? nodes / seconds : 0.0; }

// Runs for the perft list: one line per row, printed as soon as the row is counted.
void checkPerftRows(const std::string (*table)[7], int rows, int maxDepth, std::ostream& out) {
    for (int i = 0; i < rows; ++i) {
        i64 expected[7] = {};
        for (int d = 1; d <= maxDepth; ++d) expected[d] = string2long(table[i][d]);
        auto position = std::make_unique<Position>(table[i][0]);
        auto res = std::make_unique<Perftres>();  // value-initialised: every counter 0
        res->maxDepth = maxDepth;
        position->getPerftInfo(1, maxDepth, res.get());

        out << table[i][0] << "          ";
        for (int d = 1; d <= maxDepth; ++d) {
            const i64 actual = res->counts[d - 1][Perftres::leafCount];
            if (actual == expected[d])
                out << "OK  ";
            else
                out << "ERR(" << actual << "," << expected[d] << ")  ";
        }
        out << std::endl;
    }
}

#if KESTROVA_EXT

// Runs for "perft", "perft N" and each "perft all" position.
void doPerft(std::string fen, int depth, std::ostream& out) { runPerft(fen, depth, out); }

// Runs for "perft list".
void doPerftList(std::ostream& out) { checkPerftRows(fenlist, FENLIST_ROWS, PERFT_LIST_DEPTH, out); }

// Runs for "pseudo N".
void doPseudoPerft(Position& position, int depth, std::ostream& out) { runPseudo(position, depth, out); }

#else

// Runs for "perft", "perft N" and each "perft all" position.
void Perft::doPerft(std::string fen, int depth, std::ostream& out) { runPerft(fen, depth, out); }

// Runs for "perft list".
void Perft::doPerftList(std::ostream& out) { checkPerftRows(fenlist, FENLIST_ROWS, PERFT_LIST_DEPTH, out); }

// Counts down the plies: generation at ply `remaining`, the last one (ply 0) only counted.
void Perft::getChildsPseudo(Position& position, int remaining, long& nodes) {
    position.ply = remaining;
    position.calc_moves();
    if (remaining <= 0) {
        nodes += position.moveCount[remaining];
        return;
    }
    position.doBackup();
    const int count = position.moveCount[remaining];
    for (int i = 0; i < count; ++i) {
        const MoveEntry& m = position.moves[remaining][i];
        const u16 undo = position.move_figure(m.from, m.to, i & 3);
        getChildsPseudo(position, remaining - 1, nodes);
        position.ply = remaining;
        position.undoMove(m.from, m.to, i & 3, undo);
    }
}

// Runs for "pseudo N".
void Perft::doPseudoPerft(Position& position, int depth, std::ostream& out) { runPseudo(position, depth, out); }

#endif

// ---- command handlers ----

namespace {

// The perft report through whichever form this program has.
void perftOf(const std::string& fen, int depth, std::ostream& out) {
#if KESTROVA_EXT
    doPerft(fen, depth, out);
#else
    perft.doPerft(fen, depth, out);
#endif
}

}  // namespace

// "perft": depth 5 on the current position.
void perftCurrentCommand(const Position& current, std::ostream& out) { perftOf(current.getFen(), 5, out); }

// "perft all": depth 4 on five fixed positions, one report each.
void perftAllCommand(std::ostream& out) {
    for (const char* fen : PERFT_ALL_FENS) perftOf(fen, 4, out);
}

// "perft list": the built-in list.
void perftListCommand(std::ostream& out) {
#if KESTROVA_EXT
    doPerftList(out);
#else
    perft.doPerftList(out);
#endif
}

// "perft N": the depth is read from the seventh character on and must be 1 to 7.
void perftDepthCommand(const std::string& line, const Position& current, std::ostream& out) {
    const int depth = string2int(line.size() > 6 ? line.substr(6) : std::string());
    if (depth < PERFT_MIN_DEPTH || depth > PERFT_MAX_DEPTH) {
        out << "given depth is invalid for perft-test" << std::endl;
        return;
    }
    perftOf(current.getFen(), depth, out);
}

// "pseudo N": the depth is read from the eighth character on and must be 1 to 7.
void pseudoCommand(const std::string& line, Position& current, std::ostream& out) {
    const int depth = string2int(line.size() > 7 ? line.substr(7) : std::string());
    if (depth < PERFT_MIN_DEPTH || depth > PERFT_MAX_DEPTH) {
        out << "given depth is invalid for pseudo-test" << std::endl;
        return;
    }
#if KESTROVA_EXT
    doPseudoPerft(current, depth, out);
#else
    perft.doPseudoPerft(current, depth, out);
#endif
}

// "divide N" and "divide2 N": the depth is the text after the first blank (the whole line
// without one) and must be 1 to 128, the plies a position holds.
void divideCommand(const std::string& line, Position& current, std::ostream& out) {
    const bool cumulative = line.rfind("divide2", 0) == 0;
    const std::size_t blank = line.find(' ');
    const int depth = string2int(blank == std::string::npos ? line : line.substr(blank + 1));
    if (depth < 1 || depth > DIVIDE_MAX_DEPTH) {
        out << "no valid depth given. must be a valid number greater than 0" << std::endl;
        return;
    }
    long perMove = 0;
    long grandTotal = 0;
    current.getDivide(current.sideToMove, 1, depth, cumulative, perMove, grandTotal, out);
    out << "Nodes: " << grandTotal << std::endl;
}
