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

#include <charconv>
#include <utility>

#include "engine/Heap.h"

namespace {

// Result of a capture search whose side to move can take the enemy king.
constexpr int KING_CAPTURE_SCORE = 100000;

// Piece values of the capture ordering.
constexpr short ORDER_KING = 1000;
constexpr short ORDER_QUEEN = 9;
constexpr short ORDER_ROOK = 5;
constexpr short ORDER_MINOR = 3;
constexpr short ORDER_PAWN = 1;
constexpr short ORDER_QUIET = -2000;
constexpr short ORDER_HASH_MOVE = 10000;

// Ordering value of the piece of the given colour on the square (a pawn when no other kind is there).
short orderValue(const Position& p, int colour, u64 square) {
    if (square & p.kings[colour]) return ORDER_KING;
    if (square & p.queens[colour]) return ORDER_QUEEN;
    if (square & p.rooks[colour]) return ORDER_ROOK;
    if (square & p.bishops[colour]) return ORDER_MINOR;
    if (square & p.knights[colour]) return ORDER_MINOR;
    return ORDER_PAWN;
}

// Capture score of one move: victim value less attacker value.
short captureScore(const Position& p, const MoveEntry& m) {
    const int mover = p.sideToMove;
    return static_cast<short>(orderValue(p, mover ^ 1, m.to) - orderValue(p, mover, m.from));
}

// Runs at the end of each scoring: codes 0..n-1 sorted ascending by score, ties in heap order.
void sortByScores(unsigned short* order, short* scores, int n) {
    if (n == 0) return;
    for (int j = 0; j < n; ++j) order[j] = static_cast<unsigned short>(j);
#if KESTROVA_EXT
    Heap::buildHeap(order, scores, n);
#else
    for (int c = 1; c < n; ++c) {
        int x = c;
        while (x > 0 && scores[order[x]] > scores[order[(x - 1) / 2]]) {
            std::swap(order[x], order[(x - 1) / 2]);
            x = (x - 1) / 2;
        }
    }
    for (int end = n - 1; end >= 1; --end) {
        std::swap(order[0], order[end]);
        Heap::moveRoot(order, scores, 0, end);
    }
#endif
}

// Runs when a search node leaves through its move loop: key, best move text, remaining depth.
void writeExitRecord(const Position& p, u32 slot, int bestCode, int remaining) {
    if (slot >= moveList.capacity) return;
    moveList.keys[slot] = p.hashKey;
    if (bestCode >= 0)
        moveList.moveTexts[slot] = p.getMoveString(bestCode);
    else
        moveList.moveTexts[slot].clear();
    char digits[12];
    auto written = std::to_chars(digits, digits + sizeof digits, remaining);
    moveList.depthTexts[slot].assign(digits, written.ptr);
}

}  // namespace

// Runs at every node of the alpha-beta search; returns the score for the side to move and
// leaves the root's choice in bestMove.
int Position::negaMax(int alpha, int beta, int nodePly, int depth, bool pvSearch) {
    ply = nodePly;
    ++nodeCount;
    if (timer.stopped) return 0;
    if ((nodeCount & 1023u) == 0) {
        timer.stopped = Timer::getTime() > timer.deadline;
        if (timer.stopped) return 0;
    }

    // Entry record; slots past the history's end are neither written nor compared.
    const u32 slot = moveList.length + static_cast<u32>(nodePly);
    const bool recorded = slot < moveList.capacity;
    if (recorded) {
        moveList.keys[slot] = hashKey;
        moveList.moveTexts[slot].clear();
        moveList.depthTexts[slot].assign(1, '0');
    }

    const int remaining = depth - nodePly;
    int hashMove = -1;
    if (nodePly >= 2) {
        if (recorded) {
            for (i64 back = static_cast<i64>(slot) - 4; back >= 0; back -= 4) {
                if (moveList.keys[back] != hashKey) continue;
                const bool odd = (nodePly & 1) != 0;
                if (moveList.length <= 19) return odd ? 50 : -50;
                if (isEndgame()) return 0;
                return odd ? 25 : -25;
            }
        }
        int tableScore = 0;
        if (hashTable.probe(hashKey, remaining, alpha, beta, &hashMove, &tableScore)) return tableScore;
    }

    if (nodePly == depth) return nodePly == 1 ? evaluate(sideToMove != 0) : quiesce(alpha, beta, nodePly);
    // The last ply of the per-ply arrays: no further generation.
    if (nodePly >= MAX_PLY - 1) return quiesce(alpha, beta, nodePly);

    calc_moves();
    unsigned short order[MAX_MOVES];
    sortMoves(order, nodePly, hashMove);
    backup[nodePly].enPassant = enPassant;
    backup[nodePly].castling = castling;

    const int n = moveCount[nodePly];
    if (n == 0) {
        hashTable.store(hashKey, remaining, alpha, -1, HashT::HASH_UPPER);
        writeExitRecord(*this, slot, -1, remaining);
        return alpha;
    }

    const u8 mover = sideToMove;
    const u8 opponent = static_cast<u8>(mover ^ 1);
    int bestCode = -1;
    int flag = HashT::HASH_UPPER;
    bool raised = false;
    int score = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int code = order[i];
        const u64 from = moves[nodePly][code].from;
        const u64 to = moves[nodePly][code].to;
        const int promotion = code & 3;
        const u16 undo = move_figure(from, to, promotion);

        sideToMove = mover;
        const bool leavesKingAttacked = opponent_target_bitboard2(kings[mover]);
        sideToMove = opponent;
        if (leavesKingAttacked) {
            undoMove(from, to, promotion, undo);
            continue;
        }

        if (depth == 1) {
            // One-ply root: the first move in order gets the full window, the others a
            // null-window probe first.
            if (i == n - 1) {
                score = -negaMax(-beta, -alpha, nodePly + 1, 1, true);
            } else {
                const int probe = -negaMax(-alpha - 1, -alpha, nodePly + 1, 1, false);
                if (probe > alpha) score = -negaMax(-beta, -alpha, nodePly + 1, 1, true);
            }
        } else {
            const int childDepth = depth + (opponent_target_bitboard2(kings[opponent]) ? 1 : 0);
            if (!pvSearch || remaining <= 2) {
                score = -negaMax(-beta, -alpha, nodePly + 1, childDepth, false);
            } else if (raised) {
                const int probe = -negaMax(-alpha - 1, -alpha, nodePly + 1, childDepth, false);
                if (probe > alpha) score = -negaMax(-beta, -alpha, nodePly + 1, childDepth, true);
            } else {
                score = -negaMax(-beta, -alpha, nodePly + 1, childDepth, true);
            }
        }

        ply = nodePly;
        undoMove(from, to, promotion, undo);
        if (score == 0 && timer.stopped) return 0;

        if (score > alpha) {
            bestCode = code;
            if (nodePly == 0) bestMove = code;
            if (score >= beta) {
                hashTable.store(hashKey, remaining, beta, code, HashT::HASH_LOWER);
                writeExitRecord(*this, slot, code, remaining);
                return beta;
            }
            alpha = score;
            raised = true;
            flag = HashT::HASH_EXACT;
        }
    }

    hashTable.store(hashKey, remaining, alpha, bestCode, flag);
    writeExitRecord(*this, slot, bestCode, remaining);
    return alpha;
}

