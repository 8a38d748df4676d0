// The EPD test suite: the built-in collection and the runner that searches its lines at
// depths 1 to 6 and counts the lines whose "bm" part names the chosen move's square.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

constexpr std::size_t EPD_COLLECTION_SIZE = 1727;

// The built-in collection (tools/EpdCollection.cpp, generated from the EPD file).
extern const std::string epdCollection[EPD_COLLECTION_SIZE];

// Line status within one run: 0 not solved yet, 1..EPD_MAX_DEPTH the depth that solved it.
constexpr int EPD_UNUSABLE = 999;
constexpr int EPD_MAX_DEPTH = 6;
// A "bm" found beyond this index of the head makes the line unusable.
constexpr std::size_t EPD_BM_LAST_INDEX = 100;
// The chosen square's name must begin before this index of the moves text.
constexpr std::size_t EPD_SQUARE_LIMIT = 20;
// Root window of the suite's searches.
constexpr int EPD_ALPHA = -100000;
constexpr int EPD_BETA = 100000;

// What the runner reads from one line: the text before "bm" and the text from "bm" on,
// both taken from the head (the line up to its first ';').
struct EpdLineParts {
    bool usable = false;
    std::string fen;
    std::string movesText;
};

// Splits one EPD line into its FEN text and moves text; unusable without "bm" in the head.
EpdLineParts splitEpdLine(const std::string& line);

// True when the square name first occurs in the moves text within EPD_SQUARE_LIMIT chars.
bool epdSquareNamed(const std::string& movesText, const std::string& square);

// Wall time a run spent in table clears and in searches (filled when asked for).
struct EpdRunTimes {
    double clearSeconds = 0.0;
    double searchSeconds = 0.0;
    long searches = 0;
};

// Outcome of one run, for callers that look beyond the printed report.
struct EpdRunResult {
    std::vector<int> status;                    // per line, as above
    int solvedAtDepth[EPD_MAX_DEPTH + 1] = {};  // index 1..6
    int unusable = 0;
    int total = 0;
};

// Runs the suite over the given lines and prints its report to `out`.
EpdRunResult runEpdLines(const std::string* lines, std::size_t count, std::ostream& out, EpdRunTimes* times = nullptr);

#if KESTROVA_EXT
// kestrova-ext's runner of the built-in collection.
void testEpdCollection(std::ostream& out = std::cout);
#else
class EpdSuite {
public:
    // kestrova's runner of the built-in collection.
    static void testCompleteSuite(std::ostream& out = std::cout);
};
#endif
