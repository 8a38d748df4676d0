#include "engine/Position.h"

#include <bit>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Timer.h"
#include "frontend/globals.h"

// ======================================================================================
// Construction, FEN reading, Zobrist key
// ======================================================================================

Position::Position() {}
Position::Position(std::string const&) {}
bool Position::isWellFormedFen(std::string const&, std::string*) { return true; }
u64 Position::computeHashKey() const { return 0; }

// ======================================================================================
// Generation and the attack test
// ======================================================================================

void Position::calc_moves() { moveCount[ply] = 0; }
void Position::calcCaptures() { moveCount[ply] = 0; }
bool Position::opponent_target_bitboard2(u64 const&) const { return false; }

// ======================================================================================
// Make and unmake
// ======================================================================================

u16 Position::move_figure(u64 const&, u64 const&, int const&) { return 0; }
void Position::undoMove(u64 const&, u64 const&, int const&, u16 const&) {}
void Position::doBackup() {
    backup[ply].enPassant = enPassant;
    backup[ply].castling = castling;
}

// ======================================================================================
// Legal-move queries
// ======================================================================================

int Position::getMMChilds(std::string*, int*) { return 0; }
bool Position::isCheckMate() { return true; }
std::list<std::string> Position::getMovePositions() { return {}; }

// ======================================================================================
// Text forms
// ======================================================================================

std::string Position::getFen() const { return ""; }
std::string Position::getFenShort() const { return ""; }
std::string Position::getBoardString() const { return ""; }
void Position::printBoard(std::ostream& out) const { out << getBoardString(); }
void Position::getInfo(std::ostream&) const {}
std::string Position::get_hum(int) { return ""; }
std::string Position::getMoveString(int) const { return ""; }
std::string Position::getMoveStringAlgShort(int) const { return ""; }

// ======================================================================================
// Evaluation
// ======================================================================================

int Position::evaluate(bool) const { return 0; }
#if KESTROVA_EXT
void Position::initEvalMembers() {}
#endif

// ======================================================================================
// Search: alpha-beta, capture search, move ordering
// ======================================================================================

int Position::negaMax(int, int, int, int, bool) { return 0; }
int Position::quiesce(int, int, int) { return 0; }
bool Position::isEndgame() const { return false; }
void Position::sortMoves(unsigned short*, int, int) {}
void Position::sortMovesQuiesce(unsigned short*, int) {}
void Position::getMoveScores(short*, int) {}

// ======================================================================================
// Perft and divide
// ======================================================================================

void Position::getPerftInfo(int, int, Perftres*) {}
void Position::getDivide(int, int, int const&, bool const&, long&, long&, std::ostream&) {}
#if KESTROVA_EXT
void Position::getChildsPseudo(int, long&) {}
#endif