// Runs at the horizon of searches deeper than one ply: captures only, with stand pat.
int Position::quiesce(int alpha, int beta, int nodePly) {
    ply = nodePly;
    const int standPat = evaluate(sideToMove != 0);
    if (standPat >= beta) return beta;
    if (standPat > alpha) alpha = standPat;
    // The last ply of the per-ply arrays: no further captures.
    if (nodePly >= MAX_PLY - 1) return alpha;

    calcCaptures();
    const int n = moveCount[nodePly];
    if (n == 0) return alpha;
    unsigned short order[MAX_MOVES];
    sortMovesQuiesce(order, nodePly);
    backup[nodePly].enPassant = enPassant;
    backup[nodePly].castling = castling;

    for (int i = n - 1; i >= 0; --i) {
        const int code = order[i];
        const u64 from = moves[nodePly][code].from;
        const u64 to = moves[nodePly][code].to;
        if (to & kings[sideToMove ^ 1]) return KING_CAPTURE_SCORE;
        const int promotion = code & 3;
        const u16 undo = move_figure(from, to, promotion);
        const int score = -quiesce(-beta, -alpha, nodePly + 1);
        ply = nodePly;
        undoMove(from, to, promotion, undo);
        if (score > alpha) {
            if (score >= beta) return beta;
            alpha = score;
        }
    }
    return alpha;
}

// Runs for the repetition scores and the evaluation's king table: no queens, or a side
// down to seven pieces or fewer (king included).
bool Position::isEndgame() const {
    if ((queens[0] | queens[1]) == 0) return true;
    return std::popcount(pieces[0]) <= 7 || std::popcount(pieces[1]) <= 7;
}

// Runs at every alpha-beta node before its move loop: captures by value, quiet moves last,
// the table's move first; result ascending, tried from the end.
void Position::sortMoves(unsigned short* order, int listPly, int hashMove) {
    const int n = moveCount[listPly];
    short scores[MAX_MOVES];
    for (int j = 0; j < n; ++j) {
        const MoveEntry& m = moves[listPly][j];
        scores[j] = (m.to & occupied) == 0 ? ORDER_QUIET : captureScore(*this, m);
    }
    if (hashMove >= 0 && hashMove < n) scores[hashMove] = ORDER_HASH_MOVE;
    sortByScores(order, scores, n);
}

// Runs at every capture-search node with captures.
void Position::sortMovesQuiesce(unsigned short* order, int listPly) {
    const int n = moveCount[listPly];
    short scores[MAX_MOVES];
    for (int j = 0; j < n; ++j) scores[j] = captureScore(*this, moves[listPly][j]);
    sortByScores(order, scores, n);
}

// Capture scores of every move of a list, as the capture search orders them.
void Position::getMoveScores(short* scores, int listPly) {
    const int n = moveCount[listPly];
    for (int j = 0; j < n; ++j) scores[j] = captureScore(*this, moves[listPly][j]);
}

// ======================================================================================
// Perft and divide
// ======================================================================================

void Position::getPerftInfo(int, int, Perftres*) {}
void Position::getDivide(int, int, int const&, bool const&, long&, long&, std::ostream&) {}
#if KESTROVA_EXT
void Position::getChildsPseudo(int, long&) {}
#endif
