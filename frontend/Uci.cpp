// The UCI dialogue and the go/eval search driver.
#include "frontend/Uci.h"

#include <iomanip>
#include <string>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "engine/Timer.h"
#include "frontend/Commands.h"
#include "frontend/globals.h"

namespace {

constexpr int ASPIRATION_MARGIN = 50;
constexpr int MAX_DEPTH = 32;

// Runs after each finished iteration: the root's chosen move, "0000" when it has no legal move.
std::string rootMoveText(const Position& p, bool hasLegalMove) {
    return hasLegalMove ? p.getMoveString(p.bestMove) : std::string("0000");
}

// Runs for each clock value: a clock is given when its text starts with a number.
bool isNumberText(const std::string& text) {
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

}  // namespace

// Runs for "go", "eval" and "position" before they read their tokens.
std::vector<std::string> splitTokens(std::string& line) {
    std::vector<std::string> tokens;
    for (std::size_t blank = line.find(' '); blank != std::string::npos; blank = line.find(' ')) {
        tokens.push_back(line.substr(0, blank));
        line.erase(0, blank + 1);
    }
    tokens.push_back(line);
    return tokens;
}

// Runs once per "go"/"eval": later occurrences of a name win; value tokens are also
// tested as names.
SearchLimits readSearchLimits(const std::vector<std::string>& tokens, int sideToMove) {
    int depth = 0;
    int clocks[2] = {0, 0};
    bool given[2] = {false, false};
    int movesToGo = 0;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& name = tokens[i];
        const int value = string2int(tokens[i + 1]);
        if (name == "depth" && value != 0) depth = value;
        const int side = name == "wtime" ? 0 : name == "btime" ? 1 : -1;
        if (side >= 0) {
            clocks[side] = value;
            given[side] = isNumberText(tokens[i + 1]);
        }
        if (name == "movestogo") movesToGo = value;
    }

    SearchLimits limits{};
    // A zero or negative movestogo counts as not given.
    limits.movesToGo = movesToGo < 1 ? 0 : movesToGo;
    limits.clockGiven = given[sideToMove != 0 ? 1 : 0];
    limits.clock = limits.clockGiven ? clocks[sideToMove != 0 ? 1 : 0] : Timer::NO_CLOCK;
    limits.depth = (depth >= 1 && depth <= MAX_DEPTH) ? depth : MAX_DEPTH;
    // An empty or overdrawn clock: only the first iteration, which always counts.
    if (limits.clockGiven && limits.clock <= 0) limits.depth = 1;
    limits.report = tokens.front() == "eval" || startsWith(tokens.back(), "eval");
    return limits;
}

// Runs once per "go"/"eval": a missing clock or a given movestogo keeps the plain budget;
// a clock without movestogo must last the game.
void armClock(const SearchLimits& limits) {
    if (limits.clockGiven && limits.movesToGo == 0)
        timer.resetTimerSuddenDeath(limits.clock);
    else
        timer.resetTimer(limits.clock, limits.movesToGo == 0 ? 1 : limits.movesToGo);
}

// "uci": identification; plain newlines, flushed by the loop's next read.
void uciCommand(std::ostream& out) {
    out << "id name Kestrova\n";
    out << "id author Dorvin Velmarin\n";
    out << "uciok\n";
}

// "isready": plain newline, flushed by the loop's next read.
void isreadyCommand(std::ostream& out) { out << "readyok\n"; }

// "debug on" / "debug off": acknowledged, nothing else changes.
void debugCommand(bool on, std::ostream& out) { out << (on ? "debugging on now" : "debugging off now") << std::endl; }

// "ucinewgame": empty table and history; the position stays.
void ucinewgameCommand(std::ostream& out) {
    hashTable.clear();
    moveList.length = 0;
    out << "ucinewgame ok" << std::endl;
}

