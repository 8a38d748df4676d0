// Won endings played out by the engine against itself, as a host drives it: "position fen
// ... moves ..." and "go depth 6" for every ply. The stronger side must deliver checkmate
// within 100 plies, and every move played must be in the engine's own legal-move list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/MoveList.h"
#include "engine/Position.h"
#include "frontend/Commands.h"

namespace {

constexpr int MAX_PLIES = 100;

// The move of the last "bestmove" line of a search's output.
std::string bestMoveOf(const std::string& output) {
    const std::size_t at = output.rfind("bestmove ");
    if (at == std::string::npos) return "";
    const std::size_t start = at + 9;
    return output.substr(start, output.find('\n', start) - start);
}

TEST(Conversion, WonEndingsAreMatedWithinAHundredPlies) {
    struct Ending {
        const char* name;
        const char* fen;  // white to move and winning
    };
    const Ending endings[] = {
        {"K+Q v K", "8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1"},
        {"K+R v K", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1"},
        {"K+2B v K", "8/8/8/8/3k4/8/8/2B1KB2 w - - 0 1"},
        {"K+Q v K+R", "8/8/3rk3/8/8/8/8/3QK3 w - - 0 1"},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        std::ostringstream sink;
        ucinewgameCommand(sink);
        Position* current = new Position();
        std::string moves;
        int plies = 0;
        bool mated = false;
        for (;;) {
            positionCommand(std::string("position fen ") + e.fen + (moves.empty() ? "" : " moves" + moves), current,
                            sink);
            ASSERT_EQ(moveList.length, static_cast<u32>(plies)) << "a move was refused:" << moves;
            std::string texts[Position::MAX_MOVES];
            int codes[Position::MAX_MOVES];
            const int legal = current->getMMChilds(texts, codes);
            if (legal == 0) {
                mated = current->opponent_target_bitboard2(current->kings[current->sideToMove]);
                EXPECT_EQ(current->sideToMove, 1) << "the winning side has no move";
                break;
            }
            if (plies == MAX_PLIES) break;
            std::ostringstream out;
            searchDriver("go depth 6", *current, out);
            const std::string move = bestMoveOf(out.str());
            bool found = false;
            for (int i = 0; i < legal && !found; ++i) found = texts[i] == move;
            ASSERT_TRUE(found) << "ply " << plies + 1 << ": " << move << " is not legal after" << moves;
            moves += " " + move;
            ++plies;
        }
        EXPECT_TRUE(mated) << "no checkmate after " << plies << " plies:" << moves;
        delete current;
    }
    moveList.length = 0;
}

}  // namespace
