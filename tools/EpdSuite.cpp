// The EPD test suite: line parsing, judging and the depth-by-depth runner.
#include "tools/EpdSuite.h"

#include <chrono>
#include <memory>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "frontend/Commands.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Searches one line's position at the given depth and returns the destination square of
// the move chosen at the root, or "" when the root has no move to name.
std::string searchedSquare(const std::string& fen, int depth, EpdRunTimes* times) {
    auto position = std::make_unique<Position>(fen);
    position->nodeCount = 0;

    Clock::time_point start = Clock::now();
    hashTable.clear();
    if (times != nullptr) {
        times->clearSeconds += secondsSince(start);
        start = Clock::now();
    }
    timer.resetTimer(Timer::NO_CLOCK, 1);
    position->negaMax(EPD_ALPHA, EPD_BETA, 0, depth, true);
    if (times != nullptr) {
        times->searchSeconds += secondsSince(start);
        ++times->searches;
    }

    // A root without generated moves leaves bestMove pointing at no entry of the list.
    const int code = position->bestMove;
    if (code < 0 || code >= position->moveCount[0]) return "";
    return position->getMoveStringAlgShort(code);
}

}  // namespace

// Runs for every line the suite looks at.
EpdLineParts splitEpdLine(const std::string& line) {
    EpdLineParts parts;
    const std::string head = line.substr(0, line.find(';'));
    const std::size_t p = head.find("bm");
    if (p == std::string::npos || p > EPD_BM_LAST_INDEX) return parts;
    parts.usable = true;
    // The FEN text stops before the blank in front of "bm"; a head that starts with "bm"
    // has no FEN text at all.
    parts.fen = p > 0 ? head.substr(0, p - 1) : std::string();
    parts.movesText = head.substr(p);
    return parts;
}

// Runs after every search of the suite to judge the chosen square.
bool epdSquareNamed(const std::string& movesText, const std::string& square) {
    if (square.empty()) return false;
    const std::size_t at = movesText.find(square);
    return at != std::string::npos && at < EPD_SQUARE_LIMIT;
}

// Runs on "epdsuite" (built-in collection) and from tests and benchmarks (any lines).
EpdRunResult runEpdLines(const std::string* lines, std::size_t count, std::ostream& out, EpdRunTimes* times) {
    EpdRunResult result;
    result.status.assign(count, 0);

    out << std::string(43, '=') << std::endl;
    for (int depth = 1; depth <= EPD_MAX_DEPTH; ++depth) {
        int solved = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (result.status[i] != 0) continue;
            const EpdLineParts parts = splitEpdLine(lines[i]);
            if (!parts.usable) {
                result.status[i] = EPD_UNUSABLE;
                ++result.unusable;
                continue;
            }
            // A FEN text the reader refuses is never searched; the line stays unsolved.
            if (!Position::isWellFormedFen(parts.fen)) continue;
            if (epdSquareNamed(parts.movesText, searchedSquare(parts.fen, depth, times))) {
                ++solved;
                result.status[i] = depth;
            }
        }
        result.solvedAtDepth[depth] = solved;
        out << "result (" << depth << "): " << solved << " / " << static_cast<long>(count) - result.unusable
            << std::endl;
        result.total += solved;
    }
    out << "total: " << result.total << std::endl;
    return result;
}

#if KESTROVA_EXT
// Runs on "epdsuite" in kestrova-ext.
void testEpdCollection(std::ostream& out) { runEpdLines(epdCollection, EPD_COLLECTION_SIZE, out); }
#else
// Runs on "epdsuite" in kestrova.
void EpdSuite::testCompleteSuite(std::ostream& out) { runEpdLines(epdCollection, EPD_COLLECTION_SIZE, out); }
#endif

// Runs when the command loop reads "epdsuite".
void epdSuiteCommand(std::ostream& out) {
#if KESTROVA_EXT
    testEpdCollection(out);
#else
    EpdSuite::testCompleteSuite(out);
#endif
}
