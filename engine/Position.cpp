#include "engine/Position.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <utility>

#include "engine/HashT.h"
#include "engine/Heap.h"
#include "engine/MoveList.h"
#include "engine/Timer.h"
// Engine code reaching outside engine/: the board printout's string helpers and the square
// distances of kestrova-ext's king tropism (globals.h), the Perftres counters perft fills (Perft.h).
#include "frontend/globals.h"
#include "tools/Perft.h"

// Contents, in order:
//   Construction, FEN reading, Zobrist key
//   Generation and the attack test
//   Make and unmake
//   Legal-move queries
//   Text forms
//   Evaluation
//   Search: alpha-beta, capture search, move ordering
//   Perft and divide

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
    kings[0] = bit(sq::e1);
    queens[0] = bit(sq::d1);
    rooks[0] = bit(sq::a1) | bit(sq::h1);
    bishops[0] = bit(sq::c1) | bit(sq::f1);
    knights[0] = bit(sq::b1) | bit(sq::g1);
    pawns[0] = 0x00FF000000000000ULL;
    kings[1] = bit(sq::e8);
    queens[1] = bit(sq::d8);
    rooks[1] = bit(sq::a8) | bit(sq::h8);
    bishops[1] = bit(sq::c8) | bit(sq::f8);
    knights[1] = bit(sq::b8) | bit(sq::g8);
    pawns[1] = 0x000000000000FF00ULL;
    castling = castle::ALL;
    enPassant = 0;
    sideToMove = 0;
    updateUnions();
    hashKey = computeHashKey();
    assert(isConsistent());
}

// Reads four- or six-field FEN and whole EPD lines: placement, side, castling, en passant;
// anything after the en-passant field is ignored. Pieces that would land beyond h1 are
// dropped; outside text comes through fromOutsideFen, which refuses such placements.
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
            // clang-format off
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
                // clang-format on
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
                        // clang-format off
                        case 'K': castling ^= castle::WHITE_SHORT; break;
                        case 'Q': castling ^= castle::WHITE_LONG; break;
                        case 'k': castling ^= castle::BLACK_SHORT; break;
                        case 'q': castling ^= castle::BLACK_LONG; break;
                        default: break;
                            // clang-format on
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
    assert(isConsistent());
}

// Runs before outside FEN text (setboard, position fen) becomes a position and before the
// EPD suite searches a line. Refuses text that lacks the side or castling field, a placement
// that is not eight ranks of exactly eight squares (digits 1 to 8 and piece letters, ranks
// split by "/"), and a colour without a king or with more than one (legality, search and
// evaluation all assume one each). Anything else the reader copes with.
bool Position::isWellFormedFen(std::string const& fen, std::string* reason) {
    auto refuse = [reason](std::string const& why) {
        if (reason != nullptr) *reason = why;
        return false;
    };

    const std::size_t firstBlank = fen.find(' ');
    if (firstBlank == std::string::npos || firstBlank + 1 >= fen.size() || fen[firstBlank + 1] == ' ')
        return refuse("side to move missing");
    const std::size_t castlingStart = firstBlank + 3;
    if (castlingStart >= fen.size() || fen[castlingStart] == ' ') return refuse("castling field missing");

    // rank counts the ranks already closed by "/" (0: reading rank 8).
    int rank = 0;
    int squares = 0;
    int kingCount[2] = {0, 0};
    const auto badRank = [&refuse, &rank]() {
        return refuse(std::string("rank ") + static_cast<char>('8' - rank) + " does not hold eight squares");
    };
    for (std::size_t k = 0; k < firstBlank; ++k) {
        const char ch = fen[k];
        if (ch == '/') {
            if (squares != 8) return badRank();
            if (++rank == 8) return refuse("placement runs past h1");
            squares = 0;
            continue;
        }
        if (ch >= '1' && ch <= '8') {
            squares += ch - '0';
        } else {
            switch (ch) {
                // clang-format off
                case 'K': ++kingCount[0]; break;
                case 'k': ++kingCount[1]; break;
                case 'Q': case 'R': case 'B': case 'N': case 'P':
                case 'q': case 'r': case 'b': case 'n': case 'p': break;
                // clang-format on
                default: return refuse("bad character in placement");
            }
            ++squares;
        }
        if (squares > 8) return badRank();
    }
    if (squares != 8) return badRank();
    if (rank < 7) return refuse("placement has fewer than eight ranks");

    if (kingCount[0] == 0) return refuse("white king missing");
    if (kingCount[0] > 1) return refuse("more than one white king");
    if (kingCount[1] == 0) return refuse("black king missing");
    if (kingCount[1] > 1) return refuse("more than one black king");
    return true;
}

// Runs for "setboard" and "position fen" (and the FEN fuzz target): the outside text checked,
// read, tested for a king that could be taken at once, and stripped of unfounded rights.
std::unique_ptr<Position> Position::fromOutsideFen(std::string const& fen, std::string* reason) {
    if (!isWellFormedFen(fen, reason)) return nullptr;
    auto p = std::make_unique<Position>(fen);
    const bool exposed = p->moverKingAttacked(static_cast<u8>(p->sideToMove ^ 1));
    if (exposed) {
        if (reason != nullptr) *reason = "side not to move in check";
        return nullptr;
    }
    p->dropUnfoundedRights();
    return p;
}

// Runs for outside FEN text after reading. A castling right needs its king and rook on their
// home squares. An en-passant code needs the side to move that may capture there, its square
// and the square behind it (where the pawn started) empty, and the enemy pawn just past it.
void Position::dropUnfoundedRights() {
    struct Right {
        u8 flag;
        int colour;
        int kingSquare;
        int rookSquare;
    };
    constexpr Right RIGHTS[4] = {{castle::WHITE_SHORT, 0, sq::e1, sq::h1},
                                 {castle::WHITE_LONG, 0, sq::e1, sq::a1},
                                 {castle::BLACK_SHORT, 1, sq::e8, sq::h8},
                                 {castle::BLACK_LONG, 1, sq::e8, sq::a8}};
    for (const Right& r : RIGHTS)
        if (!(kings[r.colour] & bit(r.kingSquare)) || !(rooks[r.colour] & bit(r.rookSquare)))
            castling = static_cast<u8>(castling & ~r.flag);

    bool founded = false;
    if (sideToMove == 0 && enPassant >= 1 && enPassant <= 8) {
        const int file = enPassant - 1;
        founded = !(occupied & (bit(sq::a6 + file) | bit(sq::a7 + file))) && (pawns[1] & bit(sq::a5 + file));
    } else if (sideToMove == 1 && enPassant >= 9 && enPassant <= 16) {
        const int file = enPassant - 9;
        founded = !(occupied & (bit(sq::a3 + file) | bit(sq::a2 + file))) && (pawns[0] & bit(sq::a4 + file));
    }
    if (!founded) enPassant = 0;
    hashKey = computeHashKey();
}

