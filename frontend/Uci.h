// Parsing helpers of the UCI "position" line and of the go/eval search driver.
#pragma once

#include <string>
#include <vector>

#include "engine/Types.h"

// What the driver searches with, resolved from a "go"/"eval" token list.
struct SearchLimits {
    int depth;        // horizon of the last iteration, 1 to 32
    long clock;       // milliseconds on the mover's clock as given (9,999,999 when none)
    bool clockGiven;  // the mover's clock was given (a clock of 0 or less moves at once)
    int movesToGo;    // as given when at least 1, else 0 (not given)
    bool report;      // four-line report instead of "bestmove"
};

// Game plies "position" records at most, leaving room for the plies of a search.
constexpr u32 MAX_GAME_PLIES = 1024 - 128;

// Splits the line at blanks, consuming it: afterwards it holds only the last token.
std::vector<std::string> splitTokens(std::string& line);

// Reads depth, clocks and movestogo from the tokens for the given side to move.
SearchLimits readSearchLimits(const std::vector<std::string>& tokens, int sideToMove);

// Arms the search clock for the limits: the plain budget with movestogo or without a clock,
// the sudden-death budget for a clock without movestogo.
void armClock(const SearchLimits& limits);
