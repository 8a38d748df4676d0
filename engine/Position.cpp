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

#include "tools/Perft.h"

namespace {

// Runs once per perft node: the squares a move must touch (as from- or to-square) to be able
// to check the king on `square`: each ray out of it up to and including its first occupied
// square, and the knight squares around it. Castling and en passant move a third piece and
// are tested regardless.
u64 perftCheckSquares(const Position& p, int square) {
    u64 mask = 0;
    const auto walk = [&](const u64* ray, const int* first, const int* last) {
        for (int k = first[square]; k < last[square]; ++k) {
            mask |= ray[k];
            if (ray[k] & p.occupied) break;
        }
    };
    walk(Position::TARGET_Nx, Position::TARGET_Nx_FROM, Position::TARGET_Nx_TO);
    walk(Position::TARGET_Ex, Position::TARGET_Ex_FROM, Position::TARGET_Ex_TO);
    walk(Position::TARGET_Sx, Position::TARGET_Sx_FROM, Position::TARGET_Sx_TO);
    walk(Position::TARGET_Wx, Position::TARGET_Wx_FROM, Position::TARGET_Wx_TO);
    walk(Position::TARGET_NEx, Position::TARGET_NEx_FROM, Position::TARGET_NEx_TO);
    walk(Position::TARGET_SEx, Position::TARGET_SEx_FROM, Position::TARGET_SEx_TO);
    walk(Position::TARGET_SWx, Position::TARGET_SWx_FROM, Position::TARGET_SWx_TO);
    walk(Position::TARGET_NWx, Position::TARGET_NWx_FROM, Position::TARGET_NWx_TO);
    for (int k = Position::KN_TARGET3x_FROM[square]; k < Position::KN_TARGET3x_TO[square]; ++k)
        mask |= Position::KN_TARGET3x[k];
    return mask;
}

// Runs for each checking move perft counts: whether the side to move has a legal move. King
// steps are tried first, straight from the target table, since most checks leave one; only
// then is the whole list generated. Works at `ply` (free below the counting ply) and takes
// every move back.
bool perftHasLegalMove(Position& p, int ply) {
    p.ply = ply;
    p.backup[ply].enPassant = p.enPassant;
    p.backup[ply].castling = p.castling;
    const u8 mover = p.sideToMove;
    const u8 enemy = static_cast<u8>(mover ^ 1);
    // Makes one move, tests it and takes it back.
    const auto legal = [&](u64 from, u64 to, int promotion) {
        const u16 undo = p.move_figure(from, to, promotion);
        p.sideToMove = mover;
        const bool illegal = p.opponent_target_bitboard2(p.kings[mover]);
        p.sideToMove = enemy;
        p.undoMove(from, to, promotion, undo);
        return !illegal;
    };

    const u64 king = p.kings[mover];
    if (king != 0) {
        const int square = Position::lowestSquare(king);
        for (int k = Position::K_TARGET2x_FROM[square]; k < Position::K_TARGET2x_TO[square]; ++k) {
            const u64 to = Position::K_TARGET2x[k];
            if ((to & p.pieces[mover]) == 0 && legal(Position::BIN[square], to, 0)) return true;
        }
    }

    p.calc_moves();
    const int count = p.moveCount[ply];
    for (int i = 0; i < count; ++i) {
        if (legal(p.moves[ply][i].from, p.moves[ply][i].to, i & 3)) return true;
    }
    return false;
}

}  // namespace

