// The board: bitboards per colour and kind, per-ply move lists and undo records,
// and every member function that works on them (board, evaluation and search).
#pragma once

#include <iostream>
#include <list>
#include <memory>
#include <string>

#include "engine/Squares.h"
#include "engine/Types.h"

// One generated move: two one-bit bitboards.
struct MoveEntry {
    u64 from;
    u64 to;
};

// Per-ply undo record: what undoMove restores.
struct PlyBackup {
    i16 enPassant;
    u8 castling;
};

struct Perftres;

class Position {
public:
    static constexpr int MAX_PLY = 128;
    static constexpr int MAX_MOVES = 256;

    u64 pieces[2];
    u64 occupied;
    u64 kings[2];
    u64 pawns[2];
    u64 bishops[2];
    u64 knights[2];
    u64 queens[2];
    u64 rooks[2];
    i16 enPassant;
    u8 sideToMove;
    u8 castling;
    u64 hashKey;
    i32 ply;
    PlyBackup backup[MAX_PLY];
    MoveEntry moves[MAX_PLY][MAX_MOVES];
    u16 moveCount[MAX_PLY];
    i32 bestMove;
    u32 nodeCount;

#if KESTROVA_EXT
    // ---- evaluation members of kestrova-ext (filled by both constructors) ----
    int KNIGHT_PAWN_ADJUST[9];
    int ROOK_PAWN_ADJUST[9];
    int DIAGONAL_A[64];
    int DIAGONAL_B[64];
    int DIAGONAL_BONUS[14];
    int DOUBLED_PAWN_PENALTY[7];
    u64 FILE_MASK[8];
    u64 PAWN_DUO_MASK[2][5];
    i16 PAWN_DUO_BONUS[5];
    int PASSED_PAWN_BONUS[2][64];
    int SUPPORTED_PASSED_PAWN_BONUS[2][64];
    u64 FRONT_SPAN[2][64];
    u64 ADJACENT_FRONT_SPAN[2][64];
    u64 SUPPORT_SQUARES[2][64];
    int NO_REAR_SUPPORT_PENALTY[2][64];
    u64 ADJACENT_REAR_SPAN[2][64];
    int KNIGHT_TRAP_A8;
    int KNIGHT_TRAP_H8;
    int KNIGHT_TRAP_A7;
    int KNIGHT_TRAP_H7;
    int KNIGHT_BLOCKS_C_PAWN;
    int ROOK_TRAP_A7;
    int ROOK_TRAP_H7;
    int ROOK_TRAP_B8;
    int ROOK_TRAP_G8;
    int ROOK_TRAP_A6;
    int ROOK_TRAP_H6;
    int CASTLED_SHORT_BONUS;
    int CASTLED_LONG_BONUS;
    int ROOK_OPEN_FILE_BONUS;
    int ROOK_HALF_OPEN_FILE_BONUS;
    int SHELTER_RANK2_BONUS;
    int SHELTER_RANK3_BONUS;
    int SHELTER_MISSING_PAWN;
    int BLOCKED_CENTRE_PAWN_PENALTY;
    int KING_BLOCKS_ROOK_PENALTY;
    int C_PAWN_CHAIN_PENALTY;
    int FIANCHETTO_BONUS;
    int FIANCHETTO_PENALTY;
    int PAWN_TABLE[2][64];
    int KNIGHT_TABLE[2][64];
    int BISHOP_TABLE[2][64];
    int ROOK_TABLE[2][64];
    int QUEEN_TABLE[2][64];
    int KING_TABLE[2][64];
    int KING_END_TABLE[2][64];

    // Fills the evaluation members; both constructors call it before setting up the board.
    void initEvalMembers();
#endif

    // ---- construction and FEN reading ----
    Position();
    explicit Position(std::string const& fen);

    // Checks FEN/EPD text before it is read: false (with a reason) when the side or
    // castling field is missing, the placement is not eight ranks of eight squares, or a
    // colour has no king or more than one.
    static bool isWellFormedFen(std::string const& fen, std::string* reason = nullptr);
    // Reads FEN text from outside (setboard, position fen): nullptr (with a reason) for text
    // isWellFormedFen refuses and for a side not to move that stands in check; castling
    // rights and an en-passant code the board does not bear out are dropped.
    static std::unique_ptr<Position> fromOutsideFen(std::string const& fen, std::string* reason = nullptr);
    // Drops castling rights whose king or rook is off its home square and an en-passant
    // code that no double step of the side not to move can have made; the key follows.
    void dropUnfoundedRights();
    // Board invariants: colours and kinds disjoint, unions right, fields in range, key equal
    // to the key computed from scratch.
    bool isConsistent() const;

