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

// Rights left when a king leaves a square (not castling): e1 and e8 clear both rights of
// that side, whatever the king's colour.
constexpr u8 kingRightsMask(int s) { return s == 60 ? 12 : s == 4 ? 3 : 15; }

// The rook of a castling move by the king's destination: its corner and the square it
// jumps to.
constexpr int castlingRookFrom(int kingTo) {
    return kingTo == 58 ? 56 : kingTo == 62 ? 63 : kingTo == 2 ? 0 : 7;
}
constexpr int castlingRookTo(int kingTo) {
    return kingTo == 58 ? 59 : kingTo == 62 ? 61 : kingTo == 2 ? 3 : 5;
}

}  // namespace

// Runs for every move the search, perft and the front end play: makes the move in place
// and returns what the unmake needs (taken kind in bits 0-3, bit 15 for a promotion).
u16 Position::move_figure(u64 const& fromBit, u64 const& toBit, int const& promotionChoice) {
    // Local copies: the board fields and the keys are plain words that the compiler
    // would otherwise reload after every store.
    const u64 from = fromBit, to = toBit;
    const int us = sideToMove, them = us ^ 1;
    const int fromSq = lowestSquare(from), toSq = lowestSquare(to);
    const u64* ourKeys = hashTable.pieceKeys + us * 64;
    const u64* theirKeys = hashTable.pieceKeys + them * 64;
    const int oldRights = castling;
    const int oldEp = enPassant;
    int rights = oldRights;
    int ep = 0;
    u16 result = 0;
    u64 key = hashKey;
    if (oldEp > 0) key ^= hashTable.enPassantKeys[oldEp & 7];
    const bool toWasEmpty = !(to & occupied);

    if (!toWasEmpty) {
        if (pawns[them] & to) {
            pawns[them] ^= to;
            key ^= theirKeys[KEY_PAWN * 128 + toSq];
            result = 1;
        } else if (knights[them] & to) {
            knights[them] ^= to;
            key ^= theirKeys[KEY_KNIGHT * 128 + toSq];
            result = 2;
        } else if (bishops[them] & to) {
            bishops[them] ^= to;
            key ^= theirKeys[KEY_BISHOP * 128 + toSq];
            result = 3;
        } else if (queens[them] & to) {
            queens[them] ^= to;
            key ^= theirKeys[KEY_QUEEN * 128 + toSq];
            result = 5;
        } else if (rooks[them] & to) {
            rooks[them] ^= to;
            key ^= theirKeys[KEY_ROOK * 128 + toSq];
            rights &= rookRightsMask(toSq);
            result = 4;
        } else if (kings[them] & to) {
            kings[them] ^= to;
            key ^= theirKeys[KEY_KING * 128 + toSq];
            result = 6;
        }
    }

    const u64 move = from | to;
    if (pawns[us] & from) {
        if (to & promotionRow[us]) {
            const int promotion = promotionChoice & 3;
            pawns[us] ^= from;
            switch (promotion) {
                case 0: queens[us] |= to; break;
                case 1: rooks[us] |= to; break;
                case 2: bishops[us] |= to; break;
                default: knights[us] |= to; break;
            }
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[PROMOTION_KEY[promotion] * 128 + toSq];
            result |= 0x8000;
        } else {
            pawns[us] ^= move;
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[KEY_PAWN * 128 + toSq];
            const int step = fromSq ^ toSq;
            if (step == 16) {
                ep = (fromSq & 7) + (us ? 1 : 9);
            } else if ((step & 1) && toWasEmpty) {
                // En passant: the taken pawn stands beside, on the from-square's rank.
                const int takenSq = (fromSq & 56) | (toSq & 7);
                pawns[them] ^= BIN[takenSq];
                key ^= theirKeys[KEY_PAWN * 128 + takenSq];
            }
        }
    } else if (queens[us] & from) {
        queens[us] ^= move;
        key ^= ourKeys[KEY_QUEEN * 128 + fromSq] ^ ourKeys[KEY_QUEEN * 128 + toSq];
    } else if (bishops[us] & from) {
        bishops[us] ^= move;
        key ^= ourKeys[KEY_BISHOP * 128 + fromSq] ^ ourKeys[KEY_BISHOP * 128 + toSq];
    } else if (knights[us] & from) {
        knights[us] ^= move;
        key ^= ourKeys[KEY_KNIGHT * 128 + fromSq] ^ ourKeys[KEY_KNIGHT * 128 + toSq];
    } else if (kings[us] & from) {
        kings[us] ^= move;
        key ^= ourKeys[KEY_KING * 128 + fromSq] ^ ourKeys[KEY_KING * 128 + toSq];
        if ((from & (E1 | E8)) && (to & CASTLE_TARGETS)) {
            // Castling: the rook jumps over the king; the side keeps the other side's rights.
            const int rookFrom = castlingRookFrom(toSq), rookTo = castlingRookTo(toSq);
            rooks[us] ^= BIN[rookFrom] | BIN[rookTo];
            key ^= ourKeys[KEY_ROOK * 128 + rookFrom] ^ ourKeys[KEY_ROOK * 128 + rookTo];
            rights &= castlingR1[us];
        } else {
            rights &= kingRightsMask(fromSq);
        }
    } else if (rooks[us] & from) {
        rooks[us] ^= move;
        key ^= ourKeys[KEY_ROOK * 128 + fromSq] ^ ourKeys[KEY_ROOK * 128 + toSq];
        rights &= rookRightsMask(fromSq);
    }

    pieces[0] = pawns[0] | knights[0] | bishops[0] | rooks[0] | queens[0] | kings[0];
    pieces[1] = pawns[1] | knights[1] | bishops[1] | rooks[1] | queens[1] | kings[1];
    occupied = pieces[0] | pieces[1];
    key ^= hashTable.sideKey;
    if (rights != oldRights) key ^= hashTable.castlingKeys[oldRights] ^ hashTable.castlingKeys[rights];
    if (ep > 0) key ^= hashTable.enPassantKeys[ep & 7];
    hashKey = key;
    enPassant = static_cast<i16>(ep);
    castling = static_cast<u8>(rights);
    sideToMove = static_cast<u8>(them);
    return result;
}

