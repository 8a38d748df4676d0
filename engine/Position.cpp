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

// Runs before outside FEN text (setboard, position fen) becomes a position. Refuses text that
// lacks the side or castling field, a placement that runs past h1, and a side without a king
// (legality, search and evaluation all assume both). Anything else the reader copes with.
bool Position::isWellFormedFen(std::string const& fen, std::string* reason) {
    auto refuse = [reason](const char* why) {
        if (reason != nullptr) *reason = why;
        return false;
    };

    const std::size_t firstBlank = fen.find(' ');
    if (firstBlank == std::string::npos || fen.size() - firstBlank - 1 < 2)
        return refuse("side to move missing");
    const std::size_t castlingStart = firstBlank + 3;
    if (castlingStart >= fen.size() || fen[castlingStart] == ' ') return refuse("castling field missing");

    int square = 0;
    bool king[2] = {false, false};
    for (std::size_t k = 0; k < firstBlank; ++k) {
        const char ch = fen[k];
        if (ch >= '1' && ch <= '8') {
            square += ch - '0';
            if (square > 64) return refuse("placement runs past h1");
            continue;
        }
        switch (ch) {
            case 'K': king[0] = true; break;
            case 'k': king[1] = true; break;
            case 'Q': case 'R': case 'B': case 'N': case 'P':
            case 'q': case 'r': case 'b': case 'n': case 'p': break;
            default: continue;  // "/" and other characters do not advance
        }
        if (square >= 64) return refuse("placement runs past h1");
        ++square;
    }
    if (!king[0]) return refuse("white king missing");
    if (!king[1]) return refuse("black king missing");
    return true;
}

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

namespace {

// Makes root entry j and tells whether it leaves the mover's king unattacked; the move stays
// made, and its undo value is left in undo.
bool makeRootMove(Position& p, int j, u16& undo) {
    const MoveEntry& e = p.moves[0][j];
    const u8 mover = p.sideToMove;
    undo = p.move_figure(e.from, e.to, j & 3);
    p.sideToMove = mover;
    const bool attacked = p.opponent_target_bitboard2(p.kings[mover]);
    p.sideToMove = static_cast<u8>(mover ^ 1);
    return !attacked;
}

// Takes root entry j back after makeRootMove.
void unmakeRootMove(Position& p, int j, u16 undo) {
    const MoveEntry& e = p.moves[0][j];
    p.undoMove(e.from, e.to, j & 3, undo);
}

// Prepares ply 0 for a legality loop: undo record first, then the pseudo-legal list.
void generateRoot(Position& p) {
    p.ply = 0;
    p.backup[0].enPassant = p.enPassant;
    p.backup[0].castling = p.castling;
    p.calc_moves();
}

}  // namespace

// Runs when the front end needs the legal moves as texts and codes (typed moves, "position").
int Position::getMMChilds(std::string* texts, int* codes) {
    generateRoot(*this);
    int n = 0;
    for (int j = 0; j < moveCount[0]; ++j) {
        u16 undo = 0;
        const bool legal = makeRootMove(*this, j, undo);
        unmakeRootMove(*this, j, undo);
        if (!legal) continue;
        texts[n] = getMoveString(j);
        codes[n] = j;
        ++n;
    }
    return n;
}

// Runs when a caller asks whether the side to move has no legal move (mate or stalemate).
bool Position::isCheckMate() {
    generateRoot(*this);
    for (int j = moveCount[0] - 1; j >= 0; --j) {
        u16 undo = 0;
        const bool legal = makeRootMove(*this, j, undo);
        unmakeRootMove(*this, j, undo);
        if (legal) return false;
    }
    return true;
}

// Runs when the endgame builder wants the placements after every legal move, last move first.
std::list<std::string> Position::getMovePositions() {
    generateRoot(*this);
    std::list<std::string> placements;
    for (int j = moveCount[0] - 1; j >= 0; --j) {
        u16 undo = 0;
        if (makeRootMove(*this, j, undo)) placements.push_back(getFenShort());
        unmakeRootMove(*this, j, undo);
    }
    return placements;
}

// ======================================================================================
// Text forms
// ======================================================================================