    // Zobrist key of the board computed from scratch.
    u64 computeHashKey() const;
    // Empty board, no rights, fresh per-ply counters.
    void clearBoard();
    // pieces[] and occupied from the kind bitboards.
    void updateUnions();

    // ---- generation and attack test ----
    void calc_moves();
    void calcCaptures();
    bool opponent_target_bitboard2(u64 const& square) const;
    // After a move of `mover` (the side to move is the other one): is mover's king attacked?
    bool moverKingAttacked(u8 mover);

    // ---- make / unmake ----
    u16 move_figure(u64 const& from, u64 const& to, int const& promotion);
    void undoMove(u64 const& from, u64 const& to, int const& promotion, u16 const& undoInfo);
    void doBackup();

    // ---- legal-move queries (work at ply 0) ----
    int getMMChilds(std::string* texts, int* codes);
    bool isCheckMate();
    std::list<std::string> getMovePositions();

    // ---- text forms ----
    std::string getFen() const;
    std::string getFenShort() const;
    std::string getBoardString() const;
    void printBoard(std::ostream& out = std::cout) const;
    void getInfo(std::ostream& out = std::cout) const;
    static std::string get_hum(int square);
    std::string getMoveString(int code) const;
    std::string getMoveStringAlgShort(int code) const;

    // ---- evaluation ----
    int evaluate(bool side) const;

    // ---- search ----
    int negaMax(int alpha, int beta, int ply, int depth, bool pvSearch);
    int quiesce(int alpha, int beta, int ply);
    bool isEndgame() const;
    void sortMoves(unsigned short* order, int ply, int hashMove);
    void sortMovesQuiesce(unsigned short* order, int ply);
    void getMoveScores(short* scores, int ply);

    // ---- perft and divide ----
    void getPerftInfo(int depth, int maxDepth, Perftres* res);
    void getPerftInfoMadeLeaves(int depth, int maxDepth, Perftres* res);
    void getDivide(int color, int depth, int const& maxDepth, bool const& cumulative, long& perMove, long& grandTotal,
                   std::ostream& out = std::cout);
#if KESTROVA_EXT
    void getChildsPseudo(int remaining, long& nodes);
#endif

    // ---- class tables ----
    static const u64 BIN[64];
    static const int index64[64];

    static const u64 TARGET_WHITE_V1[64], TARGET_WHITE_V2[64], TARGET_WHITE_V3[64], TARGET_WHITE_V4[64];
    static const u64 TARGET_BLACK_V1[64], TARGET_BLACK_V2[64], TARGET_BLACK_V3[64], TARGET_BLACK_V4[64];
    static const u64 PAWN_ATTACKS[2][64];

    static const u64 TARGET_Nx[224], TARGET_Ex[224], TARGET_Sx[224], TARGET_Wx[224];
    static const int TARGET_Nx_FROM[64], TARGET_Nx_TO[64], TARGET_Ex_FROM[64], TARGET_Ex_TO[64];
    static const int TARGET_Sx_FROM[64], TARGET_Sx_TO[64], TARGET_Wx_FROM[64], TARGET_Wx_TO[64];
    static const u64 TARGET_NEx[140], TARGET_SEx[140], TARGET_SWx[140], TARGET_NWx[140];
    static const int TARGET_NEx_FROM[64], TARGET_NEx_TO[64], TARGET_SEx_FROM[64], TARGET_SEx_TO[64];
    static const int TARGET_SWx_FROM[64], TARGET_SWx_TO[64], TARGET_NWx_FROM[64], TARGET_NWx_TO[64];

    static const u64 KN_TARGET3x[336];
    static const int KN_TARGET3x_FROM[64], KN_TARGET3x_TO[64];
    static const u64 K_TARGET2x[420];
    static const int K_TARGET2x_FROM[64], K_TARGET2x_TO[64];

    static const u64 promotionRow[2];
    static const u16 castlingR1[2];

    // Square of the lowest set bit. kestrova uses the de Bruijn table (63 for an empty
    // board), kestrova-ext the processor's bit scan (0 for an empty board).
    static inline int lowestSquare(u64 b) {
#if KESTROVA_EXT
        return b ? __builtin_ctzll(b) : 0;
#else
        return index64[((b & (0 - b)) * 0x07EDD5E59A4E28C2ULL) >> 58];
#endif
    }
};