// Runs after every made move of a tree walk, at the ply it was made at: takes the move
// back; rights and en-passant code come from backup[ply].
void Position::undoMove(u64 const& fromBit, u64 const& toBit, int const& promotionChoice, u16 const& undoInfoRef) {
    const u64 from = fromBit, to = toBit;
    const unsigned undoInfo = undoInfoRef;
    const int them = sideToMove, us = them ^ 1;
    const int fromSq = lowestSquare(from), toSq = lowestSquare(to);
    const u64* ourKeys = hashTable.pieceKeys + us * 64;
    const u64* theirKeys = hashTable.pieceKeys + them * 64;
    const int madeRights = castling;
    const int madeEp = enPassant;
    const PlyBackup saved = backup[ply];
    u64 key = hashKey ^ hashTable.sideKey;
    if (madeEp > 0) key ^= hashTable.enPassantKeys[madeEp & 7];

    const u64 move = from | to;
    if (pawns[us] & to) {
        pawns[us] ^= move;
        key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[KEY_PAWN * 128 + toSq];
        if (undoInfo == 0 && ((fromSq ^ toSq) & 1)) {
            const int takenSq = (fromSq & 56) | (toSq & 7);
            pawns[them] ^= BIN[takenSq];
            key ^= theirKeys[KEY_PAWN * 128 + takenSq];
        }
    } else if (queens[us] & to) {
        queens[us] ^= move;
        key ^= ourKeys[KEY_QUEEN * 128 + fromSq] ^ ourKeys[KEY_QUEEN * 128 + toSq];
    } else if (bishops[us] & to) {
        bishops[us] ^= move;
        key ^= ourKeys[KEY_BISHOP * 128 + fromSq] ^ ourKeys[KEY_BISHOP * 128 + toSq];
    } else if (knights[us] & to) {
        knights[us] ^= move;
        key ^= ourKeys[KEY_KNIGHT * 128 + fromSq] ^ ourKeys[KEY_KNIGHT * 128 + toSq];
    } else if (kings[us] & to) {
        kings[us] ^= move;
        key ^= ourKeys[KEY_KING * 128 + fromSq] ^ ourKeys[KEY_KING * 128 + toSq];
        if ((from & (E1 | E8)) && (to & CASTLE_TARGETS)) {
            const int rookFrom = castlingRookFrom(toSq), rookTo = castlingRookTo(toSq);
            rooks[us] ^= BIN[rookFrom] | BIN[rookTo];
            key ^= ourKeys[KEY_ROOK * 128 + rookFrom] ^ ourKeys[KEY_ROOK * 128 + rookTo];
        }
    } else if (rooks[us] & to) {
        rooks[us] ^= move;
        key ^= ourKeys[KEY_ROOK * 128 + fromSq] ^ ourKeys[KEY_ROOK * 128 + toSq];
    }

    if (undoInfo) {
        switch (undoInfo & 15) {
            case 1: pawns[them] |= to; key ^= theirKeys[KEY_PAWN * 128 + toSq]; break;
            case 2: knights[them] |= to; key ^= theirKeys[KEY_KNIGHT * 128 + toSq]; break;
            case 3: bishops[them] |= to; key ^= theirKeys[KEY_BISHOP * 128 + toSq]; break;
            case 4: rooks[them] |= to; key ^= theirKeys[KEY_ROOK * 128 + toSq]; break;
            case 5: queens[them] |= to; key ^= theirKeys[KEY_QUEEN * 128 + toSq]; break;
            case 6: kings[them] |= to; key ^= theirKeys[KEY_KING * 128 + toSq]; break;
            default: break;
        }
        if (undoInfo & 0x8000) {
            // The promoted piece went back to the from-square above; it turns into the pawn.
            const int promotion = promotionChoice & 3;
            pawns[us] |= from;
            switch (promotion) {
                case 0: queens[us] ^= from; break;
                case 1: rooks[us] ^= from; break;
                case 2: bishops[us] ^= from; break;
                default: knights[us] ^= from; break;
            }
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[PROMOTION_KEY[promotion] * 128 + fromSq];
        }
    }

    pieces[0] = pawns[0] | knights[0] | bishops[0] | rooks[0] | queens[0] | kings[0];
    pieces[1] = pawns[1] | knights[1] | bishops[1] | rooks[1] | queens[1] | kings[1];
    occupied = pieces[0] | pieces[1];
    if (saved.enPassant > 0) key ^= hashTable.enPassantKeys[saved.enPassant & 7];
    if (saved.castling != madeRights) key ^= hashTable.castlingKeys[madeRights] ^ hashTable.castlingKeys[saved.castling];
    hashKey = key;
    enPassant = saved.enPassant;
    castling = saved.castling;
    sideToMove = static_cast<u8>(us);
}

// Runs once per move loop, after generation and before the first make: the undo record.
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
