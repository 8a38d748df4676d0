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

namespace {

constexpr u64 RANK_1 = 0xFF00000000000000ULL;
constexpr u64 RANK_2 = 0x00FF000000000000ULL;
constexpr u64 RANK_7 = 0x000000000000FF00ULL;
constexpr u64 RANK_8 = 0x00000000000000FFULL;

// Derived masks for the attack test: whole rays per direction and the union of the
// knight and king runs. Directions 0..3 are N, W, NE, NW (toward lower squares),
// 4..7 are E, S, SE, SW (toward higher squares).
struct AttackMasks {
    u64 ray[8][64];
    u64 orthogonal[64];
    u64 diagonal[64];
    u64 knight[64];
    u64 king[64];
};

// Runs at compile time: walks every direction from every square.
constexpr AttackMasks makeAttackMasks() {
    AttackMasks m{};
    constexpr int fileStep[8] = {0, -1, 1, -1, 1, 0, 1, -1};
    constexpr int rankStep[8] = {1, 0, 1, 1, 0, -1, -1, -1};
    constexpr int knightFile[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    constexpr int knightRank[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = 8 - (s >> 3);
        for (int d = 0; d < 8; ++d) {
            int f = file + fileStep[d], r = rank + rankStep[d];
            while (f >= 0 && f < 8 && r >= 1 && r <= 8) {
                m.ray[d][s] |= 1ULL << ((8 - r) * 8 + f);
                f += fileStep[d];
                r += rankStep[d];
            }
        }
        m.orthogonal[s] = m.ray[0][s] | m.ray[1][s] | m.ray[4][s] | m.ray[5][s];
        m.diagonal[s] = m.ray[2][s] | m.ray[3][s] | m.ray[6][s] | m.ray[7][s];
        for (int k = 0; k < 8; ++k) {
            const int f = file + knightFile[k], r = rank + knightRank[k];
            if (f >= 0 && f < 8 && r >= 1 && r <= 8) m.knight[s] |= 1ULL << ((8 - r) * 8 + f);
        }
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr) {
                const int f = file + df, r = rank + dr;
                if ((df != 0 || dr != 0) && f >= 0 && f < 8 && r >= 1 && r <= 8)
                    m.king[s] |= 1ULL << ((8 - r) * 8 + f);
            }
    }
    return m;
}

constexpr AttackMasks MASKS = makeAttackMasks();

// Runs inside every attack test: true when a piece in `attackers` is the nearest
// occupied square on one of the four rays d0..d3 of s (d0, d1 toward lower squares,
// d2, d3 toward higher ones).
inline bool sliderHits(int s, u64 occupied, u64 attackers, int d0, int d1, int d2, int d3) {
    u64 lowSide0 = MASKS.ray[d0][s] & occupied;
    u64 lowSide1 = MASKS.ray[d1][s] & occupied;
    u64 highSide0 = MASKS.ray[d2][s] & occupied;
    u64 highSide1 = MASKS.ray[d3][s] & occupied;
    // The nearest blocker is the highest bit toward lower squares and the lowest bit
    // toward higher squares; an empty ray contributes nothing.
    u64 nearest = std::bit_floor(lowSide0) | std::bit_floor(lowSide1) |
                  (highSide0 & (0 - highSide0)) | (highSide1 & (0 - highSide1));
    return (nearest & attackers) != 0;
}

// Runs for every attack test: is square s attacked by colour `us` XOR 1?
inline bool squareAttacked(Position const& p, int s, int us) {
    const int them = us ^ 1;
    if (((Position::PAWN_ATTACKS[us][s] & p.pawns[them]) | (MASKS.knight[s] & p.knights[them]) |
         (MASKS.king[s] & p.kings[them])) != 0)
        return true;
    const u64 straight = p.rooks[them] | p.queens[them];
    if ((MASKS.orthogonal[s] & straight) && sliderHits(s, p.occupied, straight, 0, 1, 4, 5)) return true;
    const u64 slanted = p.bishops[them] | p.queens[them];
    return (MASKS.diagonal[s] & slanted) && sliderHits(s, p.occupied, slanted, 2, 3, 6, 7);
}

// Runs once per generation with an en-passant code: the squares left and right of b.
constexpr u64 besideOnRank(u64 b) {
    return ((b << 1) & ~0x0101010101010101ULL) | ((b >> 1) & ~0x8080808080808080ULL);
}

// Runs for every generated entry: appends it unless the list is full.
inline void addMove(MoveEntry* list, int& n, u64 from, u64 to) {
    if (n < Position::MAX_MOVES) {
        list[n].from = from;
        list[n].to = to;
        ++n;
    }
}

// Runs for every pawn entry: four equal entries when it reaches the promotion rank.
inline void addPawnMove(MoveEntry* list, int& n, u64 from, u64 to, u64 promotionRank) {
    addMove(list, n, from, to);
    if (to & promotionRank) {
        addMove(list, n, from, to);
        addMove(list, n, from, to);
        addMove(list, n, from, to);
    }
}

// Runs per ray of a sliding piece: empty squares nearest first, then the blocker
// when it is an enemy piece.
inline void addRay(MoveEntry* list, int& n, u64 from, u64 const* targets, int begin, int end, u64 occupied,
                   u64 enemy) {
    for (int i = begin; i < end; ++i) {
        const u64 to = targets[i];
        if (to & occupied) {
            if (to & enemy) addMove(list, n, from, to);
            return;
        }
        addMove(list, n, from, to);
    }
}

// Runs per ray in capture generation: only the blocker, when it is an enemy piece.
inline void addRayCapture(MoveEntry* list, int& n, u64 from, u64 const* targets, int begin, int end,
                          u64 occupied, u64 enemy) {
    for (int i = begin; i < end; ++i) {
        const u64 to = targets[i];
        if (to & occupied) {
            if (to & enemy) addMove(list, n, from, to);
            return;
        }
    }
}

// Rays of one slider kind in generation order.
#define KESTROVA_RAY(DIR, ADD) \
    ADD(list, n, from, Position::TARGET_##DIR##x, Position::TARGET_##DIR##x_FROM[s], \
        Position::TARGET_##DIR##x_TO[s], occ, enemy)

}  // namespace

// Runs at every node of search and perft: all pseudo-legal moves into moves[ply].
void Position::calc_moves() {
    MoveEntry* list = moves[ply];
    int n = 0;
    const int us = sideToMove;
    const u64 own = pieces[us];
    const u64 enemy = pieces[us ^ 1];
    const u64 occ = occupied;
    const u64 promotionRank = promotionRow[us];

    // Pawns. One on rank 1 or 8 (only FEN text puts one there) has no targets.
    const u64* single = us ? TARGET_BLACK_V1 : TARGET_WHITE_V1;
    const u64* twice = us ? TARGET_BLACK_V2 : TARGET_WHITE_V2;
    const u64* towardH = us ? TARGET_BLACK_V3 : TARGET_WHITE_V3;
    const u64* towardA = us ? TARGET_BLACK_V4 : TARGET_WHITE_V4;
    const u64 startRank = us ? RANK_7 : RANK_2;
    // En passant: the target square and the pawns beside the captured pawn's square.
    // A target held by one of our own pieces gives no move.
    u64 epTarget = 0, epPawns = 0;
    if (us == 0 && enPassant >= 1 && enPassant <= 8) {
        epTarget = BIN[16 + enPassant - 1];
        epPawns = besideOnRank(epTarget << 8);
    } else if (us == 1 && enPassant >= 9 && enPassant <= 16) {
        epTarget = BIN[40 + enPassant - 9];
        epPawns = besideOnRank(epTarget >> 8);
    }
    if (epTarget & own) epPawns = 0;

    for (u64 bb = pawns[us] & ~(RANK_1 | RANK_8); bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        if (!(single[s] & occ)) addPawnMove(list, n, from, single[s], promotionRank);
        if (towardH[s] & enemy) addPawnMove(list, n, from, towardH[s], promotionRank);
        if (towardA[s] & enemy) addPawnMove(list, n, from, towardA[s], promotionRank);
        if ((from & startRank) && !((twice[s] | single[s]) & occ)) addMove(list, n, from, twice[s]);
        if (from & epPawns) addMove(list, n, from, epTarget);
    }

    for (u64 bb = rooks[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(N, addRay);
        KESTROVA_RAY(E, addRay);
        KESTROVA_RAY(S, addRay);
        KESTROVA_RAY(W, addRay);
    }
    for (u64 bb = bishops[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(NE, addRay);
        KESTROVA_RAY(SE, addRay);
        KESTROVA_RAY(SW, addRay);
        KESTROVA_RAY(NW, addRay);
    }
    for (u64 bb = queens[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(NE, addRay);
        KESTROVA_RAY(SE, addRay);
        KESTROVA_RAY(SW, addRay);
        KESTROVA_RAY(NW, addRay);
        KESTROVA_RAY(N, addRay);
        KESTROVA_RAY(E, addRay);
        KESTROVA_RAY(S, addRay);
        KESTROVA_RAY(W, addRay);
    }
    for (u64 bb = knights[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        for (int i = KN_TARGET3x_FROM[s]; i < KN_TARGET3x_TO[s]; ++i)
            if (!(KN_TARGET3x[i] & own)) addMove(list, n, from, KN_TARGET3x[i]);
    }

    // King and castling; a side without a king has neither.
    if (kings[us]) {
        const int s = lowestSquare(kings[us]);
        const u64 from = BIN[s];
        for (int i = K_TARGET2x_FROM[s]; i < K_TARGET2x_TO[s]; ++i)
            if (!(K_TARGET2x[i] & own)) addMove(list, n, from, K_TARGET2x[i]);

        // Castling: right, empty squares, and the three king squares not attacked.
#if KESTROVA_EXT
#define KESTROVA_SAFE(sq) !opponent_target_bitboard2(BIN[sq])
#else
#define KESTROVA_SAFE(sq) !squareAttacked(*this, sq, us)
#endif
        if (us == 0) {
            if ((castling & 1) && !(occ & (BIN[61] | BIN[62])) && KESTROVA_SAFE(60) && KESTROVA_SAFE(61) &&
                KESTROVA_SAFE(62))
                addMove(list, n, kings[0], BIN[62]);
            if ((castling & 2) && !(occ & (BIN[57] | BIN[58] | BIN[59])) && KESTROVA_SAFE(58) &&
                KESTROVA_SAFE(59) && KESTROVA_SAFE(60))
                addMove(list, n, kings[0], BIN[58]);
        } else {
            if ((castling & 4) && !(occ & (BIN[5] | BIN[6])) && KESTROVA_SAFE(4) && KESTROVA_SAFE(5) &&
                KESTROVA_SAFE(6))
                addMove(list, n, kings[1], BIN[6]);
            if ((castling & 8) && !(occ & (BIN[1] | BIN[2] | BIN[3])) && KESTROVA_SAFE(2) && KESTROVA_SAFE(3) &&
                KESTROVA_SAFE(4))
                addMove(list, n, kings[1], BIN[2]);
        }
#undef KESTROVA_SAFE
    }
    moveCount[ply] = static_cast<u16>(n);
}

// Runs at every node of the capture search: only the captures, in generation order.
void Position::calcCaptures() {
    MoveEntry* list = moves[ply];
    int n = 0;
    const int us = sideToMove;
    const u64 enemy = pieces[us ^ 1];
    const u64 occ = occupied;
    const u64 promotionRank = promotionRow[us];

    const u64* towardH = us ? TARGET_BLACK_V3 : TARGET_WHITE_V3;
    const u64* towardA = us ? TARGET_BLACK_V4 : TARGET_WHITE_V4;
    for (u64 bb = pawns[us] & ~(RANK_1 | RANK_8); bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        if (towardH[s] & enemy) addPawnMove(list, n, from, towardH[s], promotionRank);
        if (towardA[s] & enemy) addPawnMove(list, n, from, towardA[s], promotionRank);
    }
    for (u64 bb = rooks[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(N, addRayCapture);
        KESTROVA_RAY(E, addRayCapture);
        KESTROVA_RAY(S, addRayCapture);
        KESTROVA_RAY(W, addRayCapture);
    }
    for (u64 bb = bishops[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(NE, addRayCapture);
        KESTROVA_RAY(SE, addRayCapture);
        KESTROVA_RAY(SW, addRayCapture);
        KESTROVA_RAY(NW, addRayCapture);
    }
    for (u64 bb = queens[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        KESTROVA_RAY(NE, addRayCapture);
        KESTROVA_RAY(SE, addRayCapture);
        KESTROVA_RAY(SW, addRayCapture);
        KESTROVA_RAY(NW, addRayCapture);
        KESTROVA_RAY(N, addRayCapture);
        KESTROVA_RAY(E, addRayCapture);
        KESTROVA_RAY(S, addRayCapture);
        KESTROVA_RAY(W, addRayCapture);
    }
    for (u64 bb = knights[us]; bb; bb &= bb - 1) {
        const int s = lowestSquare(bb);
        const u64 from = BIN[s];
        for (int i = KN_TARGET3x_FROM[s]; i < KN_TARGET3x_TO[s]; ++i)
            if (KN_TARGET3x[i] & enemy) addMove(list, n, from, KN_TARGET3x[i]);
    }
    if (kings[us]) {
        const int s = lowestSquare(kings[us]);
        const u64 from = BIN[s];
        for (int i = K_TARGET2x_FROM[s]; i < K_TARGET2x_TO[s]; ++i)
            if (K_TARGET2x[i] & enemy) addMove(list, n, from, K_TARGET2x[i]);
    }
    moveCount[ply] = static_cast<u16>(n);
}

#undef KESTROVA_RAY

// Runs for every legality test: is the square of the lowest set bit attacked by the
// side not to move? An empty argument names no square and is never attacked.
bool Position::opponent_target_bitboard2(u64 const& square) const {
    if (!square) return false;
    return squareAttacked(*this, lowestSquare(square), sideToMove);
}

// ======================================================================================
// Make and unmake
// ======================================================================================

namespace {

// Key kinds, as the Zobrist layout orders them.
constexpr int KEY_KING = 0, KEY_QUEEN = 1, KEY_BISHOP = 2, KEY_KNIGHT = 3, KEY_ROOK = 4, KEY_PAWN = 5;

// Key kind of each promotion choice: queen, rook, bishop, knight.
constexpr int PROMOTION_KEY[4] = {KEY_QUEEN, KEY_ROOK, KEY_BISHOP, KEY_KNIGHT};

constexpr u64 E1 = 1ULL << 60, E8 = 1ULL << 4;
constexpr u64 CASTLE_TARGETS = (1ULL << 58) | (1ULL << 62) | (1ULL << 2) | (1ULL << 6);

// Rights left when a rook leaves or is taken on a square: a corner clears its own right.
constexpr u8 rookRightsMask(int s) {
    return s == 56 ? 13 : s == 63 ? 14 : s == 0 ? 7 : s == 7 ? 11 : 15;
}

// Rook squares of a castling move by the king's destination: {corner, square it jumps to}.
constexpr u64 castlingRookSquares(int kingTo) {
    return kingTo == 58 ? (1ULL << 56) | (1ULL << 59)
         : kingTo == 62 ? (1ULL << 63) | (1ULL << 61)
         : kingTo == 2  ? (1ULL << 0) | (1ULL << 3)
                        : (1ULL << 7) | (1ULL << 5);
}
constexpr int castlingRookFrom(int kingTo) {
    return kingTo == 58 ? 56 : kingTo == 62 ? 63 : kingTo == 2 ? 0 : 7;
}
constexpr int castlingRookTo(int kingTo) {
    return kingTo == 58 ? 59 : kingTo == 62 ? 61 : kingTo == 2 ? 3 : 5;
}

// Runs on every key change: the Zobrist key of one piece of one colour on one square.
inline u64 pieceKey(int kind, int colour, int square) {
    return hashTable.pieceKeys[(kind * 2 + colour) * 64 + square];
}

}  // namespace

// Runs for every move the search, perft and the front end play: makes the move in place
// and returns what the unmake needs (taken kind in bits 0-3, bit 15 for a promotion).
u16 Position::move_figure(u64 const& from, u64 const& to, int const& promotion) {
    const int us = sideToMove;
    const int them = us ^ 1;
    const int fromSq = lowestSquare(from);
    const int toSq = lowestSquare(to);
    const u64 move = from | to;
    const bool toWasEmpty = !(to & occupied);
    u64 key = hashKey;
    u16 result = 0;

    if (enPassant > 0) {
        key ^= hashTable.enPassantKeys[enPassant & 7];
        enPassant = 0;
    }
    key ^= hashTable.castlingKeys[castling];

    if (!toWasEmpty) {
        if (pawns[them] & to) {
            pawns[them] ^= to;
            key ^= pieceKey(KEY_PAWN, them, toSq);
            result = 1;
        } else if (knights[them] & to) {
            knights[them] ^= to;
            key ^= pieceKey(KEY_KNIGHT, them, toSq);
            result = 2;
        } else if (bishops[them] & to) {
            bishops[them] ^= to;
            key ^= pieceKey(KEY_BISHOP, them, toSq);
            result = 3;
        } else if (queens[them] & to) {
            queens[them] ^= to;
            key ^= pieceKey(KEY_QUEEN, them, toSq);
            result = 5;
        } else if (rooks[them] & to) {
            rooks[them] ^= to;
            key ^= pieceKey(KEY_ROOK, them, toSq);
            castling &= rookRightsMask(toSq);
            result = 4;
        } else if (kings[them] & to) {
            kings[them] ^= to;
            key ^= pieceKey(KEY_KING, them, toSq);
            result = 6;
        }
    }

    if (pawns[us] & from) {
        if (to & promotionRow[us]) {
            pawns[us] ^= from;
            key ^= pieceKey(KEY_PAWN, us, fromSq);
            switch (promotion & 3) {
                case 0: queens[us] |= to; break;
                case 1: rooks[us] |= to; break;
                case 2: bishops[us] |= to; break;
                default: knights[us] |= to; break;
            }
            key ^= pieceKey(PROMOTION_KEY[promotion & 3], us, toSq);
            result |= 0x8000;
        } else {
            if (toWasEmpty && ((fromSq ^ toSq) & 1)) {
                // En passant: the taken pawn stands beside, on the from-square's rank.
                const int takenSq = (fromSq & 56) | (toSq & 7);
                pawns[them] ^= BIN[takenSq];
                key ^= pieceKey(KEY_PAWN, them, takenSq);
            }
            pawns[us] ^= move;
            key ^= pieceKey(KEY_PAWN, us, fromSq) ^ pieceKey(KEY_PAWN, us, toSq);
            if ((fromSq ^ toSq) == 16) enPassant = static_cast<i16>((fromSq & 7) + (us ? 1 : 9));
        }
    } else if (queens[us] & from) {
        queens[us] ^= move;
        key ^= pieceKey(KEY_QUEEN, us, fromSq) ^ pieceKey(KEY_QUEEN, us, toSq);
    } else if (bishops[us] & from) {
        bishops[us] ^= move;
        key ^= pieceKey(KEY_BISHOP, us, fromSq) ^ pieceKey(KEY_BISHOP, us, toSq);
    } else if (knights[us] & from) {
        knights[us] ^= move;
        key ^= pieceKey(KEY_KNIGHT, us, fromSq) ^ pieceKey(KEY_KNIGHT, us, toSq);
    } else if (kings[us] & from) {
        kings[us] ^= move;
        key ^= pieceKey(KEY_KING, us, fromSq) ^ pieceKey(KEY_KING, us, toSq);
        if ((from & (E1 | E8)) && (to & CASTLE_TARGETS)) {
            rooks[us] ^= castlingRookSquares(toSq);
            key ^= pieceKey(KEY_ROOK, us, castlingRookFrom(toSq)) ^ pieceKey(KEY_ROOK, us, castlingRookTo(toSq));
            castling &= static_cast<u8>(castlingR1[us]);
        } else if (from & E1) {
            castling &= 12;
        } else if (from & E8) {
            castling &= 3;
        }
    } else if (rooks[us] & from) {
        rooks[us] ^= move;
        key ^= pieceKey(KEY_ROOK, us, fromSq) ^ pieceKey(KEY_ROOK, us, toSq);
        castling &= rookRightsMask(fromSq);
    }

    sideToMove = static_cast<u8>(them);
    pieces[0] = pawns[0] | knights[0] | bishops[0] | rooks[0] | queens[0] | kings[0];
    pieces[1] = pawns[1] | knights[1] | bishops[1] | rooks[1] | queens[1] | kings[1];
    occupied = pieces[0] | pieces[1];

    key ^= hashTable.sideKey ^ hashTable.castlingKeys[castling];
    if (enPassant > 0) key ^= hashTable.enPassantKeys[enPassant & 7];
    hashKey = key;
    return result;
}

// Runs after every made move of a tree walk, at the ply it was made at: takes the move
// back; rights and en-passant code come from backup[ply].
void Position::undoMove(u64 const& from, u64 const& to, int const& promotion, u16 const& undoInfo) {
    const int them = sideToMove;
    const int us = them ^ 1;
    const int fromSq = lowestSquare(from);
    const int toSq = lowestSquare(to);
    const u64 move = from | to;
    u64 key = hashKey ^ hashTable.sideKey ^ hashTable.castlingKeys[castling];
    sideToMove = static_cast<u8>(us);

    if (pawns[us] & to) {
        pawns[us] ^= move;
        key ^= pieceKey(KEY_PAWN, us, fromSq) ^ pieceKey(KEY_PAWN, us, toSq);
        if (undoInfo == 0 && ((fromSq ^ toSq) & 1)) {
            const int takenSq = (fromSq & 56) | (toSq & 7);
            pawns[them] ^= BIN[takenSq];
            key ^= pieceKey(KEY_PAWN, them, takenSq);
        }
    } else if (queens[us] & to) {
        queens[us] ^= move;
        key ^= pieceKey(KEY_QUEEN, us, fromSq) ^ pieceKey(KEY_QUEEN, us, toSq);
    } else if (bishops[us] & to) {
        bishops[us] ^= move;
        key ^= pieceKey(KEY_BISHOP, us, fromSq) ^ pieceKey(KEY_BISHOP, us, toSq);
    } else if (knights[us] & to) {
        knights[us] ^= move;
        key ^= pieceKey(KEY_KNIGHT, us, fromSq) ^ pieceKey(KEY_KNIGHT, us, toSq);
    } else if (kings[us] & to) {
        kings[us] ^= move;
        key ^= pieceKey(KEY_KING, us, fromSq) ^ pieceKey(KEY_KING, us, toSq);
        if ((from & (E1 | E8)) && (to & CASTLE_TARGETS)) {
            rooks[us] ^= castlingRookSquares(toSq);
            key ^= pieceKey(KEY_ROOK, us, castlingRookFrom(toSq)) ^ pieceKey(KEY_ROOK, us, castlingRookTo(toSq));
        }
    } else if (rooks[us] & to) {
        rooks[us] ^= move;
        key ^= pieceKey(KEY_ROOK, us, fromSq) ^ pieceKey(KEY_ROOK, us, toSq);
    }

    switch (undoInfo & 15) {
        case 1: pawns[them] |= to; key ^= pieceKey(KEY_PAWN, them, toSq); break;
        case 2: knights[them] |= to; key ^= pieceKey(KEY_KNIGHT, them, toSq); break;
        case 3: bishops[them] |= to; key ^= pieceKey(KEY_BISHOP, them, toSq); break;
        case 4: rooks[them] |= to; key ^= pieceKey(KEY_ROOK, them, toSq); break;
        case 5: queens[them] |= to; key ^= pieceKey(KEY_QUEEN, them, toSq); break;
        case 6: kings[them] |= to; key ^= pieceKey(KEY_KING, them, toSq); break;
        default: break;
    }

    if (undoInfo & 0x8000) {
        // The promoted piece went back to the from-square above; it turns into the pawn.
        pawns[us] |= from;
        switch (promotion & 3) {
            case 0: queens[us] ^= from; break;
            case 1: rooks[us] ^= from; break;
            case 2: bishops[us] ^= from; break;
            default: knights[us] ^= from; break;
        }
        key ^= pieceKey(KEY_PAWN, us, fromSq) ^ pieceKey(PROMOTION_KEY[promotion & 3], us, fromSq);
    }

    if (enPassant > 0) key ^= hashTable.enPassantKeys[enPassant & 7];
    enPassant = backup[ply].enPassant;
    castling = backup[ply].castling;
    pieces[0] = pawns[0] | knights[0] | bishops[0] | rooks[0] | queens[0] | kings[0];
    pieces[1] = pawns[1] | knights[1] | bishops[1] | rooks[1] | queens[1] | kings[1];
    occupied = pieces[0] | pieces[1];
    if (enPassant > 0) key ^= hashTable.enPassantKeys[enPassant & 7];
    key ^= hashTable.castlingKeys[castling];
    hashKey = key;
}

// Runs once per move loop, after generation and before the first make: the undo record.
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