// Runs from the fuzz targets and tests (cheap enough for checks after every move): the
// fields in range, each colour's kinds disjoint with their union in pieces[], the colours
// disjoint, occupied their union, and hashKey equal to the key from scratch.
bool Position::isConsistent() const {
    if (sideToMove > 1 || castling > castle::ALL || enPassant < 0 || enPassant > 16) return false;
    for (int c = 0; c < 2; ++c) {
        const u64 kinds[6] = {kings[c], queens[c], bishops[c], knights[c], rooks[c], pawns[c]};
        u64 all = 0;
        for (const u64 b : kinds) {
            if (all & b) return false;
            all |= b;
        }
        if (all != pieces[c]) return false;
    }
    if ((pieces[0] & pieces[1]) != 0 || occupied != (pieces[0] | pieces[1])) return false;
    return hashKey == computeHashKey();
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
                if ((df != 0 || dr != 0) && f >= 0 && f < 8 && r >= 1 && r <= 8) m.king[s] |= 1ULL << ((8 - r) * 8 + f);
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
    // toward higher squares; an empty ray contributes nothing (x | 1 keeps the scan
    // defined, and the AND with x drops the stand-in bit again).
    const auto highest = [](u64 x) { return (0x8000000000000000ULL >> std::countl_zero(x | 1)) & x; };
    u64 nearest = highest(lowSide0) | highest(lowSide1) | (highSide0 & (0 - highSide0)) | (highSide1 & (0 - highSide1));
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

// Runs before every generation: an upper bound of the entries, a pawn adding at most 12
// (three targets of four promotion entries), a knight 8, a bishop 13, a rook 14, a queen
// 27, the king 8 and two castlings. When it fits the list, the generator runs without
// testing each entry against the last slot.
inline int moveBound(Position const& p, int us) {
    return 12 * std::popcount(p.pawns[us]) + 8 * std::popcount(p.knights[us]) + 13 * std::popcount(p.bishops[us]) +
           14 * std::popcount(p.rooks[us]) + 27 * std::popcount(p.queens[us]) + 10;
}
// Runs before every capture generation: the same bound for the capture list, a pawn
// adding at most 8, a knight 8, a bishop 4, a rook 4, a queen 8 and the king 8.
inline int captureBound(Position const& p, int us) {
    // Counted per board: a square may hold two kinds while a made move stands.
    return 8 * (std::popcount(p.pawns[us]) + std::popcount(p.knights[us]) + std::popcount(p.queens[us])) +
           4 * (std::popcount(p.bishops[us]) + std::popcount(p.rooks[us])) + 8;
}

// Runs for every generated entry: appends it; with Checked, only while the list has room.
template <bool Checked>
inline void addMove(MoveEntry* list, int& n, u64 from, u64 to) {
    if (!Checked || n < Position::MAX_MOVES) {
        list[n].from = from;
        list[n].to = to;
        ++n;
    }
}

// Runs for every pawn entry: four equal entries when it reaches the promotion rank.
template <bool Checked>
inline void addPawnMove(MoveEntry* list, int& n, u64 from, u64 to, u64 promotionRank) {
    addMove<Checked>(list, n, from, to);
    if (to & promotionRank) {
        addMove<Checked>(list, n, from, to);
        addMove<Checked>(list, n, from, to);
        addMove<Checked>(list, n, from, to);
    }
}

// Ray directions of the sliders in the order their moves are listed (indices of
// AttackMasks::ray: 0 N, 1 W, 2 NE, 3 NW, 4 E, 5 S, 6 SE, 7 SW).
constexpr int DIR_N = 0, DIR_W = 1, DIR_NE = 2, DIR_NW = 3, DIR_E = 4, DIR_S = 5, DIR_SE = 6, DIR_SW = 7;

// Runs per ray of a sliding piece: empty squares nearest first, then the blocker when
// it is an enemy piece (only the blocker when CapturesOnly). Directions 0..3 run toward
// lower squares, so their nearest square is the highest bit; 4..7 the lowest.
template <bool Checked, bool CapturesOnly, int Dir>
inline void addRay(MoveEntry* list, int& n, u64 from, int s, u64 occupied, u64 enemy) {
    constexpr bool towardLower = Dir < 4;
    const u64 ray = MASKS.ray[Dir][s];
    const u64 blockers = ray & occupied;
    u64 reach = ray;
    if (blockers) {
        const int b = towardLower ? 63 - std::countl_zero(blockers) : std::countr_zero(blockers);
        const u64 blocker = u64{1} << b;
        if (CapturesOnly) {
            if (blocker & enemy) addMove<Checked>(list, n, from, blocker);
            return;
        }
        // Up to and including the blocker; an own piece there is no target.
        reach ^= MASKS.ray[Dir][b];
        reach &= ~(blocker & ~enemy);
    } else if (CapturesOnly) {
        return;
    }
    while (reach) {
        if (towardLower) {
            const u64 to = u64{1} << (63 - std::countl_zero(reach));
            addMove<Checked>(list, n, from, to);
            reach ^= to;
        } else {
            addMove<Checked>(list, n, from, reach & (0 - reach));
            reach &= reach - 1;
        }
    }
}

// Runs per rook (and per queen after its diagonals): N, E, S, W.
template <bool Checked, bool CapturesOnly>
inline void addRookRays(MoveEntry* list, int& n, u64 from, int s, u64 occupied, u64 enemy) {
    if (CapturesOnly && !(MASKS.orthogonal[s] & enemy)) return;
    addRay<Checked, CapturesOnly, DIR_N>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_E>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_S>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_W>(list, n, from, s, occupied, enemy);
}

// Runs per bishop (and per queen first): NE, SE, SW, NW.
template <bool Checked, bool CapturesOnly>
inline void addBishopRays(MoveEntry* list, int& n, u64 from, int s, u64 occupied, u64 enemy) {
    if (CapturesOnly && !(MASKS.diagonal[s] & enemy)) return;
    addRay<Checked, CapturesOnly, DIR_NE>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_SE>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_SW>(list, n, from, s, occupied, enemy);
    addRay<Checked, CapturesOnly, DIR_NW>(list, n, from, s, occupied, enemy);
}

// Runs once per generation with an en-passant code: the squares left and right of b.
constexpr u64 besideOnRank(u64 b) { return ((b << 1) & ~0x0101010101010101ULL) | ((b >> 1) & ~0x8080808080808080ULL); }

// Runs at every node of search and perft: pawns, rooks, bishops, queens, knights, king
// and castling of the side to move into moves[ply], in that order; only the captures of
// each step when CapturesOnly (no pushes, no en passant, no castling).
template <bool Checked, bool CapturesOnly>
void generate(Position& p) {
    assert(p.ply >= 0 && p.ply < Position::MAX_PLY);
    MoveEntry* list = p.moves[p.ply];
    int n = 0;
    const int us = p.sideToMove;
    const u64 own = p.pieces[us];
    const u64 enemy = p.pieces[us ^ 1];
    const u64 occ = p.occupied;
    const u64 promotionRank = Position::promotionRow[us];
    // Kingless sides and pawns on rank 1 or 8 (only FEN text gives either) add nothing.
    const u64 targetMask = CapturesOnly ? enemy : ~own;

    const u64* single = us ? Position::TARGET_BLACK_V1 : Position::TARGET_WHITE_V1;
    const u64* twice = us ? Position::TARGET_BLACK_V2 : Position::TARGET_WHITE_V2;
    const u64* towardH = us ? Position::TARGET_BLACK_V3 : Position::TARGET_WHITE_V3;
    const u64* towardA = us ? Position::TARGET_BLACK_V4 : Position::TARGET_WHITE_V4;
    const u64 startRank = us ? RANK_7 : RANK_2;
    // En passant: the target square and the pawns beside the captured pawn's square.
    // A target held by one of our own pieces gives no move.
    u64 epTarget = 0, epPawns = 0;
    if (!CapturesOnly) {
        if (us == 0 && p.enPassant >= 1 && p.enPassant <= 8) {
            epTarget = Position::BIN[sq::a6 + p.enPassant - 1];
            epPawns = besideOnRank(epTarget << 8);
        } else if (us == 1 && p.enPassant >= 9 && p.enPassant <= 16) {
            epTarget = Position::BIN[sq::a3 + p.enPassant - 9];
            epPawns = besideOnRank(epTarget >> 8);
        }
        if (epTarget & own) epPawns = 0;
    }

    for (u64 bb = p.pawns[us] & ~(RANK_1 | RANK_8); bb; bb &= bb - 1) {
        const int s = std::countr_zero(bb);
        const u64 from = Position::BIN[s];
        if (!CapturesOnly && !(single[s] & occ)) addPawnMove<Checked>(list, n, from, single[s], promotionRank);
        if (towardH[s] & enemy) addPawnMove<Checked>(list, n, from, towardH[s], promotionRank);
        if (towardA[s] & enemy) addPawnMove<Checked>(list, n, from, towardA[s], promotionRank);
        if (!CapturesOnly) {
            if ((from & startRank) && !((twice[s] | single[s]) & occ)) addMove<Checked>(list, n, from, twice[s]);
            if (from & epPawns) addMove<Checked>(list, n, from, epTarget);
        }
    }
    for (u64 bb = p.rooks[us]; bb; bb &= bb - 1) {
        const int s = std::countr_zero(bb);
        const u64 from = Position::BIN[s];
        addRookRays<Checked, CapturesOnly>(list, n, from, s, occ, enemy);
    }
    for (u64 bb = p.bishops[us]; bb; bb &= bb - 1) {
        const int s = std::countr_zero(bb);
        const u64 from = Position::BIN[s];
        addBishopRays<Checked, CapturesOnly>(list, n, from, s, occ, enemy);
    }
    for (u64 bb = p.queens[us]; bb; bb &= bb - 1) {
        const int s = std::countr_zero(bb);
        const u64 from = Position::BIN[s];
        addBishopRays<Checked, CapturesOnly>(list, n, from, s, occ, enemy);
        addRookRays<Checked, CapturesOnly>(list, n, from, s, occ, enemy);
    }
    for (u64 bb = p.knights[us]; bb; bb &= bb - 1) {
        const int s = std::countr_zero(bb);
        if (CapturesOnly && !(MASKS.knight[s] & enemy)) continue;
        const u64 from = Position::BIN[s];
        for (int i = Position::KN_TARGET3x_FROM[s]; i < Position::KN_TARGET3x_TO[s]; ++i)
            if (Position::KN_TARGET3x[i] & targetMask) addMove<Checked>(list, n, from, Position::KN_TARGET3x[i]);
    }

    // King and castling; a side without a king has neither.
    if (p.kings[us]) {
        const int s = std::countr_zero(p.kings[us]);
        const u64 from = Position::BIN[s];
        if (!CapturesOnly || (MASKS.king[s] & enemy))
            for (int i = Position::K_TARGET2x_FROM[s]; i < Position::K_TARGET2x_TO[s]; ++i)
                if (Position::K_TARGET2x[i] & targetMask) addMove<Checked>(list, n, from, Position::K_TARGET2x[i]);

        if (!CapturesOnly) {
            // Castling: right, empty squares, and the three king squares not attacked.
            const auto safe = [&p, us](int square) {
#if KESTROVA_EXT
                (void)us;
                return !p.opponent_target_bitboard2(Position::BIN[square]);
#else
                return !squareAttacked(p, square, us);
#endif
            };
            const u64* BIN = Position::BIN;
            const u8 castling = p.castling;
            if (us == 0) {
                if ((castling & castle::WHITE_SHORT) && !(occ & (BIN[sq::f1] | BIN[sq::g1])) && safe(sq::e1) &&
                    safe(sq::f1) && safe(sq::g1))
                    addMove<Checked>(list, n, p.kings[0], BIN[sq::g1]);
                if ((castling & castle::WHITE_LONG) && !(occ & (BIN[sq::b1] | BIN[sq::c1] | BIN[sq::d1])) &&
                    safe(sq::c1) && safe(sq::d1) && safe(sq::e1))
                    addMove<Checked>(list, n, p.kings[0], BIN[sq::c1]);
            } else {
                if ((castling & castle::BLACK_SHORT) && !(occ & (BIN[sq::f8] | BIN[sq::g8])) && safe(sq::e8) &&
                    safe(sq::f8) && safe(sq::g8))
                    addMove<Checked>(list, n, p.kings[1], BIN[sq::g8]);
                if ((castling & castle::BLACK_LONG) && !(occ & (BIN[sq::b8] | BIN[sq::c8] | BIN[sq::d8])) &&
                    safe(sq::c8) && safe(sq::d8) && safe(sq::e8))
                    addMove<Checked>(list, n, p.kings[1], BIN[sq::c8]);
            }
        }
    }
    assert(n <= Position::MAX_MOVES);
    p.moveCount[p.ply] = static_cast<u16>(n);
}

}  // namespace

// Runs at every node of search and perft: all pseudo-legal moves into moves[ply].
void Position::calc_moves() {
    if (moveBound(*this, sideToMove) <= MAX_MOVES)
        generate<false, false>(*this);
    else
        generate<true, false>(*this);
}

// Runs at every node of the capture search: only the captures, in generation order.
void Position::calcCaptures() {
    if (captureBound(*this, sideToMove) <= MAX_MOVES)
        generate<false, true>(*this);
    else
        generate<true, true>(*this);
}

// Runs for every legality test: is the square of the lowest set bit attacked by the
// side not to move? An empty argument names no square and is never attacked.
#if !KESTROVA_EXT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]]
#endif
bool Position::opponent_target_bitboard2(u64 const& square) const {
    if (!square) return false;
    return squareAttacked(*this, lowestSquare(square), sideToMove);
}
#if !KESTROVA_EXT
#pragma GCC diagnostic pop
#endif

// Runs after every made move that search, perft and the legal-move lists test: the attack
// test asks about the side not to move, so the mover is put back on move for it and the
// side to move is mover ^ 1 again afterwards.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] bool Position::moverKingAttacked(u8 mover) {
    sideToMove = mover;
    const bool attacked = opponent_target_bitboard2(kings[mover]);
    sideToMove = static_cast<u8>(mover ^ 1);
    return attacked;
}
#pragma GCC diagnostic pop

// ======================================================================================
// Make and unmake
// ======================================================================================

namespace {

// Key kinds, as the Zobrist layout orders them.
constexpr int KEY_KING = 0, KEY_QUEEN = 1, KEY_BISHOP = 2, KEY_KNIGHT = 3, KEY_ROOK = 4, KEY_PAWN = 5;

// Key kind of each promotion choice: queen, rook, bishop, knight.
constexpr int PROMOTION_KEY[4] = {KEY_QUEEN, KEY_ROOK, KEY_BISHOP, KEY_KNIGHT};

constexpr u64 E1 = bit(sq::e1), E8 = bit(sq::e8);
constexpr u64 CASTLE_TARGETS = bit(sq::c1) | bit(sq::g1) | bit(sq::c8) | bit(sq::g8);

// Runs in every make and unmake: the square of a one-bit board (the from- and to-squares
// of a move). The same scan as Position::lowestSquare without isolating the lowest bit
// first, which a one-bit board does not need; an empty board gives 63 in kestrova and 0
// in kestrova-ext, as there.
inline int squareOf(u64 oneBit) {
#if KESTROVA_EXT
    return std::countr_zero(oneBit) & 63;
#else
    return Position::index64[(oneBit * 0x07EDD5E59A4E28C2ULL) >> 58];
#endif
}

// Runs for every piece taken off or put back: the key of a kind of one colour on a square.
inline u64 pieceKey(int kind, int colour, int square) { return hashTable.pieceKeys[(kind * 2 + colour) * 64 + square]; }

// Runs in every make and unmake: the key of an en-passant code, 0 for no code.
inline u64 enPassantKey(int code) { return hashTable.enPassantKeys[code & 7] & (0 - static_cast<u64>(code > 0)); }

// Rights left when a rook leaves or is taken on a square: a corner clears its own right.
constexpr u8 rookRightsMask(int s) {
    return s == sq::a1   ? castle::ALL & ~castle::WHITE_LONG
           : s == sq::h1 ? castle::ALL & ~castle::WHITE_SHORT
           : s == sq::a8 ? castle::ALL & ~castle::BLACK_LONG
           : s == sq::h8 ? castle::ALL & ~castle::BLACK_SHORT
                         : castle::ALL;
}

// Rights left when a king leaves a square (not castling): e1 and e8 clear both rights of
// that side, whatever the king's colour.
constexpr u8 kingRightsMask(int s) {
    return s == sq::e1   ? castle::BLACK_SHORT | castle::BLACK_LONG
           : s == sq::e8 ? castle::WHITE_SHORT | castle::WHITE_LONG
                         : castle::ALL;
}

// The rook of a castling move by the king's destination: its corner and the square it
// jumps to.
constexpr int castlingRookFrom(int kingTo) {
    return kingTo == sq::c1 ? sq::a1 : kingTo == sq::g1 ? sq::h1 : kingTo == sq::c8 ? sq::a8 : sq::h8;
}
constexpr int castlingRookTo(int kingTo) {
    return kingTo == sq::c1 ? sq::d1 : kingTo == sq::g1 ? sq::f1 : kingTo == sq::c8 ? sq::d8 : sq::f8;
}

}  // namespace

// Make, unmake and (in kestrova) the attack test are forced inline into the move loops of
// this file, so the tree walks of search and perft pay no call for them; other sources
// call the out-of-line copies. GCC warns that an external function might not be
// inlinable, which is exactly what is wanted here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"

