// Perft counts, the built-in perft list, the pseudo-legal count and their reports.
#pragma once

#include <iostream>
#include <string>

#include "engine/Types.h"

class Position;

// Counters of one perft run: one row per depth (row = depth - 1).
struct Perftres {
    static constexpr int MAX_DEPTH = 20;
    // Column of each counter within a row.
    enum Counter : int {
        leafCount = 0,
        captureCount,
        checkCount,
        mateCount,
        enPassantCount,
        promotionCount,
        castlingCount,
        COUNTERS
    };

    i64 counts[MAX_DEPTH][COUNTERS];
    i32 maxDepth;
};

// The perft list: per row a six-field FEN and its perft counts for depths 1 to 6 as text.
constexpr int FENLIST_ROWS = 126;
extern std::string fenlist[FENLIST_ROWS][7];

// Moves per second of a run; 0 when no time could be measured.
double perftRate(double nodes, double seconds);

// Counts each row of `table` to `maxDepth` (1 to 6) and prints its line: the FEN, ten blanks, then
// per depth "OK  " or "ERR(actual,expected)  ". The perft list runs through this.
void checkPerftRows(const std::string (*table)[7], int rows, int maxDepth, std::ostream& out);

#if KESTROVA_EXT

// Perft of the position given as FEN text, with the per-depth report.
void doPerft(std::string fen, int depth, std::ostream& out = std::cout);
// The perft list, depths 1 to 4.
void doPerftList(std::ostream& out = std::cout);
// Pseudo-legal count of `position` itself (moves made and taken back), with its report.
void doPseudoPerft(Position& position, int depth, std::ostream& out = std::cout);

#else

// The perft tools; stateless, one global instance.
class Perft {
public:
    // Perft of the position given as FEN text, with the per-depth report.
    void doPerft(std::string fen, int depth, std::ostream& out = std::cout);
    // The perft list, depths 1 to 6.
    void doPerftList(std::ostream& out = std::cout);
    // Adds the number of pseudo-legal move sequences of length remaining + 1 to `nodes`.
    void getChildsPseudo(Position& position, int remaining, long& nodes);
    // Pseudo-legal count of `position` itself (moves made and taken back), with its report.
    void doPseudoPerft(Position& position, int depth, std::ostream& out = std::cout);
};

extern Perft perft;

#endif