// Runs at every node of a perft count: counts the legal moves of this node into row
// depth - 1 of `res` and descends until maxDepth. Uses plies depth - 1 and, for the mate
// test of checking moves, depth.
void Position::getPerftInfo(int depth, int maxDepth, Perftres* res) {
    const int p = depth - 1;
    ply = p;
    backup[p].enPassant = enPassant;
    backup[p].castling = castling;
    calc_moves();

    const u8 mover = sideToMove;
    const u8 enemy = static_cast<u8>(mover ^ 1);

    // A move that touches none of these squares cannot check the enemy king. At the root the
    // enemy king may already stand attacked (FEN text), and then every move is tested.
    u64 checkSquares = 0;
    if (kings[enemy] != 0) {
        checkSquares = perftCheckSquares(*this, lowestSquare(kings[enemy]));
        if (depth == 1) {
            sideToMove = enemy;
            if (opponent_target_bitboard2(kings[enemy])) checkSquares = ~u64{0};
            sideToMove = mover;
        }
    }

    // The only squares a castling or an en-passant capture of this node can land on: the
    // castling destinations whose right is set and the en-passant square.
    u64 specialTargets = 0;
    if (mover == 0) {
        if (castling & 1) specialTargets |= BIN[62];
        if (castling & 2) specialTargets |= BIN[58];
        if (enPassant >= 1 && enPassant <= 8) specialTargets |= BIN[16 + enPassant - 1];
    } else {
        if (castling & 4) specialTargets |= BIN[6];
        if (castling & 8) specialTargets |= BIN[2];
        if (enPassant >= 9 && enPassant <= 16) specialTargets |= BIN[40 + enPassant - 9];
    }

    // Kept in locals while the loop runs; deeper nodes count into rows of their own.
    i64 leaves = 0, captures = 0, checks = 0, mates = 0, enPassants = 0, promotions = 0, castlings = 0;
    const int count = moveCount[p];
    for (int i = 0; i < count; ++i) {
        const u64 from = moves[p][i].from;
        const u64 to = moves[p][i].to;
        const u16 undo = move_figure(from, to, i & 3);
        sideToMove = mover;
        const bool illegal = opponent_target_bitboard2(kings[mover]);
        sideToMove = enemy;
        if (illegal) {
            undoMove(from, to, i & 3, undo);
            continue;
        }
        ++leaves;
        // Castling and en passant take nothing off their to-square and return 0: a king two
        // files over, a pawn landing diagonally.
        bool special = false;
        if (undo != 0) {
            captures += (undo & 15) != 0;
            promotions += undo >> 15;
        } else if (to & specialTargets) {
            if (pawns[mover] & to) {
                special = to == from << 7 || to == from << 9 || to == from >> 7 || to == from >> 9;
                enPassants += special;
            } else if (kings[mover] & to) {
                special = to == from << 2 || to == from >> 2;
                castlings += special;
            }
        }
        if ((special || ((from | to) & checkSquares) != 0) && kings[enemy] != 0 &&
            opponent_target_bitboard2(kings[enemy])) {
            ++checks;
            if (!perftHasLegalMove(*this, depth)) ++mates;
            ply = p;
        }
        if (depth < maxDepth) {
            getPerftInfo(depth + 1, maxDepth, res);
            ply = p;
        }
        undoMove(from, to, i & 3, undo);
    }

    i64* row = res->counts[p];
    row[Perftres::leafCount] += leaves;
    row[Perftres::captureCount] += captures;
    row[Perftres::checkCount] += checks;
    row[Perftres::mateCount] += mates;
    row[Perftres::enPassantCount] += enPassants;
    row[Perftres::promotionCount] += promotions;
    row[Perftres::castlingCount] += castlings;
}

// Runs at every node of "divide"/"divide2": counts legal moves at the counting depths
// (every depth when cumulative, else maxDepth only) and prints one line per legal root move.
void Position::getDivide(int color, int depth, int const& maxDepth, bool const& cumulative, long& perMove,
                         long& grandTotal, std::ostream& out) {
    if (depth > maxDepth) return;
    const int p = depth - 1;
    ply = p;
    calc_moves();
    backup[p].enPassant = enPassant;
    backup[p].castling = castling;

    const u8 mover = sideToMove;
    const u8 enemy = static_cast<u8>(mover ^ 1);
    const bool root = depth == 1;
    const bool counting = cumulative || depth == maxDepth;
    const int count = moveCount[p];
    for (int j = 0; j < count; ++j) {
        const u64 from = moves[p][j].from;
        const u64 to = moves[p][j].to;
        // The promotion letter is read from the board, so the text is taken before the make.
        std::string text;
        if (root) text = getMoveString(j);
        const u16 undo = move_figure(from, to, j & 3);
        if (root) perMove = 0;
        sideToMove = mover;
        const bool illegal = opponent_target_bitboard2(kings[mover]);
        sideToMove = enemy;
        if (illegal) {
            if (counting) {
                --perMove;
                --grandTotal;
            }
        } else {
            if (depth < maxDepth) {
                getDivide(1 - color, depth + 1, maxDepth, cumulative, perMove, grandTotal, out);
                ply = p;
            }
            if (root) out << text << " " << perMove << "     " << getFen() << std::endl;
        }
        undoMove(from, to, j & 3, undo);
    }
    if (counting) {
        perMove += count;
        grandTotal += count;
    }
}

#if KESTROVA_EXT
// Runs at every node of the pseudo-legal count: generation at ply `remaining`, the last one
// (ply 0) only counted; nothing is tested for legality.
void Position::getChildsPseudo(int remaining, long& nodes) {
    ply = remaining;
    calc_moves();
    if (remaining <= 0) {
        nodes += moveCount[remaining];
        return;
    }
    doBackup();
    const int count = moveCount[remaining];
    for (int i = 0; i < count; ++i) {
        const u64 from = moves[remaining][i].from;
        const u64 to = moves[remaining][i].to;
        const u16 undo = move_figure(from, to, i & 3);
        getChildsPseudo(remaining - 1, nodes);
        ply = remaining;
        undoMove(from, to, i & 3, undo);
    }
}
#endif