// Runs for every move the search, perft and the front end play: makes the move in place
// and returns what the unmake needs (taken kind in bits 0-3, bit 15 for a promotion).
[[gnu::always_inline]] u16 Position::move_figure(u64 const& fromBit, u64 const& toBit, int const& promotionChoice) {
    // Local copies: the board fields and the keys are plain words that the compiler
    // would otherwise reload after every store.
    const u64 from = fromBit, to = toBit;
    const int us = sideToMove, them = us ^ 1;
    assert(std::has_single_bit(from) && std::has_single_bit(to));
    assert((pieces[us] & from) != 0);
    assert(ply >= 0 && ply < MAX_PLY);
    const int fromSq = squareOf(from), toSq = squareOf(to);
    const u64* ourKeys = hashTable.pieceKeys + us * 64;
    const int oldRights = castling;
    const int oldEp = enPassant;
    int rights = oldRights;
    int ep = 0;
    u16 result = 0;
    u64 key = hashKey ^ enPassantKey(oldEp);
    const bool toWasEmpty = !(to & occupied);
    bool enemyChanged = !toWasEmpty;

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
            rights &= rookRightsMask(toSq);
            result = 4;
        } else if (kings[them] & to) {
            kings[them] ^= to;
            key ^= pieceKey(KEY_KING, them, toSq);
            result = 6;
        }
    }

    const u64 move = from | to;
    if (pawns[us] & from) {
        if (to & promotionRow[us]) {
            const int promotion = promotionChoice & 3;
            pawns[us] ^= from;
            switch (promotion) {
                // clang-format off
                case 0: queens[us] |= to; break;
                case 1: rooks[us] |= to; break;
                case 2: bishops[us] |= to; break;
                // clang-format on
                default: knights[us] |= to; break;
            }
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[PROMOTION_KEY[promotion] * 128 + toSq];
            result |= 0x8000;
        } else {
            pawns[us] ^= move;
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[KEY_PAWN * 128 + toSq];
            const int step = fromSq ^ toSq;
            // A double push from rank 2 gives a3-h3 (9-16), from rank 7 a6-h6 (1-8); the
            // select keeps the branch out of the most common pawn moves.
            ep = ((fromSq & 7) + 1 + 8 * (fromSq >= sq::a2)) & -static_cast<int>(step == 16);
            if ((step & 1) && toWasEmpty) {
                // En passant: the taken pawn stands beside, on the from-square's rank.
                const int takenSq = (fromSq & 56) | (toSq & 7);
                pawns[them] ^= BIN[takenSq];
                key ^= pieceKey(KEY_PAWN, them, takenSq);
                enemyChanged = true;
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

    // Colour unions: the enemy's changes only when one of its pieces left the board.
    pieces[us] = pawns[us] | knights[us] | bishops[us] | rooks[us] | queens[us] | kings[us];
    if (enemyChanged)
        pieces[them] = pawns[them] | knights[them] | bishops[them] | rooks[them] | queens[them] | kings[them];
    occupied = pieces[0] | pieces[1];
    key ^= hashTable.sideKey;
    if (rights != oldRights) key ^= hashTable.castlingKeys[oldRights] ^ hashTable.castlingKeys[rights];
    key ^= enPassantKey(ep);
    hashKey = key;
    enPassant = static_cast<i16>(ep);
    castling = static_cast<u8>(rights);
    sideToMove = static_cast<u8>(them);
    return result;
}

// Runs after every made move of a tree walk, at the ply it was made at: takes the move
// back; rights and en-passant code come from backup[ply].
[[gnu::always_inline]] void Position::undoMove(u64 const& fromBit, u64 const& toBit, int const& promotionChoice,
                                               u16 const& undoInfoRef) {
    const u64 from = fromBit, to = toBit;
    const unsigned undoInfo = undoInfoRef;
    const int them = sideToMove, us = them ^ 1;
    assert(std::has_single_bit(from) && std::has_single_bit(to));
    assert((pieces[us] & to) != 0);
    assert(ply >= 0 && ply < MAX_PLY);
    const int fromSq = squareOf(from), toSq = squareOf(to);
    const u64* ourKeys = hashTable.pieceKeys + us * 64;
    const int madeRights = castling;
    const int madeEp = enPassant;
    const PlyBackup saved = backup[ply];
    u64 key = hashKey ^ hashTable.sideKey ^ enPassantKey(madeEp);
    bool enemyChanged = undoInfo != 0;

    const u64 move = from | to;
    if (pawns[us] & to) {
        pawns[us] ^= move;
        key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[KEY_PAWN * 128 + toSq];
        if (undoInfo == 0 && ((fromSq ^ toSq) & 1)) {
            const int takenSq = (fromSq & 56) | (toSq & 7);
            pawns[them] ^= BIN[takenSq];
            key ^= pieceKey(KEY_PAWN, them, takenSq);
            enemyChanged = true;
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
            // clang-format off
            case 1: pawns[them] |= to; key ^= pieceKey(KEY_PAWN, them, toSq); break;
            case 2: knights[them] |= to; key ^= pieceKey(KEY_KNIGHT, them, toSq); break;
            case 3: bishops[them] |= to; key ^= pieceKey(KEY_BISHOP, them, toSq); break;
            case 4: rooks[them] |= to; key ^= pieceKey(KEY_ROOK, them, toSq); break;
            case 5: queens[them] |= to; key ^= pieceKey(KEY_QUEEN, them, toSq); break;
            case 6: kings[them] |= to; key ^= pieceKey(KEY_KING, them, toSq); break;
            default: break;
                // clang-format on
        }
        if (undoInfo & 0x8000) {
            // The promoted piece went back to the from-square above; it turns into the pawn.
            const int promotion = promotionChoice & 3;
            pawns[us] |= from;
            switch (promotion) {
                // clang-format off
                case 0: queens[us] ^= from; break;
                case 1: rooks[us] ^= from; break;
                case 2: bishops[us] ^= from; break;
                // clang-format on
                default: knights[us] ^= from; break;
            }
            key ^= ourKeys[KEY_PAWN * 128 + fromSq] ^ ourKeys[PROMOTION_KEY[promotion] * 128 + fromSq];
        }
    }

    pieces[us] = pawns[us] | knights[us] | bishops[us] | rooks[us] | queens[us] | kings[us];
    if (enemyChanged)
        pieces[them] = pawns[them] | knights[them] | bishops[them] | rooks[them] | queens[them] | kings[them];
    occupied = pieces[0] | pieces[1];
    key ^= enPassantKey(saved.enPassant);
    if (saved.castling != madeRights)
        key ^= hashTable.castlingKeys[madeRights] ^ hashTable.castlingKeys[saved.castling];
    hashKey = key;
    enPassant = saved.enPassant;
    castling = saved.castling;
    sideToMove = static_cast<u8>(us);
}

#pragma GCC diagnostic pop

// Runs once per move loop, after generation and before the first make: the undo record.
void Position::doBackup() {
    assert(ply >= 0 && ply < MAX_PLY);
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
    assert(j >= 0 && j < p.moveCount[0]);
    const MoveEntry& e = p.moves[0][j];
    const u8 mover = p.sideToMove;
    undo = p.move_figure(e.from, e.to, j & 3);
    return !p.moverKingAttacked(mover);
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
    assert(isConsistent());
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
        if (castling & castle::WHITE_SHORT) fen += 'K';
        if (castling & castle::WHITE_LONG) fen += 'Q';
        if (castling & castle::BLACK_SHORT) fen += 'k';
        if (castling & castle::BLACK_LONG) fen += 'q';
    }
    if (enPassant == 0) {
        fen += " -";
    } else if (enPassant >= 1 && enPassant <= 8) {
        fen += ' ';
        fen += get_hum(sq::a6 + enPassant - 1);
    } else if (enPassant >= 9 && enPassant <= 16) {
        fen += ' ';
        fen += get_hum(sq::a3 + enPassant - 9);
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
        if (square % 8 == 7 && square != sq::h1) {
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
    out << "white castling short: " << getBoolString((castling & castle::WHITE_SHORT) != 0) << std::endl;
    out << "white castling long:  " << getBoolString((castling & castle::WHITE_LONG) != 0) << std::endl;
    out << "black castling short: " << getBoolString((castling & castle::BLACK_SHORT) != 0) << std::endl;
    out << "black castling long:  " << getBoolString((castling & castle::BLACK_LONG) != 0) << std::endl;
    out << std::endl;
    out << "on Move: " << (sideToMove == 0 ? "white" : "black") << std::endl;
}

// Runs wherever a square is named: file letter and rank digit ("e2").
std::string Position::get_hum(int square) {
    char name[2];
    putSquareName(name, square);
    return std::string(name, 2);
}

namespace {

// Runs for every move text, printed or recorded: from, to and a promotion letter by code
// mod 4 into text (five characters at most); returns the length.
std::size_t writeMoveText(const Position& p, int code, char* text) {
    assert(p.ply >= 0 && p.ply < Position::MAX_PLY && code >= 0 && code < Position::MAX_MOVES);
    const MoveEntry& e = p.moves[p.ply][code];
    putSquareName(text, Position::lowestSquare(e.from));
    putSquareName(text + 2, Position::lowestSquare(e.to));
    if ((e.from & p.pawns[p.sideToMove]) != 0 && (e.to & Position::promotionRow[p.sideToMove]) != 0) {
        static constexpr char PROMOTION_LETTERS[4] = {'q', 'r', 'b', 'n'};
        text[4] = PROMOTION_LETTERS[code % 4];
        return 5;
    }
    return 4;
}

}  // namespace

// Runs for every move printed or recorded (search exit records included): from, to and a
// promotion letter by code mod 4. Take it while the move is not made.
std::string Position::getMoveString(int code) const {
    char text[5];
    const std::size_t length = writeMoveText(*this, code, text);
    return std::string(text, length);
}

// Runs for the EPD suite's judgement: the destination square of a move.
std::string Position::getMoveStringAlgShort(int code) const { return get_hum(lowestSquare(moves[ply][code].to)); }

// ======================================================================================
// Evaluation
// ======================================================================================

namespace {

// White halves of the piece-square tables, rank 8 first (index = square, a8 = 0).
// clang-format off
constexpr int PAWN_WHITE[64] = {
    0,  0,  0,  0,   0,   0,  0,  0,   //
    50, 50, 50, 50,  50,  50, 50, 50,  //
    10, 10, 20, 30,  30,  20, 10, 10,  //
    5,  5,  10, 25,  25,  10, 5,  5,   //
    0,  0,  0,  20,  20,  0,  0,  0,   //
    5,  -5, -10, 0,  0,   -10, -5, 5,  //
    5,  10, 10, -20, -20, 10, 10, 5,   //
    0,  0,  0,  0,   0,   0,  0,  0};
constexpr int KNIGHT_WHITE[64] = {
    -50, -40, -30, -30, -30, -30, -40, -50,  //
    -40, -20, 0,   0,   0,   0,   -20, -40,  //
    -30, 0,   10,  15,  15,  10,  0,   -30,  //
    -30, 5,   15,  20,  20,  15,  5,   -30,  //
    -30, 0,   15,  20,  20,  15,  0,   -30,  //
    -30, 5,   10,  15,  15,  10,  5,   -30,  //
    -40, -20, 0,   5,   5,   0,   -20, -40,  //
    -50, -40, -30, -30, -30, -30, -40, -50};
constexpr int BISHOP_WHITE[64] = {
    -20, -10, -10, -10, -10, -10, -10, -20,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 0,   5,   10,  10,  5,   0,   -10,  //
    -10, 5,   5,   10,  10,  5,   5,   -10,  //
    -10, 0,   10,  10,  10,  10,  0,   -10,  //
    -10, 10,  10,  10,  10,  10,  10,  -10,  //
    -10, 5,   0,   0,   0,   0,   5,   -10,  //
    -20, -10, -10, -10, -10, -10, -10, -20};
constexpr int QUEEN_WHITE[64] = {
    -20, -10, -10, -5, -5, -10, -10, -20,  //
    -10, 0,   0,   0,  0,  0,   0,   -10,  //
    -10, 0,   5,   5,  5,  5,   0,   -10,  //
    -5,  0,   5,   5,  5,  5,   0,   -5,   //
    0,   0,   5,   5,  5,  5,   0,   -5,   //
    -10, 5,   5,   5,  5,  5,   0,   -10,  //
    -10, 0,   5,   0,  0,  0,   0,   -10,  //
    -20, -10, -10, -5, -5, -10, -10, -20};
constexpr int KING_WHITE[64] = {
    -30, -40, -40, -50, -50, -40, -40, -30,  //
    -30, -40, -40, -50, -50, -40, -40, -30,  //
    -30, -40, -40, -50, -50, -40, -40, -30,  //
    -30, -40, -40, -50, -50, -40, -40, -30,  //
    -20, -30, -30, -40, -40, -30, -30, -20,  //
    -10, -20, -20, -20, -20, -20, -20, -10,  //
    20,  20,  0,   0,   0,   0,   20,  20,   //
    20,  30,  10,  0,   0,   10,  30,  20};
constexpr int KING_END_WHITE[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,  //
    -30, -20, -10, 0,   0,   -10, -20, -30,  //
    -30, -10, 20,  30,  30,  20,  -10, -30,  //
    -30, -10, 30,  40,  40,  30,  -10, -30,  //
    -30, -10, 30,  40,  40,  30,  -10, -30,  //
    -30, -10, 20,  30,  30,  20,  -10, -30,  //
    -30, -30, 0,   0,   0,   0,   -30, -30,  //
    -50, -30, -30, -30, -30, -30, -30, -50};
// clang-format on

// Fills the rook table by its rule; runs at compile time for kestrova and once per
// kestrova-ext position. White: rank 7 10 (5 in its corners), a- and h-files of ranks 6
// to 2 -5, d1 and e1 5, 0 elsewhere; black the mirror.
constexpr void buildRookTable(int (&table)[2][64]) {
    // Row r of the white half is row 7 - r of the black half.
    for (int f = 0; f < 8; ++f) {
        const bool edge = f == 0 || f == 7;
        const int rank8 = 0, rank7 = edge ? 5 : 10, middle = edge ? -5 : 0;
        const int rank1 = (f == 3 || f == 4) ? 5 : 0;
        table[0][f] = rank8;
        table[1][56 + f] = rank8;
        table[0][8 + f] = rank7;
        table[1][48 + f] = rank7;
        for (int row = 2; row <= 6; ++row) {  // ranks 6 to 2
            table[0][row * 8 + f] = middle;
            table[1][(7 - row) * 8 + f] = middle;
        }
        table[0][56 + f] = rank1;
        table[1][f] = rank1;
    }
}

#if KESTROVA_EXT
// Runs for the file terms of each evaluation: the files holding a piece of b, bit f for file f.
constexpr unsigned fileSet(u64 b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return static_cast<unsigned>(b & 0xFF);
}

// Square names (engine/Squares.h) are of the white view; black reads square ^ 56 (the same
// file, mirrored rank).
#endif

#if !KESTROVA_EXT
// Both halves of one piece-square table, black mirrored from white.
struct SquareTable {
    int v[2][64];
};

// Builds a two-colour table from its white half at compile time.
constexpr SquareTable mirrored(const int (&white)[64]) {
    SquareTable t{};
    for (int s = 0; s < 64; ++s) {
        t.v[0][s] = white[s];
        t.v[1][s] = white[s ^ 56];
    }
    return t;
}

constexpr SquareTable PAWN_DATA = mirrored(PAWN_WHITE);
constexpr SquareTable KNIGHT_DATA = mirrored(KNIGHT_WHITE);
constexpr SquareTable BISHOP_DATA = mirrored(BISHOP_WHITE);
constexpr SquareTable QUEEN_DATA = mirrored(QUEEN_WHITE);
constexpr SquareTable KING_DATA = mirrored(KING_WHITE);
constexpr SquareTable KING_END_DATA = mirrored(KING_END_WHITE);

constexpr const int (&PAWN_TABLE)[2][64] = PAWN_DATA.v;
constexpr const int (&KNIGHT_TABLE)[2][64] = KNIGHT_DATA.v;
constexpr const int (&BISHOP_TABLE)[2][64] = BISHOP_DATA.v;
constexpr const int (&QUEEN_TABLE)[2][64] = QUEEN_DATA.v;
constexpr const int (&KING_TABLE)[2][64] = KING_DATA.v;
constexpr const int (&KING_END_TABLE)[2][64] = KING_END_DATA.v;

// Runs at compile time: the rook table from its rule.
constexpr SquareTable makeRookTable() {
    SquareTable t{};
    buildRookTable(t.v);
    return t;
}
constexpr SquareTable ROOK_DATA = makeRookTable();
constexpr const int (&ROOK_TABLE)[2][64] = ROOK_DATA.v;

// Knight and rook adjustments by the number of own pawns (0 to 8).
constexpr int KNIGHT_PAWN_ADJUST[9] = {-20, -16, -12, -8, -4, 0, 4, 8, 12};
constexpr int ROOK_PAWN_ADJUST[9] = {15, 12, 9, 6, 3, 0, -3, -6, -9};
#endif

// Runs for every piece the evaluation visits: square of the lowest bit of a non-empty
// board (both scans agree there), and the board without it.
inline int popSquare(u64& b) {
    const int s = std::countr_zero(b);
    b &= b - 1;
    return s;
}

// Pawn terms of both colours (white's less black's) by the two pawn boards: the positions
// of a search share few pawn structures. The terms read only tables that every Position
// fills alike, so one cache serves all. An empty slot holds pawns on every square of both
// colours, which no position has.
struct PawnEntry {
    u64 white;
    u64 black;
    int score;
};
constexpr int PAWN_CACHE_BITS = 13;

struct PawnCache {
    PawnEntry slots[1 << PAWN_CACHE_BITS];
    // Runs during static construction.
    PawnCache() {
        for (PawnEntry& e : slots) e = PawnEntry{~u64{0}, ~u64{0}, 0};
    }
};
PawnCache pawnCache;

// Runs at every evaluation: the cache slot of a pair of pawn boards.
inline std::size_t pawnSlot(u64 white, u64 black) {
    return static_cast<std::size_t>(((white ^ (black * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL) >>
                                    (64 - PAWN_CACHE_BITS));
}

// kestrova-ext's extended terms of one colour, templates on the colour so that its squares
// are constants; kestrova has none (both are 0 there and vanish from its evaluation).
#if KESTROVA_EXT
// Runs with the pawn-only terms (kept in the pawn cache): passed and backward pawns, doubled
// pawns, pawn duos and the c-pawn chain.
template <int c>
[[gnu::always_inline]] inline int extendedPawnTerms(const Position& p) {
    {
        constexpr int m = c ? 56 : 0;  // squares below are white's; XOR with m mirrors them for black
        const u64 ownPawns = p.pawns[c];
        const u64 enemyPawns = p.pawns[c ^ 1];
        const u64 allPawns = ownPawns | enemyPawns;
        int t = 0;
        for (u64 b = ownPawns; b != 0;) {
            const int s = popSquare(b);
            if ((p.FRONT_SPAN[c][s] & allPawns) == 0 && (p.ADJACENT_FRONT_SPAN[c][s] & enemyPawns) == 0)
                t += (p.SUPPORT_SQUARES[c][s] & ownPawns) != 0 ? p.SUPPORTED_PASSED_PAWN_BONUS[c][s]
                                                               : p.PASSED_PAWN_BONUS[c][s];
            if ((p.ADJACENT_REAR_SPAN[c][s] & ownPawns) == 0) t += p.NO_REAR_SUPPORT_PENALTY[c][s];
        }

        // Doubled pawns. Seven or eight pawns on one file (only from FEN text) are penalised
        // like six. When no file holds two pawns, the files count by their set alone.
        const int filesWithPawns = std::popcount(fileSet(ownPawns));
        if (filesWithPawns == std::popcount(ownPawns)) {
            t -= filesWithPawns * p.DOUBLED_PAWN_PENALTY[1] + (8 - filesWithPawns) * p.DOUBLED_PAWN_PENALTY[0];
        } else {
            for (int f = 0; f < 8; ++f) {
                const int onFile = std::popcount(ownPawns & p.FILE_MASK[f]);
                t -= p.DOUBLED_PAWN_PENALTY[onFile < 6 ? onFile : 6];
            }
        }

        // Pawn duos.
        for (int i = 0; i < 5; ++i)
            if ((ownPawns & p.PAWN_DUO_MASK[c][i]) == p.PAWN_DUO_MASK[c][i]) t += p.PAWN_DUO_BONUS[i];

        // Own c-pawn chain pointing into the enemy's chain.
        if ((ownPawns & bit(sq::d4 ^ m)) && (ownPawns & bit(sq::c5 ^ m)) && (enemyPawns & bit(sq::d5 ^ m)) &&
            (enemyPawns & bit(sq::c6 ^ m)))
            t -= p.C_PAWN_CHAIN_PENALTY;
        return t;
    }
}

// Runs with each colour's other terms: king tropism, bishop diagonals, rook files, trapped
// pieces, castling, early queen, king shelter, blocked centre pawns, a king shutting in its
// rook and the fianchetto.
template <int c>
[[gnu::always_inline]] inline int extendedPieceTerms(const Position& p) {
    {
        constexpr int m = c ? 56 : 0;  // squares below are white's; XOR with m mirrors them for black
        const u64 ownPawns = p.pawns[c];
        const u64 enemyPawns = p.pawns[c ^ 1];
        const u64 ownKnights = p.knights[c];
        const u64 ownBishops = p.bishops[c];
        const u64 ownRooks = p.rooks[c];
        const u64 ownKing = p.kings[c];
        int t = 0;

        // Rooks on open or half-open files (files as a set, bit f for file f).
        for (unsigned files = fileSet(ownRooks) & ~fileSet(ownPawns); files != 0; files &= files - 1)
            t += (enemyPawns & p.FILE_MASK[std::countr_zero(files)]) == 0 ? p.ROOK_OPEN_FILE_BONUS
                                                                          : p.ROOK_HALF_OPEN_FILE_BONUS;

        // Knights trapped in the enemy corners, or blocking the own c-pawn.
        if (ownKnights & bit(sq::a8 ^ m))
            if (enemyPawns & (bit(sq::a7 ^ m) | bit(sq::c7 ^ m))) t -= p.KNIGHT_TRAP_A8;
        if (ownKnights & bit(sq::h8 ^ m))
            if (enemyPawns & (bit(sq::h7 ^ m) | bit(sq::f7 ^ m))) t -= p.KNIGHT_TRAP_H8;
        if (ownKnights & bit(sq::a7 ^ m))
            if ((enemyPawns & bit(sq::a6 ^ m)) && (enemyPawns & bit(sq::b7 ^ m))) t -= p.KNIGHT_TRAP_A7;
        if (ownKnights & bit(sq::h7 ^ m))
            if ((enemyPawns & bit(sq::h6 ^ m)) && (enemyPawns & bit(sq::g7 ^ m))) t -= p.KNIGHT_TRAP_H7;
        if (ownKnights & bit(sq::c3 ^ m))
            if ((ownPawns & bit(sq::c2 ^ m)) && (ownPawns & bit(sq::d4 ^ m)) && !(ownPawns & bit(sq::e4 ^ m)))
                t -= p.KNIGHT_BLOCKS_C_PAWN;

        // Rooks on trap squares.
        if ((ownRooks & bit(sq::a7 ^ m)) && (enemyPawns & bit(sq::b6 ^ m))) t -= p.ROOK_TRAP_A7;
        if ((ownRooks & bit(sq::h7 ^ m)) && (enemyPawns & bit(sq::g6 ^ m))) t -= p.ROOK_TRAP_H7;
        if ((ownRooks & bit(sq::b8 ^ m)) && (enemyPawns & bit(sq::c7 ^ m))) t -= p.ROOK_TRAP_B8;
        if ((ownRooks & bit(sq::g8 ^ m)) && (enemyPawns & bit(sq::f7 ^ m))) t -= p.ROOK_TRAP_G8;
        if ((ownRooks & bit(sq::a6 ^ m)) && (enemyPawns & bit(sq::b5 ^ m))) t -= p.ROOK_TRAP_A6;
        if ((ownRooks & bit(sq::h6 ^ m)) && (enemyPawns & bit(sq::g5 ^ m))) t -= p.ROOK_TRAP_H6;

        // Castled king and rook.
        if ((ownRooks & bit(sq::f1 ^ m)) && (ownKing & bit(sq::g1 ^ m))) t += p.CASTLED_SHORT_BONUS;
        if ((ownRooks & bit(sq::c1 ^ m)) && (ownKing & bit(sq::b1 ^ m))) t += p.CASTLED_LONG_BONUS;

        // Early queen: 2 per minor piece still at home, for each queen past the second rank.
        {
            const int home = ((ownBishops & bit(sq::c1 ^ m)) != 0) + ((ownBishops & bit(sq::f1 ^ m)) != 0) +
                             ((ownKnights & bit(sq::b1 ^ m)) != 0) + ((ownKnights & bit(sq::g1 ^ m)) != 0);
            const u64 advanced = c ? 0xFFFFFFFFFFFF0000ULL : 0x0000FFFFFFFFFFFFULL;
            t -= 2 * home * std::popcount(p.queens[c] & advanced);
        }

        // King shelter on the wing of the king (f to h without a king); none on d and e.
        {
            const int kingFile = ownKing != 0 ? (Position::lowestSquare(ownKing) & 7) : 7;
            if (kingFile <= 2 || kingFile >= 5) {
                const int first = kingFile <= 2 ? 0 : 5;
                for (int f = first; f < first + 3; ++f) {
                    if (ownPawns & bit((sq::a2 + f) ^ m))
                        t += p.SHELTER_RANK2_BONUS;
                    else if (ownPawns & bit((sq::a3 + f) ^ m))
                        t += p.SHELTER_RANK3_BONUS;
                    else if ((ownPawns & p.FILE_MASK[f]) == 0 && f != 2 && f != 5)
                        t -= p.SHELTER_MISSING_PAWN;
                }
            }
        }

        // Centre pawns blocked on their home squares.
        if ((ownPawns & bit(sq::d2 ^ m)) && (p.occupied & bit(sq::d3 ^ m))) t -= p.BLOCKED_CENTRE_PAWN_PENALTY;
        if ((ownPawns & bit(sq::e2 ^ m)) && (p.occupied & bit(sq::e3 ^ m))) t -= p.BLOCKED_CENTRE_PAWN_PENALTY;

        // King shutting in its own rook.
        if ((ownKing & (bit(sq::f1 ^ m) | bit(sq::g1 ^ m))) && (ownRooks & (bit(sq::g1 ^ m) | bit(sq::h1 ^ m))))
            t -= p.KING_BLOCKS_ROOK_PENALTY;
        if ((ownKing & (bit(sq::c1 ^ m) | bit(sq::b1 ^ m))) && (ownRooks & (bit(sq::b1 ^ m) | bit(sq::a1 ^ m))))
            t -= p.KING_BLOCKS_ROOK_PENALTY;

        // Fianchetto: bishop in front of the g3 (b3) pawn, or no bishop guarding its holes.
        if (ownPawns & bit(sq::g3 ^ m)) {
            if (ownBishops & bit(sq::g2 ^ m))
                t += p.FIANCHETTO_BONUS;
            else if (!(ownBishops & (bit(sq::f3 ^ m) | bit(sq::h3 ^ m) | bit(sq::h1 ^ m))))
                t -= p.FIANCHETTO_PENALTY;
        }
        if (ownPawns & bit(sq::b3 ^ m)) {
            if (ownBishops & bit(sq::b2 ^ m))
                t += p.FIANCHETTO_BONUS;
            else if (!(ownBishops & (bit(sq::c3 ^ m) | bit(sq::a3 ^ m) | bit(sq::a1 ^ m))))
                t -= p.FIANCHETTO_PENALTY;
        }
        return t;
    }
}
// Runs for every knight, bishop, rook and queen ('n', 'b', 'r', 'q') in the loops of the base
// terms: its nearness to the enemy king, and for a bishop the diagonals it shares with it.
template <char kind>
[[gnu::always_inline]] inline int extendedSquareTerms(const Position& p, int s, int enemyKing) {
    if constexpr (kind == 'n') return distances[s][enemyKing];
    if constexpr (kind == 'r') return distances[s][enemyKing] / 2;
    if constexpr (kind == 'q') return (5 * distances[s][enemyKing]) / 2;
    int t = distances[s][enemyKing] / 2;
    // Diagonal numbers differ by 0 to 14; 14 (opposite corners) lies past the table and scores 0.
    int diff = p.DIAGONAL_B[s] - p.DIAGONAL_B[enemyKing];
    if (diff < 0) diff = -diff;
    if (diff < 14) t += p.DIAGONAL_BONUS[diff];
    diff = p.DIAGONAL_A[s] - p.DIAGONAL_A[enemyKing];
    if (diff < 0) diff = -diff;
    if (diff < 14) t += p.DIAGONAL_BONUS[diff];
    return t;
}
#else
template <char kind>
constexpr int extendedSquareTerms(const Position&, int, int) {
    return 0;
}
template <int c>
constexpr int extendedPawnTerms(const Position&) {
    return 0;
}
template <int c>
constexpr int extendedPieceTerms(const Position&) {
    return 0;
}
#endif

}  // namespace

// Runs at every horizon and stand-pat node: the static score for the colour `side`.
int Position::evaluate(bool side) const {
    // Endgame: no queens at all, or a colour down to seven pieces (king and pawns count).
    const bool endgame = (queens[0] | queens[1]) == 0 || std::popcount(pieces[0]) <= 7 || std::popcount(pieces[1]) <= 7;
    const int(*kingTable)[64] = endgame ? KING_END_TABLE : KING_TABLE;

    // The pawns' squares of one colour; a template on the colour, so that its tables are
    // constants.
    const auto pawnTotal = [&]<int c>() {
        int t = 0;
        for (u64 b = pawns[c]; b != 0;) t += PAWN_TABLE[c][popSquare(b)];
        return t + extendedPawnTerms<c>(*this);
    };

    // One colour's other terms: material, the pawn-count adjustments, the side to move and
    // the pieces' squares.
    const auto colourTotal = [&]<int c>() {
        const int pawnCount = std::popcount(pawns[c]);
        const int knightCount = std::popcount(knights[c]);
        const int rookCount = std::popcount(rooks[c]);
        // More than eight pawns (only from FEN text) are adjusted like eight.
        const int adjustIndex = pawnCount < 8 ? pawnCount : 8;

        int t = 100 * pawnCount + 275 * knightCount + 325 * std::popcount(bishops[c]) + 465 * rookCount +
                900 * std::popcount(queens[c]) + 50000 * std::popcount(kings[c]);
        t += knightCount * KNIGHT_PAWN_ADJUST[adjustIndex] + rookCount * ROOK_PAWN_ADJUST[adjustIndex];
        if (pawnCount == 0) t -= 16;
        if (c == static_cast<int>(side)) t += 10;

        const int enemyKing = lowestSquare(kings[c ^ 1]);  // a8 when the enemy has no king
        for (u64 b = knights[c]; b != 0;) {
            const int s = popSquare(b);
            t += KNIGHT_TABLE[c][s] + extendedSquareTerms<'n'>(*this, s, enemyKing);
        }
        for (u64 b = bishops[c]; b != 0;) {
            const int s = popSquare(b);
            t += BISHOP_TABLE[c][s] + extendedSquareTerms<'b'>(*this, s, enemyKing);
        }
        for (u64 b = rooks[c]; b != 0;) {
            const int s = popSquare(b);
            t += ROOK_TABLE[c][s] + extendedSquareTerms<'r'>(*this, s, enemyKing);
        }
        for (u64 b = queens[c]; b != 0;) {
            const int s = popSquare(b);
            t += QUEEN_TABLE[c][s] + extendedSquareTerms<'q'>(*this, s, enemyKing);
        }
        for (u64 b = kings[c]; b != 0;) t += kingTable[c][popSquare(b)];
        return t + extendedPieceTerms<c>(*this);
    };
    const int total[2] = {colourTotal.template operator()<0>(), colourTotal.template operator()<1>()};

    PawnEntry& entry = pawnCache.slots[pawnSlot(pawns[0], pawns[1])];
    if (entry.white != pawns[0] || entry.black != pawns[1]) {
        entry.white = pawns[0];
        entry.black = pawns[1];
        entry.score = pawnTotal.template operator()<0>() - pawnTotal.template operator()<1>();
    }

    const int score = total[0] - total[1] + entry.score;
    return side ? -score : score;
}

#if KESTROVA_EXT
// Runs first in both constructors: fills the evaluation members in declaration order.
void Position::initEvalMembers() {
    for (int k = 0; k < 9; ++k) {
        KNIGHT_PAWN_ADJUST[k] = 4 * k - 20;
        ROOK_PAWN_ADJUST[k] = 15 - 3 * k;
    }
    for (int s = 0; s < 64; ++s) {
        const int row = s >> 3, file = s & 7;  // row 0 is rank 8
        DIAGONAL_A[s] = file + row;
        DIAGONAL_B[s] = (7 - file) + row;
    }
    for (int d = 0; d < 14; ++d) DIAGONAL_BONUS[d] = d < 3 ? 3 - d : 0;
    static constexpr int doubled[7] = {0, 0, 25, 60, 100, 100, 100};
    for (int n = 0; n < 7; ++n) DOUBLED_PAWN_PENALTY[n] = doubled[n];
    for (int f = 0; f < 8; ++f) FILE_MASK[f] = 0x0101010101010101ULL << f;

    static constexpr int duo[5][2] = {
        {sq::d4, sq::e4}, {sq::c4, sq::d4}, {sq::d4, sq::e3}, {sq::e4, sq::f4}, {sq::e4, sq::d3}};
    for (int i = 0; i < 5; ++i) {
        PAWN_DUO_MASK[0][i] = (1ULL << duo[i][0]) | (1ULL << duo[i][1]);
        PAWN_DUO_MASK[1][i] = (1ULL << (duo[i][0] ^ 56)) | (1ULL << (duo[i][1] ^ 56));
    }
    static constexpr i16 duoBonus[5] = {10, 5, 5, 5, 5};
    for (int i = 0; i < 5; ++i) PAWN_DUO_BONUS[i] = duoBonus[i];

    // Per-square pawn tables, white by rule; black is the same square mirrored, its sets flipped.
    static constexpr int passed[9] = {0, 0, 20, 20, 40, 60, 80, 100, 0};      // by rank 0..8
    static constexpr int supported[9] = {0, 0, 25, 25, 50, 75, 100, 125, 0};  // by rank 0..8
    static constexpr int noRear[8] = {-10, -12, -14, -16, -16, -14, -12, -10};
    u64 frontW[64], adjFrontW[64], supportW[64], adjRearW[64];
    int passedW[64], supportedW[64], noRearW[64];
    for (int s = 0; s < 64; ++s) {
        const int file = s & 7, rank = 8 - (s >> 3);
        const bool inner = rank >= 2 && rank <= 7;
        u64 front = 0, adjFront = 0, support = 0, adjRear = 0;
        for (int r = 1; r <= 8; ++r) {
            const int rowBase = (8 - r) * 8;
            u64 beside = 0;
            if (file > 0) beside |= 1ULL << (rowBase + file - 1);
            if (file < 7) beside |= 1ULL << (rowBase + file + 1);
            if (inner && r > rank) front |= 1ULL << (rowBase + file);
            if (inner && rank != 7 && r > rank) adjFront |= beside;
            if (inner && (r == rank || r == rank - 1) && r != 1 && r != 8) support |= beside;
            if (inner && rank != 2 && r < rank) adjRear |= beside;
        }
        frontW[s] = front;
        adjFrontW[s] = adjFront;
        supportW[s] = support;
        adjRearW[s] = adjRear;
        passedW[s] = passed[rank];
        supportedW[s] = supported[rank];
        noRearW[s] = inner ? ((file == 0 && rank <= 3) ? -8 : noRear[file]) : 0;
    }
    for (int s = 0; s < 64; ++s) {
        const int b = s ^ 56;
        PASSED_PAWN_BONUS[0][s] = passedW[s];
        PASSED_PAWN_BONUS[1][s] = passedW[b];
        SUPPORTED_PASSED_PAWN_BONUS[0][s] = supportedW[s];
        SUPPORTED_PASSED_PAWN_BONUS[1][s] = supportedW[b];
        FRONT_SPAN[0][s] = frontW[s];
        FRONT_SPAN[1][s] = __builtin_bswap64(frontW[b]);
        ADJACENT_FRONT_SPAN[0][s] = adjFrontW[s];
        ADJACENT_FRONT_SPAN[1][s] = __builtin_bswap64(adjFrontW[b]);
        SUPPORT_SQUARES[0][s] = supportW[s];
        SUPPORT_SQUARES[1][s] = __builtin_bswap64(supportW[b]);
        NO_REAR_SUPPORT_PENALTY[0][s] = noRearW[s];
        NO_REAR_SUPPORT_PENALTY[1][s] = noRearW[b];
        ADJACENT_REAR_SPAN[0][s] = adjRearW[s];
        ADJACENT_REAR_SPAN[1][s] = __builtin_bswap64(adjRearW[b]);
    }

    KNIGHT_TRAP_A8 = 150;
    KNIGHT_TRAP_H8 = 150;
    KNIGHT_TRAP_A7 = 100;
    KNIGHT_TRAP_H7 = 100;
    KNIGHT_BLOCKS_C_PAWN = 5;
    ROOK_TRAP_A7 = 150;
    ROOK_TRAP_H7 = 150;
    ROOK_TRAP_B8 = 150;
    ROOK_TRAP_G8 = 150;
    ROOK_TRAP_A6 = 50;
    ROOK_TRAP_H6 = 50;
    CASTLED_SHORT_BONUS = 20;
    CASTLED_LONG_BONUS = 20;
    ROOK_OPEN_FILE_BONUS = 10;
    ROOK_HALF_OPEN_FILE_BONUS = 5;
    SHELTER_RANK2_BONUS = 10;
    SHELTER_RANK3_BONUS = 5;
    SHELTER_MISSING_PAWN = 10;
    BLOCKED_CENTRE_PAWN_PENALTY = 24;
    KING_BLOCKS_ROOK_PENALTY = 24;
    C_PAWN_CHAIN_PENALTY = 10;
    FIANCHETTO_BONUS = 4;
    FIANCHETTO_PENALTY = 4;

    for (int s = 0; s < 64; ++s) {
        for (int c = 0; c < 2; ++c) {
            const int w = c ? s ^ 56 : s;  // the white square this entry mirrors
            PAWN_TABLE[c][s] = PAWN_WHITE[w];
            KNIGHT_TABLE[c][s] = KNIGHT_WHITE[w];
            BISHOP_TABLE[c][s] = BISHOP_WHITE[w];
            QUEEN_TABLE[c][s] = QUEEN_WHITE[w];
            KING_TABLE[c][s] = KING_WHITE[w];
            KING_END_TABLE[c][s] = KING_END_WHITE[w];
        }
    }
    buildRookTable(ROOK_TABLE);
}
#endif

// ======================================================================================
// Search: alpha-beta, capture search, move ordering
// ======================================================================================

namespace {

// Result of a capture search whose side to move can take the enemy king.
constexpr int KING_CAPTURE_SCORE = 100000;

// Value of a checkmated node at the root; each ply further from the root adds one, so that
// a nearer mate scores higher for the winner and a later one for the loser.
constexpr int MATED_AT_ROOT = -200000;

// Piece values of the capture ordering.
constexpr short ORDER_KING = 1000;
constexpr short ORDER_QUEEN = 9;
constexpr short ORDER_ROOK = 5;
constexpr short ORDER_MINOR = 3;
constexpr short ORDER_PAWN = 1;
constexpr short ORDER_QUIET = -2000;
constexpr short ORDER_HASH_MOVE = 10000;

// Ordering value of the piece of the given colour on the square (a pawn when no other kind is there).
// Later tests overwrite earlier ones, so the king outranks the queen and so on, as a
// lookup in the order king, queen, rook, bishop, knight would; no branch to mispredict.
inline short orderValue(const Position& p, int colour, u64 square) {
    short value = ORDER_PAWN;
    value = (square & (p.knights[colour] | p.bishops[colour])) ? ORDER_MINOR : value;
    value = (square & p.rooks[colour]) ? ORDER_ROOK : value;
    value = (square & p.queens[colour]) ? ORDER_QUEEN : value;
    value = (square & p.kings[colour]) ? ORDER_KING : value;
    return value;
}

// Capture score of one move: victim value less attacker value.
inline short captureScore(const Position& p, const MoveEntry& m) {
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

// The search's own form of the ordering sort, taken one move at a time: an item packs a
// move's score (high half) and its code (low half), so the heap compares without looking
// the score up. Building by insertion and extracting the root give exactly the order of
// sortByScores, and a node that cuts off early never sorts the moves it does not try.
using OrderItem = i32;

// Runs once per scored move: the item of a code and its score.
inline OrderItem orderItem(short score, int code) {
    return static_cast<OrderItem>((static_cast<u32>(static_cast<i32>(score)) << 16) | static_cast<u32>(code));
}

// Runs for every comparison of the heap: an item's score.
inline int itemScore(OrderItem item) { return item >> 16; }

// Runs after each extraction: Heap::moveRoot on items (left child first, ties never swap).
void siftDownItems(OrderItem* heap, int node, int size) {
    for (;;) {
        const int left = 2 * node + 1;
        const int right = left + 1;
        if (left < size && itemScore(heap[left]) > itemScore(heap[node])) {
            std::swap(heap[left], heap[node]);
            siftDownItems(heap, left, size);
        }
        if (right >= size) return;
        if (itemScore(heap[right]) > itemScore(heap[node])) {
            std::swap(heap[right], heap[node]);
            node = right;
        } else {
            return;
        }
    }
}

// Runs once per search node with moves: the max-heap by insertion over n items.
void buildItemHeap(OrderItem* heap, int n) {
    for (int c = 1; c < n; ++c) {
        int x = c;
        const OrderItem item = heap[x];
        while (x > 0 && itemScore(item) > itemScore(heap[(x - 1) / 2])) {
            heap[x] = heap[(x - 1) / 2];
            x = (x - 1) / 2;
        }
        heap[x] = item;
    }
}

// Runs once per tried move, the best first: the code that a full sort would leave at
// index i while the heap's first i + 1 items are still unsorted (i from n - 1 down to 0).
inline int nextItemCode(OrderItem* heap, int i) {
    if (i > 0) {
        std::swap(heap[0], heap[i]);
        siftDownItems(heap, 0, i);
    }
    return heap[i] & 0xFFFF;
}

// Runs for every move the search will try next: the key its child has in the usual case
// (no castling right lost, no promotion), computed without making the move. It serves only
// to fetch the child's table bucket early; an unusual move just fetches a bucket in vain.
inline u64 likelyChildKey(const Position& p, const MoveEntry& m) {
    const int us = p.sideToMove, them = us ^ 1;
    const int fromSq = std::countr_zero(m.from), toSq = std::countr_zero(m.to);
    int kind = KEY_KING;
    // clang-format off
    if (m.from & p.pawns[us]) kind = KEY_PAWN;
    else if (m.from & p.knights[us]) kind = KEY_KNIGHT;
    else if (m.from & p.bishops[us]) kind = KEY_BISHOP;
    else if (m.from & p.rooks[us]) kind = KEY_ROOK;
    else if (m.from & p.queens[us]) kind = KEY_QUEEN;
    // clang-format on
    u64 key = p.hashKey ^ hashTable.sideKey ^ enPassantKey(p.enPassant) ^ pieceKey(kind, us, fromSq) ^
              pieceKey(kind, us, toSq);
    if (m.to & p.occupied) {
        int victim = KEY_KING;
        // clang-format off
        if (m.to & p.pawns[them]) victim = KEY_PAWN;
        else if (m.to & p.knights[them]) victim = KEY_KNIGHT;
        else if (m.to & p.bishops[them]) victim = KEY_BISHOP;
        else if (m.to & p.rooks[them]) victim = KEY_ROOK;
        else if (m.to & p.queens[them]) victim = KEY_QUEEN;
        // clang-format on
        key ^= pieceKey(victim, them, toSq);
    } else if (kind == KEY_PAWN && (fromSq ^ toSq) == 16) {
        key ^= enPassantKey((fromSq & 7) + 1 + 8 * (fromSq >= sq::a2));
    }
    return key;
}

// Runs when a search node leaves through its move loop: key, best move text, remaining depth.
void writeExitRecord(const Position& p, u32 slot, int bestCode, int remaining) {
    if (slot >= moveList.capacity) return;
    moveList.keys[slot] = p.hashKey;
    if (bestCode >= 0) {
        // Written into the slot's own buffer, as getMoveString would give it.
        char text[5];
        moveList.moveTexts[slot].assign(text, writeMoveText(p, bestCode, text));
    } else {
        moveList.moveTexts[slot].clear();
    }
    char digits[12];
    auto written = std::to_chars(digits, digits + sizeof digits, remaining);
    moveList.depthTexts[slot].assign(digits, written.ptr);
}

}  // namespace

// Runs at every node of the alpha-beta search; returns the score for the side to move and
// leaves the root's choice in bestMove.
int Position::negaMax(int alpha, int beta, int nodePly, int depth, bool pvSearch) {
    assert(nodePly >= 0 && nodePly < MAX_PLY);
#ifndef NDEBUG
    // The root finds a sound board and leaves it so, whichever return it takes.
    struct RootCheck {
        const Position& p;
        bool root;
        ~RootCheck() { assert(!root || p.isConsistent()); }
    } rootCheck{*this, nodePly == 0};
    assert(!rootCheck.root || isConsistent());
#endif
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
        if (hashTable.probe(hashKey, remaining, alpha, beta, &hashMove, &tableScore, nodePly)) return tableScore;
    }

    if (nodePly == depth) return nodePly == 1 ? evaluate(sideToMove != 0) : quiesce(alpha, beta, nodePly);
    // The last ply of the per-ply arrays: no further generation.
    if (nodePly >= MAX_PLY - 1) return quiesce(alpha, beta, nodePly);

    calc_moves();
    OrderItem order[MAX_MOVES];
    {
        const int count = moveCount[nodePly];
        const MoveEntry* list = moves[nodePly];
        for (int j = 0; j < count; ++j) {
            const short value = (list[j].to & occupied) == 0 ? ORDER_QUIET : captureScore(*this, list[j]);
            order[j] = orderItem(j == hashMove ? ORDER_HASH_MOVE : value, j);
        }
        buildItemHeap(order, count);
    }
    backup[nodePly].enPassant = enPassant;
    backup[nodePly].castling = castling;

    // A node without a legal move: checkmate is worth MATED_AT_ROOT plus the ply, stalemate
    // is a draw (0); either value is held against the window (fail-hard) and stored like any
    // other result.
    auto noLegalMove = [&]() {
        const int value = opponent_target_bitboard2(kings[sideToMove]) ? MATED_AT_ROOT + nodePly : 0;
        int result = alpha;
        int bound = HashT::HASH_UPPER;
        if (value >= beta) {
            result = beta;
            bound = HashT::HASH_LOWER;
        } else if (value > alpha) {
            result = value;
            bound = HashT::HASH_EXACT;
        }
        hashTable.store(hashKey, remaining, result, -1, bound, nodePly);
        writeExitRecord(*this, slot, -1, remaining);
        return result;
    };

    const int n = moveCount[nodePly];
    if (n == 0) return noLegalMove();

    const u8 mover = sideToMove;
    const u8 opponent = static_cast<u8>(mover ^ 1);
    int bestCode = -1;
    int flag = HashT::HASH_UPPER;
    bool raised = false;
    bool anyLegal = false;
    int score = 0;
    // The next move is taken from the heap one move ahead, so that the bucket of its child
    // is on its way while the current move is searched (children probe from ply 2 on).
    int nextCode = nextItemCode(order, n - 1);
    for (int i = n - 1; i >= 0; --i) {
        const int code = nextCode;
        if (i > 0) {
            nextCode = nextItemCode(order, i - 1);
            if (nodePly >= 1) hashTable.prefetch(likelyChildKey(*this, moves[nodePly][nextCode]));
        }
        assert(code >= 0 && code < n);
        const u64 from = moves[nodePly][code].from;
        const u64 to = moves[nodePly][code].to;
        const int promotion = code & 3;
        const u16 undo = move_figure(from, to, promotion);
        // The child probes the table from ply 2 on: its bucket loads during the legality test.
        if (nodePly >= 1) hashTable.prefetch(hashKey);

        if (moverKingAttacked(mover)) {
            undoMove(from, to, promotion, undo);
            continue;
        }
        anyLegal = true;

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
                hashTable.store(hashKey, remaining, beta, code, HashT::HASH_LOWER, nodePly);
                writeExitRecord(*this, slot, code, remaining);
                return beta;
            }
            alpha = score;
            raised = true;
            flag = HashT::HASH_EXACT;
        }
    }

    if (!anyLegal) return noLegalMove();
    hashTable.store(hashKey, remaining, alpha, bestCode, flag, nodePly);
    writeExitRecord(*this, slot, bestCode, remaining);
    return alpha;
}

// Runs at the horizon of searches deeper than one ply: captures only, with stand pat.
int Position::quiesce(int alpha, int beta, int nodePly) {
    assert(nodePly >= 0 && nodePly < MAX_PLY);
    ply = nodePly;
    const int standPat = evaluate(sideToMove != 0);
    if (standPat >= beta) return beta;
    if (standPat > alpha) alpha = standPat;
    // The last ply of the per-ply arrays: no further captures.
    if (nodePly >= MAX_PLY - 1) return alpha;

    calcCaptures();
    const int n = moveCount[nodePly];
    if (n == 0) return alpha;
    OrderItem order[MAX_MOVES];
    for (int j = 0; j < n; ++j) order[j] = orderItem(captureScore(*this, moves[nodePly][j]), j);
    buildItemHeap(order, n);
    backup[nodePly].enPassant = enPassant;
    backup[nodePly].castling = castling;

    for (int i = n - 1; i >= 0; --i) {
        const int code = nextItemCode(order, i);
        assert(code >= 0 && code < n);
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

namespace {

// Runs for each checking move perft counts: whether the side to move has a legal move. King
// steps are tried first, straight from the target table, since most checks leave one; only
// then is the whole list generated. Works at `ply` (free below the counting ply) and takes
// every move back.
bool perftHasLegalMove(Position& p, int ply) {
    p.ply = ply;
    p.backup[ply].enPassant = p.enPassant;
    p.backup[ply].castling = p.castling;
    const u8 mover = p.sideToMove;
    // Makes one move, tests it and takes it back.
    const auto legal = [&](u64 from, u64 to, int promotion) {
        const u16 undo = p.move_figure(from, to, promotion);
        const bool illegal = p.moverKingAttacked(mover);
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

// ---- the last ply, counted from masks ----

// Squares strictly between two squares of one line, and the whole line through both; 0 for
// squares on no common line.
struct LineTables {
    u64 between[64][64];
    u64 line[64][64];
};

// Runs at compile time: every pair along each ray of the attack masks.
constexpr LineTables makeLineTables() {
    LineTables t{};
    constexpr int opposite[8] = {5, 4, 7, 6, 1, 0, 3, 2};
    for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 8; ++d)
            for (int b = 0; b < 64; ++b)
                if (MASKS.ray[d][a] & (u64{1} << b)) {
                    t.between[a][b] = MASKS.ray[d][a] & MASKS.ray[opposite[d]][b];
                    t.line[a][b] = MASKS.ray[d][a] | MASKS.ray[opposite[d]][a] | (u64{1} << a);
                }
    return t;
}

constexpr LineTables LINES = makeLineTables();

constexpr u64 FILE_A = 0x0101010101010101ULL;
constexpr u64 FILE_H = 0x8080808080808080ULL;
constexpr u64 RANK_3 = 0x0000FF0000000000ULL;
constexpr u64 RANK_6 = 0x0000000000FF0000ULL;

// Runs for every slider reach of the leaf count: the squares of ray d of s up to and
// including its first square in `occ`. Rays 0..3 run toward lower squares (nearest blocker =
// highest bit), 4..7 toward higher ones; the stand-in bit (a8, h1) ends a ray without a
// blocker, since that corner's ray in the same direction is empty.
inline u64 rayLow(int d, int s, u64 occ) {
    const u64 r = MASKS.ray[d][s];
    return r ^ MASKS.ray[d][63 - std::countl_zero((r & occ) | 1)];
}
inline u64 rayHigh(int d, int s, u64 occ) {
    const u64 r = MASKS.ray[d][s];
    return r ^ MASKS.ray[d][std::countr_zero((r & occ) | (u64{1} << 63))];
}

// Runs for rook, queen and check-square sets: the straight reach of s on `occ`.
inline u64 rookReach(int s, u64 occ) {
    return rayLow(0, s, occ) | rayLow(1, s, occ) | rayHigh(4, s, occ) | rayHigh(5, s, occ);
}

// Runs for bishop, queen and check-square sets: the diagonal reach of s on `occ`.
inline u64 bishopReach(int s, u64 occ) {
    return rayLow(2, s, occ) | rayLow(3, s, occ) | rayHigh(6, s, occ) | rayHigh(7, s, occ);
}

// Runs once per counted node: the pieces of colour c attacking square s on `occ`.
inline u64 attackersBy(const Position& p, int s, int c, u64 occ) {
    return (Position::PAWN_ATTACKS[c ^ 1][s] & p.pawns[c]) | (MASKS.knight[s] & p.knights[c]) |
           (MASKS.king[s] & p.kings[c]) | (rookReach(s, occ) & (p.rooks[c] | p.queens[c])) |
           (bishopReach(s, occ) & (p.bishops[c] | p.queens[c]));
}

// Runs per king step of the leaf count: is square s attacked by colour c on `occ`? The
// cheap pieces first, a slider reach only when one stands on a line of s.
inline bool attackedBy(const Position& p, int s, int c, u64 occ) {
    if ((Position::PAWN_ATTACKS[c ^ 1][s] & p.pawns[c]) | (MASKS.knight[s] & p.knights[c]) |
        (MASKS.king[s] & p.kings[c]))
        return true;
    const u64 straight = p.rooks[c] | p.queens[c];
    if ((MASKS.orthogonal[s] & straight) && (rookReach(s, occ) & straight)) return true;
    const u64 slanted = p.bishops[c] | p.queens[c];
    return (MASKS.diagonal[s] & slanted) && (bishopReach(s, occ) & slanted);
}

// Runs twice per counted node: the pieces of `candidates` that stand alone between square s
// and a slider of `straight` (on a rank or file) or `slanted` (on a diagonal) - the pinned
// pieces seen from the own king, the discovering pieces seen from the enemy king.
inline u64 loneBlockers(int s, u64 straight, u64 slanted, u64 occ, u64 candidates) {
    u64 result = 0;
    for (u64 snipers = (MASKS.orthogonal[s] & straight) | (MASKS.diagonal[s] & slanted); snipers;
         snipers &= snipers - 1) {
        const u64 between = LINES.between[s][std::countr_zero(snipers)] & occ;
        if (between && !(between & (between - 1))) result |= between & candidates;
    }
    return result;
}

// Runs at every node of the last perft ply: whether the masks settle this position. They do
// when each side has one king, no square holds two pieces, no pawn stands on rank 1 or 8,
// the generator's bound fits the list, the side not to move is not in check (tested at the
// root only: below it that side has just made a legal move), every castling right of the
// side to move has its king and rook at home, and its en-passant code names an empty square
// with an enemy pawn behind it. Anything else goes through made moves.
bool leafCountApplies(const Position& p, bool root) {
    const int us = p.sideToMove, them = us ^ 1;
    if (std::popcount(p.kings[0]) != 1 || std::popcount(p.kings[1]) != 1) return false;
    // Two kinds on one square (a castling without its rook can leave that) show as a shortfall.
    int pieceCount = 0;
    for (int c = 0; c < 2; ++c)
        pieceCount += std::popcount(p.pawns[c]) + std::popcount(p.knights[c]) + std::popcount(p.bishops[c]) +
                      std::popcount(p.rooks[c]) + std::popcount(p.queens[c]) + 1;
    if (pieceCount != std::popcount(p.occupied)) return false;
    if ((p.pawns[0] | p.pawns[1]) & (RANK_1 | RANK_8)) return false;
    if (moveBound(p, us) > Position::MAX_MOVES) return false;
    const u64 home = us ? bit(sq::e8) : bit(sq::e1);
    const u64 shortCorner = us ? bit(sq::h8) : bit(sq::h1), longCorner = us ? bit(sq::a8) : bit(sq::a1);
    // Black's rights shifted onto white's bits.
    const int rights = us ? p.castling >> 2 : p.castling;
    if ((rights & (castle::WHITE_SHORT | castle::WHITE_LONG)) && !(p.kings[us] & home)) return false;
    if ((rights & castle::WHITE_SHORT) && !(p.rooks[us] & shortCorner)) return false;
    if ((rights & castle::WHITE_LONG) && !(p.rooks[us] & longCorner)) return false;
    if (us == 0 && p.enPassant >= 1 && p.enPassant <= 8) {
        const int target = sq::a6 + p.enPassant - 1;
        if ((p.occupied & bit(target)) || !(p.pawns[1] & bit(target + 8))) return false;
    } else if (us == 1 && p.enPassant >= 9 && p.enPassant <= 16) {
        const int target = sq::a3 + p.enPassant - 9;
        if ((p.occupied & bit(target)) || !(p.pawns[0] & bit(target - 8))) return false;
    }
    return !root || !attackedBy(p, std::countr_zero(p.kings[them]), us, p.occupied);
}

// Runs at every node of the last perft ply that leafCountApplies accepts (Count), and for
// the mate test after each checking move (AnyMove): adds the node's legal moves and their
// columns to `row` without making them, or only tells whether there is one, king steps
// first. Legality comes from the checkers and the pin lines (king steps and en passant from
// the board after them), checks from the squares each kind attacks the enemy king from plus
// discovering pieces leaving their line; only a checking move is made, for the mate test,
// at ply + 1.
template <bool AnyMove>
bool countLeafPly(Position& p, int ply, i64* row);

// Runs for each checking move of the leaf count: makes it, asks whether the side then to
// move has a legal move (plies above `ply` are free) and takes it back. The masks answer
// where they settle the position, made moves otherwise.
bool matesAfter(Position& p, int ply, u64 from, u64 to, int promotion) {
    const u16 undo = p.move_figure(from, to, promotion);
    const bool mate =
        leafCountApplies(p, false) ? !countLeafPly<true>(p, ply + 1, nullptr) : !perftHasLegalMove(p, ply + 1);
    p.ply = ply;
    p.undoMove(from, to, promotion, undo);
    return mate;
}

template <bool AnyMove>
bool countLeafPly(Position& p, int ply, i64* row) {
    const int us = p.sideToMove, them = us ^ 1;
    const u64 own = p.pieces[us], enemy = p.pieces[them], occ = p.occupied;
    const int ksq = std::countr_zero(p.kings[us]), eksq = std::countr_zero(p.kings[them]);
    const u64 enemyKing = p.kings[them];
    const u64 straightThem = p.rooks[them] | p.queens[them], slantedThem = p.bishops[them] | p.queens[them];
    const u64 straightUs = p.rooks[us] | p.queens[us], slantedUs = p.bishops[us] | p.queens[us];
    const u64 checkers = attackersBy(p, ksq, them, occ);
    const u64 pinned = loneBlockers(ksq, straightThem, slantedThem, occ, own);
    const u64 discoverers = AnyMove ? 0 : loneBlockers(eksq, straightUs, slantedUs, occ, own);
    // Targets a move other than the king's may have: all when not in check, the checker and
    // the squares before it in single check, none in double check.
    u64 evasion = ~u64{0};
    if (checkers) evasion = (checkers & (checkers - 1)) ? 0 : LINES.between[ksq][std::countr_zero(checkers)] | checkers;
    const u64 rookChecks = AnyMove ? 0 : rookReach(eksq, occ);
    const u64 bishopChecks = AnyMove ? 0 : bishopReach(eksq, occ);
    const u64 knightChecks = MASKS.knight[eksq], pawnChecks = Position::PAWN_ATTACKS[them][eksq];

    i64 leaves = 0, captures = 0, checks = 0, mates = 0, enPassants = 0, promotions = 0, castlings = 0;
    // One piece's legal targets: a move checks when it lands on a check square of its kind
    // or when the piece discovers a line and leaves it.
    const auto tally = [&](int s, u64 targets, u64 checkSquares) {
        leaves += std::popcount(targets);
        if constexpr (!AnyMove) {
            u64 checking = targets & checkSquares;
            if (discoverers & bit(s)) checking |= targets & ~LINES.line[eksq][s];
            captures += std::popcount(targets & enemy);
            checks += std::popcount(checking);
            for (; checking; checking &= checking - 1)
                mates += matesAfter(p, ply, bit(s), checking & (0 - checking), 0);
        }
    };
    // Plain pawn moves counted as a set: targets and the step back to their from-square.
    const auto tallyPawnSet = [&](u64 targets, int back) {
        leaves += std::popcount(targets);
        if constexpr (!AnyMove) {
            captures += std::popcount(targets & enemy);
            u64 checking = targets & pawnChecks;
            checks += std::popcount(checking);
            for (; checking; checking &= checking - 1) {
                const int t = std::countr_zero(checking);
                mates += matesAfter(p, ply, bit(t + back), bit(t), 0);
            }
        }
    };

    // King steps onto squares not attacked once the king has left its own; most checks leave
    // one, so the mate test looks at them first.
    {
        const u64 withoutKing = occ ^ p.kings[us];
        u64 targets = 0;
        for (u64 t = MASKS.king[ksq] & ~own; t; t &= t - 1) {
            const int to = std::countr_zero(t);
            if (!attackedBy(p, to, them, withoutKing)) targets |= bit(to);
        }
        tally(ksq, targets, 0);
    }
    if (AnyMove && leaves) return true;

    if (evasion) {
        for (u64 b = p.knights[us] & ~pinned; b; b &= b - 1) {
            const int s = std::countr_zero(b);
            tally(s, MASKS.knight[s] & ~own & evasion, knightChecks);
        }
        for (u64 b = p.bishops[us]; b; b &= b - 1) {
            const int s = std::countr_zero(b);
            u64 targets = bishopReach(s, occ) & ~own & evasion;
            if (pinned & bit(s)) targets &= LINES.line[ksq][s];
            tally(s, targets, bishopChecks);
        }
        for (u64 b = p.rooks[us]; b; b &= b - 1) {
            const int s = std::countr_zero(b);
            u64 targets = rookReach(s, occ) & ~own & evasion;
            if (pinned & bit(s)) targets &= LINES.line[ksq][s];
            tally(s, targets, rookChecks);
        }
        for (u64 b = p.queens[us]; b; b &= b - 1) {
            const int s = std::countr_zero(b);
            u64 targets = (rookReach(s, occ) | bishopReach(s, occ)) & ~own & evasion;
            if (pinned & bit(s)) targets &= LINES.line[ksq][s];
            tally(s, targets, rookChecks | bishopChecks);
        }

        // Pawns that are neither pinned, nor discovering, nor about to promote go as sets.
        const u64 preRank = us ? RANK_2 : RANK_7;
        const u64 plain = p.pawns[us] & ~(pinned | discoverers | preRank);
        const u64 empty = ~occ;
        if (us == 0) {
            const u64 single = (plain >> 8) & empty;
            tallyPawnSet(single & evasion, 8);
            tallyPawnSet(((single & RANK_3) >> 8) & empty & evasion, 16);
            tallyPawnSet(((plain >> 7) & ~FILE_A) & enemy & evasion, 7);
            tallyPawnSet(((plain >> 9) & ~FILE_H) & enemy & evasion, 9);
        } else {
            const u64 single = (plain << 8) & empty;
            tallyPawnSet(single & evasion, -8);
            tallyPawnSet(((single & RANK_6) << 8) & empty & evasion, -16);
            tallyPawnSet(((plain << 9) & ~FILE_A) & enemy & evasion, -9);
            tallyPawnSet(((plain << 7) & ~FILE_H) & enemy & evasion, -7);
        }

        // The other pawns one by one, a promotion as its four pieces.
        const u64* single = us ? Position::TARGET_BLACK_V1 : Position::TARGET_WHITE_V1;
        const u64* towardH = us ? Position::TARGET_BLACK_V3 : Position::TARGET_WHITE_V3;
        const u64* towardA = us ? Position::TARGET_BLACK_V4 : Position::TARGET_WHITE_V4;
        const u64 startRank = us ? RANK_7 : RANK_2;
        const u64 promotionRank = Position::promotionRow[us];
        for (u64 b = p.pawns[us] & ~plain; b; b &= b - 1) {
            const int s = std::countr_zero(b);
            const u64 from = bit(s);
            u64 targets = single[s] & empty;
            if (from & startRank) targets |= (us ? targets << 8 : targets >> 8) & empty;
            targets |= (towardH[s] | towardA[s]) & enemy;
            targets &= evasion;
            if (pinned & from) targets &= LINES.line[ksq][s];
            if (!(targets & promotionRank)) {
                tally(s, targets, pawnChecks);
                continue;
            }
            if constexpr (AnyMove) {
                leaves += std::popcount(targets);
                continue;
            }
            for (u64 t = targets; t; t &= t - 1) {
                const int to = std::countr_zero(t);
                const u64 after = (occ ^ from) | bit(to);
                const bool discovered = (discoverers & from) && !(LINES.line[eksq][s] & bit(to));
                const bool straight = (rookReach(to, after) & enemyKing) != 0;
                const bool slanted = (bishopReach(to, after) & enemyKing) != 0;
                // Queen, rook, bishop, knight: the order of the promotion codes.
                const bool gives[4] = {straight || slanted, straight, slanted, (knightChecks & bit(to)) != 0};
                leaves += 4;
                promotions += 4;
                captures += (enemy & bit(to)) ? 4 : 0;
                for (int piece = 0; piece < 4; ++piece) {
                    if (!(gives[piece] || discovered)) continue;
                    ++checks;
                    mates += matesAfter(p, ply, from, bit(to), piece);
                }
            }
        }
    }

    if (AnyMove && leaves) return true;

    // En passant from the board after it: the capturing and the taken pawn both leave their
    // rank, which may open a line to either king.
    int epTarget = -1, epTaken = 0;
    if (us == 0 && p.enPassant >= 1 && p.enPassant <= 8) {
        epTarget = sq::a6 + p.enPassant - 1;
        epTaken = epTarget + 8;
    } else if (us == 1 && p.enPassant >= 9 && p.enPassant <= 16) {
        epTarget = sq::a3 + p.enPassant - 9;
        epTaken = epTarget - 8;
    }
    if (epTarget >= 0) {
        const u64 to = bit(epTarget), taken = bit(epTaken);
        for (u64 b = besideOnRank(taken) & p.pawns[us]; b; b &= b - 1) {
            const u64 from = b & (0 - b);
            const u64 after = occ ^ from ^ to ^ taken;
            const bool illegal = (rookReach(ksq, after) & straightThem) || (bishopReach(ksq, after) & slantedThem) ||
                                 (Position::PAWN_ATTACKS[us][ksq] & (p.pawns[them] ^ taken)) ||
                                 (MASKS.knight[ksq] & p.knights[them]);
            if (illegal) continue;
            ++leaves;
            ++enPassants;
            if (AnyMove) return true;
            if ((pawnChecks & to) || (rookReach(eksq, after) & straightUs) || (bishopReach(eksq, after) & slantedUs)) {
                ++checks;
                mates += matesAfter(p, ply, from, to, 0);
            }
        }
    }

    // Castling as the generator finds it (right, empty squares, king squares not attacked);
    // each one found is legal. It checks by the rook or by a line the king opens.
    const auto safe = [&p, us](int square) {
#if KESTROVA_EXT
        (void)us;
        return !p.opponent_target_bitboard2(Position::BIN[square]);
#else
        return !squareAttacked(p, square, us);
#endif
    };
    const auto tallyCastling = [&](int kingFrom, int kingTo, int rookFrom, int rookTo) {
        ++leaves;
        ++castlings;
        if (AnyMove) return;
        const u64 after = occ ^ bit(kingFrom) ^ bit(kingTo) ^ bit(rookFrom) ^ bit(rookTo);
        const u64 straight = (p.rooks[us] ^ bit(rookFrom) ^ bit(rookTo)) | p.queens[us];
        if ((rookReach(eksq, after) & straight) || (bishopReach(eksq, after) & slantedUs)) {
            ++checks;
            mates += matesAfter(p, ply, p.kings[us], bit(kingTo), 0);
        }
    };
    const u8 rights = p.castling;
    if (us == 0) {
        if ((rights & castle::WHITE_SHORT) && !(occ & (bit(sq::f1) | bit(sq::g1))) && safe(sq::e1) && safe(sq::f1) &&
            safe(sq::g1))
            tallyCastling(sq::e1, sq::g1, sq::h1, sq::f1);
        if ((rights & castle::WHITE_LONG) && !(occ & (bit(sq::b1) | bit(sq::c1) | bit(sq::d1))) && safe(sq::c1) &&
            safe(sq::d1) && safe(sq::e1))
            tallyCastling(sq::e1, sq::c1, sq::a1, sq::d1);
    } else {
        if ((rights & castle::BLACK_SHORT) && !(occ & (bit(sq::f8) | bit(sq::g8))) && safe(sq::e8) && safe(sq::f8) &&
            safe(sq::g8))
            tallyCastling(sq::e8, sq::g8, sq::h8, sq::f8);
        if ((rights & castle::BLACK_LONG) && !(occ & (bit(sq::b8) | bit(sq::c8) | bit(sq::d8))) && safe(sq::c8) &&
            safe(sq::d8) && safe(sq::e8))
            tallyCastling(sq::e8, sq::c8, sq::a8, sq::d8);
    }

    if constexpr (AnyMove) return leaves > 0;
    row[Perftres::leafCount] += leaves;
    row[Perftres::captureCount] += captures;
    row[Perftres::checkCount] += checks;
    row[Perftres::mateCount] += mates;
    row[Perftres::enPassantCount] += enPassants;
    row[Perftres::promotionCount] += promotions;
    row[Perftres::castlingCount] += castlings;
    return true;
}

// Runs at every node of a perft count: counts the legal moves of this node into row
// depth - 1 of `res` and descends until maxDepth. The last ply is counted from masks where
// they settle it, unless MadeLeaves asks for every move of it to be made and tested. Uses
// plies depth - 1 and, for the mate test of checking moves, depth.
template <bool MadeLeaves>
void perftWalk(Position& pos, int depth, int maxDepth, Perftres* res) {
    const int p = depth - 1;
    pos.ply = p;
    pos.backup[p].enPassant = pos.enPassant;
    pos.backup[p].castling = pos.castling;
    if (!MadeLeaves && depth == maxDepth && leafCountApplies(pos, depth == 1)) {
        countLeafPly<false>(pos, p, res->counts[p]);
        return;
    }
    pos.calc_moves();

    const u8 mover = pos.sideToMove;
    const u8 enemy = static_cast<u8>(mover ^ 1);

    // A move that touches none of these squares cannot check the enemy king. At the root the
    // enemy king may already stand attacked (FEN text), and then every move is tested.
    u64 checkSquares = 0;
    if (pos.kings[enemy] != 0) {
        // Each ray out of the king up to and including its first occupied square, and the
        // knight squares around it; castling and en passant move a third piece and are
        // tested regardless.
        const int enemyKing = Position::lowestSquare(pos.kings[enemy]);
        checkSquares =
            rookReach(enemyKing, pos.occupied) | bishopReach(enemyKing, pos.occupied) | MASKS.knight[enemyKing];
        if (depth == 1 && pos.moverKingAttacked(enemy)) checkSquares = ~u64{0};
    }

    // The only squares a castling or an en-passant capture of this node can land on: the
    // castling destinations whose right is set and the en-passant square.
    u64 specialTargets = 0;
    if (mover == 0) {
        if (pos.castling & castle::WHITE_SHORT) specialTargets |= Position::BIN[sq::g1];
        if (pos.castling & castle::WHITE_LONG) specialTargets |= Position::BIN[sq::c1];
        if (pos.enPassant >= 1 && pos.enPassant <= 8) specialTargets |= Position::BIN[sq::a6 + pos.enPassant - 1];
    } else {
        if (pos.castling & castle::BLACK_SHORT) specialTargets |= Position::BIN[sq::g8];
        if (pos.castling & castle::BLACK_LONG) specialTargets |= Position::BIN[sq::c8];
        if (pos.enPassant >= 9 && pos.enPassant <= 16) specialTargets |= Position::BIN[sq::a3 + pos.enPassant - 9];
    }

    // Moves that need the attack test on the mover's king: all of them in check, else the
    // king's, the pinned pieces' and anything landing on the en-passant square.
    const u64 ownKing = pos.kings[mover];
    u64 testFrom = 0, testTo = 0;
    if (ownKing != 0) {
        const int kingSquare = Position::lowestSquare(ownKing);
        if (squareAttacked(pos, kingSquare, mover)) {
            testFrom = ~u64{0};
        } else {
            const u64 straight = pos.rooks[enemy] | pos.queens[enemy];
            const u64 slanted = pos.bishops[enemy] | pos.queens[enemy];
            testFrom = ownKing | loneBlockers(kingSquare, straight, slanted, pos.occupied, pos.pieces[mover]);
            testTo = specialTargets & ((RANK_7 << 8) | (RANK_2 >> 8));
        }
    }

    // Kept in locals while the loop runs; deeper nodes count into rows of their own.
    i64 leaves = 0, captures = 0, checks = 0, mates = 0, enPassants = 0, promotions = 0, castlings = 0;
    const int count = pos.moveCount[p];
    for (int i = 0; i < count; ++i) {
        const u64 from = pos.moves[p][i].from;
        const u64 to = pos.moves[p][i].to;
        const u16 undo = pos.move_figure(from, to, i & 3);
        if (((from & testFrom) | (to & testTo)) != 0 && pos.moverKingAttacked(mover)) {
            pos.undoMove(from, to, i & 3, undo);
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
            if (pos.pawns[mover] & to) {
                special = to == from << 7 || to == from << 9 || to == from >> 7 || to == from >> 9;
                enPassants += special;
            } else if (pos.kings[mover] & to) {
                special = to == from << 2 || to == from >> 2;
                castlings += special;
            }
        }
        if ((special || ((from | to) & checkSquares) != 0) && pos.kings[enemy] != 0 &&
            pos.opponent_target_bitboard2(pos.kings[enemy])) {
            ++checks;
            if (!perftHasLegalMove(pos, depth)) ++mates;
            pos.ply = p;
        }
        if (depth < maxDepth) {
            perftWalk<MadeLeaves>(pos, depth + 1, maxDepth, res);
            pos.ply = p;
        }
        pos.undoMove(from, to, i & 3, undo);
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

}  // namespace

// Runs for every perft command and the perft list: the count with its last ply from masks.
void Position::getPerftInfo(int depth, int maxDepth, Perftres* res) {
#ifndef NDEBUG
    // Odd placements (a castling without its rook) may be walked from: the board is left as found.
    const bool consistent = isConsistent();
#endif
    perftWalk<false>(*this, depth, maxDepth, res);
    assert(isConsistent() == consistent);
}

// Runs in the unit tests: the same count with every move of the last ply made and tested,
// the reference the mask count is compared with.
void Position::getPerftInfoMadeLeaves(int depth, int maxDepth, Perftres* res) {
#ifndef NDEBUG
    const bool consistent = isConsistent();
#endif
    perftWalk<true>(*this, depth, maxDepth, res);
    assert(isConsistent() == consistent);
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
        if (moverKingAttacked(mover)) {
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
    assert(!root || isConsistent());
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
