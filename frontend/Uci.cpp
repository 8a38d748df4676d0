// The UCI dialogue and the go/eval search driver.
#include <string>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "frontend/Commands.h"

// "uci": identification; plain newlines, flushed by the loop's next read.
void uciCommand(std::ostream& out) {
    out << "id name Kestrova\n";
    out << "id author Dorvin Velmarin\n";
    out << "uciok\n";
}

void isreadyCommand(std::ostream& out) { out << "readyok\n"; }

void debugCommand(bool on, std::ostream& out) {
    out << (on ? "debugging on now" : "debugging off now") << std::endl;
}

void ucinewgameCommand(std::ostream& out) {
    hashTable.clear();
    moveList.length = 0;
    out << "ucinewgame ok" << std::endl;
}

void positionCommand(std::string line, Position*& current, std::ostream& out) {
    typedMoveCheck(line, *current, out);
}

void searchDriver(std::string line, Position& current, std::ostream& out) { typedMoveCheck(line, current, out); }