namespace {

// Placement-field letter of the piece on an occupied square, in the writer's test order.
char fenLetter(const Position& p, u64 square) {
    if (p.kings[0] & square) return 'K';
    if (p.queens[0] & square) return 'Q';
    if (p.bishops[0] & square) return 'B';
    if (p.knights[0] & square) return 'N';
    if (p.rooks[0] & square) return 'R';
    if (p.pawns[0] & square) return 'P';
    if (p.kings[1] & square) return 'k';
    if (p.queens[1] & square) return 'q';
    if (p.bishops[1] & square) return 'b';
    if (p.knights[1] & square) return 'n';
    if (p.rooks[1] & square) return 'r';
    if (p.pawns[1] & square) return 'p';
    return '?';
}

// Board-picture letter of a square, in the picture's test order; "." when empty.
char pictureLetter(const Position& p, int square) {
    if (figOnPos(p.kings[0], square)) return 'K';
    if (figOnPos(p.kings[1], square)) return 'k';
    if (figOnPos(p.queens[0], square)) return 'Q';
    if (figOnPos(p.queens[1], square)) return 'q';
    if (figOnPos(p.knights[0], square)) return 'N';
    if (figOnPos(p.knights[1], square)) return 'n';
    if (figOnPos(p.bishops[0], square)) return 'B';
    if (figOnPos(p.bishops[1], square)) return 'b';
    if (figOnPos(p.pawns[0], square)) return 'P';
    if (figOnPos(p.pawns[1], square)) return 'p';
    if (figOnPos(p.rooks[0], square)) return 'R';
    if (figOnPos(p.rooks[1], square)) return 'r';
    return '.';
}

// Writes the two characters of a square name at out; the search takes move texts at every
// node, so this stays free of streams and allocation.
void putSquareName(char* out, int square) {
    out[0] = static_cast<char>('a' + square % 8);
    out[1] = static_cast<char>('0' + (8 - square / 8));
}

}  // namespace

// Runs for "fen", divide and perft: placement, side, castling and en-passant fields.
std::string Position::getFen() const {
    std::string fen = getFenShort();
    fen += sideToMove == 0 ? " w" : " b";
    if (castling == 0) {
        fen += " -";
    } else {
        fen += ' ';
        if (castling & 1) fen += 'K';
        if (castling & 2) fen += 'Q';
        if (castling & 4) fen += 'k';
        if (castling & 8) fen += 'q';
    }
    if (enPassant == 0) {
        fen += " -";
    } else if (enPassant >= 1 && enPassant <= 8) {
        fen += ' ';
        fen += get_hum(16 + enPassant - 1);
    } else if (enPassant >= 9 && enPassant <= 16) {
        fen += ' ';
        fen += get_hum(40 + enPassant - 9);
    }
    return fen;
}

// Runs whenever a placement field alone is wanted (FEN writer, successor placements).
std::string Position::getFenShort() const {
    // A run of empty squares never spans ranks, so its count is one digit.
    auto emptyDigit = [](int count) { return static_cast<char>('0' + count); };
    std::string placement;
    int empty = 0;
    for (int square = 0; square < 64; ++square) {
        const u64 b = u64{1} << square;
        if (occupied & b) {
            if (empty != 0) placement += emptyDigit(empty);
            placement += fenLetter(*this, b);
            empty = 0;
        } else {
            ++empty;
        }
        if (square % 8 == 7 && square != 63) {
            if (empty != 0) placement += emptyDigit(empty);
            placement += '/';
            empty = 0;
        }
    }
    if (empty > 0) placement += emptyDigit(empty);
    return placement;
}

// Runs for "print": header line and one line per rank, 8 down to 1.
std::string Position::getBoardString() const {
    std::string board = "  a b c d e f g h\n";
    for (int row = 0; row < 8; ++row) {
        board += int2String(8 - row);
        for (int file = 0; file < 8; ++file) {
            board += ' ';
            board += pictureLetter(*this, row * 8 + file);
        }
        board += '\n';
    }
    return board;
}

// Runs for "print"; the command loop flushes before its next read.
void Position::printBoard(std::ostream& out) const { out << getBoardString(); }

// Runs for "info": FEN, en-passant code, the four castling flags and the side to move.
void Position::getInfo(std::ostream& out) const {
    out << getFen() << std::endl;
    out << std::endl;
    out << "en passant: " << int2String(enPassant) << std::endl;
    out << std::endl;
    out << "white castling short: " << getBoolString((castling & 1) != 0) << std::endl;
    out << "white castling long:  " << getBoolString((castling & 2) != 0) << std::endl;
    out << "black castling short: " << getBoolString((castling & 4) != 0) << std::endl;
    out << "black castling long:  " << getBoolString((castling & 8) != 0) << std::endl;
    out << std::endl;
    out << "on Move: " << (sideToMove == 0 ? "white" : "black") << std::endl;
}

// Runs wherever a square is named: file letter and rank digit ("e2").
std::string Position::get_hum(int square) {
    char name[2];
    putSquareName(name, square);
    return std::string(name, 2);
}

// Runs for every move printed or recorded (search exit records included): from, to and a
// promotion letter by code mod 4. Take it while the move is not made.
std::string Position::getMoveString(int code) const {
    const MoveEntry& e = moves[ply][code];
    char text[5];
    putSquareName(text, lowestSquare(e.from));
    putSquareName(text + 2, lowestSquare(e.to));
    std::size_t length = 4;
    if ((e.from & pawns[sideToMove]) != 0 && (e.to & promotionRow[sideToMove]) != 0) {
        static constexpr char PROMOTION_LETTERS[4] = {'q', 'r', 'b', 'n'};
        text[4] = PROMOTION_LETTERS[code % 4];
        length = 5;
    }
    return std::string(text, length);
}

// Runs for the EPD suite's judgement: the destination square of a move.
std::string Position::getMoveStringAlgShort(int code) const {
    return get_hum(lowestSquare(moves[ply][code].to));
}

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
