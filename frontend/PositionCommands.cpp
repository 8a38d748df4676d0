// Console commands that show and set the current position, and the typed-move check.
#include <memory>
#include <string>

#include "engine/Position.h"
#include "frontend/Commands.h"

// Runs for "print".
void printCommand(const Position& current, std::ostream& out) { current.printBoard(out); }

// Runs for "info".
void infoCommand(const Position& current, std::ostream& out) { current.getInfo(out); }

// Runs for "fen": the FEN between two empty lines.
void fenCommand(const Position& current, std::ostream& out) {
    out << std::endl;
    out << "fen: " << current.getFen() << std::endl;
    out << std::endl;
}

// Runs for "new": back to the start position, silently.
void newCommand(Position*& current) {
    Position* fresh = new Position();
    delete current;
    current = fresh;
}

// Runs for "setboard", "position fen" and whenever FEN text from outside becomes the
// current position.
bool replaceFromFen(const std::string& fen, Position*& current, std::ostream& out) {
    std::string reason;
    std::unique_ptr<Position> fresh = Position::fromOutsideFen(fen, &reason);
    if (!fresh) {
        out << "invalid fen (" << reason << "), position unchanged" << std::endl;
        return false;
    }
    delete current;
    current = fresh.release();
    return true;
}

// "setboard <fen>": acts only when the line is longer than 9 characters.
void setboardCommand(const std::string& line, Position*& current, std::ostream& out) {
    if (line.size() <= 9) return;
    std::string fen = line.substr(9);
    out << fen << std::endl;
    replaceFromFen(fen, current, out);
}

// Answer to a line that matches no command: is it a legal move here? Never plays it.
void typedMoveCheck(const std::string& line, Position& current, std::ostream& out) {
    std::string texts[Position::MAX_MOVES];
    int codes[Position::MAX_MOVES];
    int n = current.getMMChilds(texts, codes);
    if (n == 0) out << "no valid move available or checkmate" << std::endl;
    for (int i = 0; i < n; ++i) {
        if (texts[i] == line) {
            out << "valid move" << std::endl;
            return;
        }
    }
    out << "invalid move / unknown command: " << line << std::endl;
}
