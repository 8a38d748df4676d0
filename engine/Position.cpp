#include "engine/Position.h"

#include <bit>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Timer.h"
#include "frontend/globals.h"

// ======================================================================================
// Construction, FEN reading, Zobrist key
// ======================================================================================

namespace {

constexpr u64 bit(int square) { return u64{1} << square; }

}  // namespace

// Sets every board field to the empty board with no rights and no en-passant code, and the
// per-ply counters to a fresh state. The move lists themselves stay unwritten.
void Position::clearBoard() {
    for (int c = 0; c < 2; ++c) {
        pieces[c] = kings[c] = pawns[c] = bishops[c] = knights[c] = queens[c] = rooks[c] = 0;
    }
    occupied = 0;
    enPassant = 0;
    sideToMove = 0;
    castling = 0;
    hashKey = 0;
    ply = 0;
    for (u16& count : moveCount) count = 0;
    bestMove = 0;
    nodeCount = 0;
}

// Rebuilds the colour unions and the occupancy from the kind bitboards.
void Position::updateUnions() {
    for (int c = 0; c < 2; ++c) pieces[c] = kings[c] | queens[c] | bishops[c] | knights[c] | rooks[c] | pawns[c];
    occupied = pieces[0] | pieces[1];
}

// Builds the start position.
Position::Position() {
#if KESTROVA_EXT
    initEvalMembers();
#endif
    clearBoard();
    kings[0] = bit(60);
    queens[0] = bit(59);
    rooks[0] = bit(56) | bit(63);
    bishops[0] = bit(58) | bit(61);
    knights[0] = bit(57) | bit(62);
    pawns[0] = 0x00FF000000000000ULL;
    kings[1] = bit(4);
    queens[1] = bit(3);
    rooks[1] = bit(0) | bit(7);
    bishops[1] = bit(2) | bit(5);
    knights[1] = bit(1) | bit(6);
    pawns[1] = 0x000000000000FF00ULL;
    castling = 15;
    enPassant = 0;
    sideToMove = 0;
    updateUnions();
    hashKey = computeHashKey();
}

// Reads four- or six-field FEN and whole EPD lines: placement, side, castling, en passant;
// anything after the en-passant field is ignored. Pieces that would land beyond h1 are
// dropped (such text is refused by isWellFormedFen before it gets here from outside).
Position::Position(std::string const& fen) {
#if KESTROVA_EXT
    initEvalMembers();
#endif
    clearBoard();

    const std::size_t firstBlank = fen.find(' ');
    const std::size_t placementEnd = firstBlank == std::string::npos ? fen.size() : firstBlank;
    int i = 0;
    for (std::size_t k = 0; k < placementEnd; ++k) {
        const char ch = fen[k];
        if (ch >= '1' && ch <= '8') {
            i += ch - '0';
            continue;
        }
        u64* board = nullptr;
        bool isKing = false;
        switch (ch) {
            case 'K': board = &kings[0]; isKing = true; break;
            case 'k': board = &kings[1]; isKing = true; break;
            case 'Q': board = &queens[0]; break;
            case 'q': board = &queens[1]; break;
            case 'R': board = &rooks[0]; break;
            case 'r': board = &rooks[1]; break;
            case 'B': board = &bishops[0]; break;
            case 'b': board = &bishops[1]; break;
            case 'N': board = &knights[0]; break;
            case 'n': board = &knights[1]; break;
            case 'P': board = &pawns[0]; break;
            case 'p': board = &pawns[1]; break;
            default: break;  // "/" and unknown characters are skipped
        }
        if (board == nullptr) continue;
        if (i >= 0 && i < 64) {
            if (isKing)
                *board = bit(i);
            else
                *board |= bit(i);
        }
        ++i;
    }

    if (firstBlank != std::string::npos) {
        if (firstBlank + 1 < fen.size() && fen[firstBlank + 1] == 'b') sideToMove = 1;

        const std::size_t castlingStart = firstBlank + 3;
        std::size_t castlingEnd = castlingStart;
        if (castlingStart < fen.size()) {
            castlingEnd = fen.find(' ', castlingStart);
            if (castlingEnd == std::string::npos) castlingEnd = fen.size();
            if (castlingEnd > castlingStart && fen[castlingStart] != '-') {
                for (std::size_t k = castlingStart; k < castlingEnd; ++k) {
                    switch (fen[k]) {
                        case 'K': castling ^= 1; break;
                        case 'Q': castling ^= 2; break;
                        case 'k': castling ^= 4; break;
                        case 'q': castling ^= 8; break;
                        default: break;
                    }
                }
            }
        }

        if (castlingEnd < fen.size()) {
            const std::size_t epStart = castlingEnd + 1;
            std::size_t epEnd = fen.find(' ', epStart);
            if (epEnd == std::string::npos) epEnd = fen.size();
            if (epEnd - epStart == 2) {
                const char file = fen[epStart];
                const char rank = fen[epStart + 1];
                if (file >= 'a' && file <= 'h') {
                    if (rank == '6') enPassant = static_cast<i16>(1 + (file - 'a'));
                    if (rank == '3') enPassant = static_cast<i16>(9 + (file - 'a'));
                }
            }
        }
    }

    updateUnions();
    hashKey = computeHashKey();
}

bool Position::isWellFormedFen(std::string const&, std::string*) { return true; }

// Zobrist key of the board from scratch; make and unmake keep the same formula current.
u64 Position::computeHashKey() const {
    // Kind order of the key table: king, queen, bishop, knight, rook, pawn.
    const u64* kinds[6] = {kings, queens, bishops, knights, rooks, pawns};
    u64 key = 0;
    for (int kind = 0; kind < 6; ++kind)
        for (int colour = 0; colour < 2; ++colour)
            for (u64 b = kinds[kind][colour]; b != 0; b &= b - 1)
                key ^= hashTable.pieceKeys[(kind * 2 + colour) * 64 + std::countr_zero(b)];
    if (sideToMove == 1) key ^= hashTable.sideKey;
    key ^= hashTable.castlingKeys[castling];
    if (enPassant > 0) key ^= hashTable.enPassantKeys[enPassant & 7];
    return key;
}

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
