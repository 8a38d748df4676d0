// Handlers the command loop dispatches to. Each writes its replies to `out`.
#pragma once

#include <iostream>
#include <string>

class Position;

// UCI dialogue (frontend/Uci.cpp).
void uciCommand(std::ostream& out);
void isreadyCommand(std::ostream& out);
void debugCommand(bool on, std::ostream& out);
void ucinewgameCommand(std::ostream& out);
void positionCommand(std::string line, Position*& current, std::ostream& out);
// "go ..." and "eval ...": iterative deepening on the current position.
void searchDriver(std::string line, Position& current, std::ostream& out);

// The full window of the searches of "go", "eval" and the benchmarks: -200000 to 200000.
constexpr int ROOT_WINDOW = 200000;

// Benchmarks (frontend/Bench.cpp).
#if KESTROVA_EXT
void benchTscpCommand(std::ostream& out);
void benchCraftyCommand(Position& current, std::ostream& out);
#else
void benchCommand(Position*& current, std::ostream& out);
#endif

// Position commands and the typed-move check (frontend/PositionCommands.cpp).
void printCommand(const Position& current, std::ostream& out);
void infoCommand(const Position& current, std::ostream& out);
void fenCommand(const Position& current, std::ostream& out);
void newCommand(Position*& current);
void setboardCommand(const std::string& line, Position*& current, std::ostream& out);
void typedMoveCheck(const std::string& line, Position& current, std::ostream& out);
// Replaces the current position by one read from FEN text; a malformed text or an
// impossible position is refused with a message line and the position kept. Returns
// whether it was replaced.
bool replaceFromFen(const std::string& fen, Position*& current, std::ostream& out);

// Perft tools (tools/Perft.cpp).
void perftCurrentCommand(const Position& current, std::ostream& out);
void perftAllCommand(std::ostream& out);
void perftListCommand(std::ostream& out);
void perftDepthCommand(const std::string& line, const Position& current, std::ostream& out);
void pseudoCommand(const std::string& line, Position& current, std::ostream& out);
void divideCommand(const std::string& line, Position& current, std::ostream& out);

// EPD suite (tools/EpdSuite.cpp).
void epdSuiteCommand(std::ostream& out);

#if KESTROVA_HAVE_EGDB
// Endgame database builder (tools/Egdb.cpp); its connection messages go through C stdio.
void egdbCommand(std::ostream& out);
#endif