// "position [fen F | startpos] [moves ...]": sets up the current position and the game
// history. Moves that are not legal are skipped; once the history holds MAX_GAME_PLIES
// plies, further moves are not played. A refused FEN ends the command: position and history
// stay as they were and no move of the line is played.
void positionCommand(std::string line, Position*& current, std::ostream& out) {
    const std::vector<std::string> tokens = splitTokens(line);

    if (tokens.size() >= 3 && tokens[1] == "fen") {
        std::string fen = tokens[2];
        for (std::size_t i = 3; i < tokens.size() && tokens[i] != "moves"; ++i) fen += " " + tokens[i];
        out << fen << std::endl;
        if (!replaceFromFen(fen, current, out)) return;
    }
    moveList.length = 0;
    if (tokens.size() >= 2 && tokens[1] == "startpos") newCommand(current);

    std::size_t first = 0;
    while (first < tokens.size() && tokens[first] != "moves") ++first;

    std::string texts[Position::MAX_MOVES];
    int codes[Position::MAX_MOVES];
    for (std::size_t t = first + 1; t < tokens.size(); ++t) {
        if (moveList.length >= MAX_GAME_PLIES) break;
        const int n = current->getMMChilds(texts, codes);
        for (int j = 0; j < n; ++j) {
            if (texts[j] != tokens[t]) continue;
            const int c = codes[j];
            moveList.keys[moveList.length] = current->hashKey;
            moveList.moveTexts[moveList.length] = texts[j];
            ++moveList.length;
            const u64 from = current->moves[0][c].from;
            const u64 to = current->moves[0][c].to;
            const int promotion = c % 4;
            current->move_figure(from, to, promotion);
            break;
        }
    }
}

// "go ..." and "eval ...": iterative deepening with an aspiration window, one line per
// finished iteration, then "bestmove" or the report.
void searchDriver(std::string line, Position& current, std::ostream& out) {
    const std::vector<std::string> tokens = splitTokens(line);
    const SearchLimits limits = readSearchLimits(tokens, current.sideToMove);

    ++hashTable.age;
    armClock(limits);

    // Without a legal root move the search chooses nothing; the answer is then "0000".
    bool hasLegalMove;
    {
        std::string texts[Position::MAX_MOVES];
        int codes[Position::MAX_MOVES];
        hasLegalMove = current.getMMChilds(texts, codes) > 0;
    }

    current.nodeCount = 0;
    int v = current.negaMax(-ROOT_WINDOW, ROOT_WINDOW, 0, 1, false);
    std::string moveText = rootMoveText(current, hasLegalMove);
    out << "1 " << v << " " << moveText << std::endl;

    for (int m = 2; m <= limits.depth; ++m) {
        current.nodeCount = 0;
        const i64 t0 = Timer::getTime();
        int w = current.negaMax(v - ASPIRATION_MARGIN, v + ASPIRATION_MARGIN, 0, m, false);
        if (w <= v - ASPIRATION_MARGIN || w >= v + ASPIRATION_MARGIN)
            w = current.negaMax(-ROOT_WINDOW, ROOT_WINDOW, 0, m, false);
        v = w;
        if (timer.stopped) break;
        if (Timer::getTime() > timer.deadline) {
            timer.stopped = true;
            break;
        }
        moveText = rootMoveText(current, hasLegalMove);
        out << m << " " << v << " " << moveText << std::endl;
        const i64 now = Timer::getTime();
        if (now - t0 > timer.deadline - now) break;
    }

#if KESTROVA_EXT
    timer.stopTimer();
    const i64 elapsed = timer.deadline - timer.startTime;
#else
    const i64 end = Timer::getTime();
    const i64 elapsed = end - timer.startTime;
    timer.deadline = end;
#endif

    if (!limits.report) {
        out << "bestmove " << moveText << std::endl;
        return;
    }
    out << "Move: " << moveText << std::endl;
    out << "Score: " << v << std::endl;
    out << "Positions: " << current.nodeCount << std::endl;
    out << std::fixed << std::setprecision(5);
    out << "Time: " << static_cast<double>(elapsed) / 1000.0 << " seconds" << std::endl;
}
