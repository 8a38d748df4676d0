// Static evaluation: hand-computed scores per term group, and colour symmetry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Position.h"

namespace {

struct EvalCase {
    const char* fen;
    bool side;  // argument passed to evaluate: false white, true black
    int expected;
};

constexpr bool W = false;
constexpr bool B = true;

// Positions are large; keep them off the stack.
int scoreOf(const std::string& fen, bool side) {
    auto position = std::make_unique<Position>(fen);
    return position->evaluate(side);
}

void expectScores(const std::vector<EvalCase>& cases) {
    for (const EvalCase& c : cases)
        EXPECT_EQ(scoreOf(c.fen, c.side), c.expected) << c.fen << (c.side ? " (black)" : " (white)");
}

// Colour-flipped copy of a FEN: ranks reversed, piece colours and side swapped, castling
// letters and the en-passant rank mirrored.
std::string mirrorFen(const std::string& fen) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= fen.size()) {
        const std::size_t blank = fen.find(' ', start);
        const std::size_t end = blank == std::string::npos ? fen.size() : blank;
        fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    auto swapCase = [](char ch) {
        if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
        if (ch >= 'A' && ch <= 'Z') return static_cast<char>(ch - 'A' + 'a');
        return ch;
    };
    std::vector<std::string> ranks;
    start = 0;
    const std::string& placement = fields[0];
    while (start <= placement.size()) {
        const std::size_t slash = placement.find('/', start);
        const std::size_t end = slash == std::string::npos ? placement.size() : slash;
        ranks.push_back(placement.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!out.empty()) out += '/';
        for (char ch : *it) out += swapCase(ch);
    }
    out += fields[1] == "b" ? " w " : " b ";
    std::string castling = fields[2];
    if (castling != "-")
        for (char& ch : castling) ch = swapCase(ch);
    out += castling + ' ';
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep.size() == 2) ep[1] = ep[1] == '6' ? '3' : (ep[1] == '3' ? '6' : ep[1]);
    return out + ep;
}

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Every term cancels in the start position except the side-to-move bonus, in both programs
// (kestrova-ext: tropism 62 and rear-support cost 102 on each side).
TEST(Evaluation, StartPositionScoresTheSideToMoveBonus) {
    Position start;
    EXPECT_EQ(start.evaluate(false), 10);
    EXPECT_EQ(start.evaluate(true), 10);
    expectScores({{START, W, 10},
                  {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", B, 10},
                  {"4k3/8/8/8/8/8/8/4K3 w - -", W, 10},
                  {"4k3/8/8/8/8/8/8/4K3 w - -", B, 10}});
}

#if !KESTROVA_EXT
// Bare kings on e1/e8 (endgame): each side 50000 - 16 (no pawns) - 30 (KING_END e1/e8),
// so below "black" is 49954 unless stated.
TEST(Evaluation, BaseMaterialAdjustmentsAndBonus) {
    expectScores({
        // W: 50000 + 465 + 15 (rook, no pawns) - 16 + 10 - 30 + 0 (a1) = 50444; B 49954.
        {"4k3/8/8/8/8/8/8/R3K3 w - -", W, 490},
        // Bonus to black: W 50434, B 49964, 470 negated.
        {"4k3/8/8/8/8/8/8/R3K3 b - -", B, -470},
        // The argument, not the stored side, picks the bonus and the sign.
        {"4k3/8/8/8/8/8/8/R3K3 w - -", B, -470},
        {"4k3/8/8/8/8/8/8/R3K3 b - -", W, 490},
        // Knight c7 (table 0) without pawns: 275 - 20 = 255; W 50000+255-16+10-30 = 50219.
        {"4k3/2N5/8/8/8/8/8/4K3 w - -", W, 265},
        // With eight pawns on rank 2 (table sum 10): 50000+800+275+12+10+10-30 = 51077.
        {"4k3/2N5/8/8/8/8/PPPPPPPP/4K3 w - -", W, 1123},
        // Rook c7 (table 10) without pawns: 50000+465+15-16+10+10-30 = 50454.
        {"4k3/2R5/8/8/8/8/8/4K3 w - -", W, 500},
        // With eight pawns: 50000+800+465-9+10+10+10-30 = 51256.
        {"4k3/2R5/8/8/8/8/PPPPPPPP/4K3 w - -", W, 1302},
        // Nine pawns are adjusted like eight: 50000+900+275+12+465-9+10+(10+5 a3)+0+10-30 = 51648.
        {"4k3/2NR4/8/8/8/P7/PPPPPPPP/4K3 w - -", W, 1694},
    });
}

// Black rook squares read the mirrored white values: h8 = h1 0, b2 = b7 10, a2 = a7 5.
// B: 50000+465+15-16+10-30 + table = 50444 + table; W 49954; 490 + table for black.
TEST(Evaluation, BlackReadsTheMirroredTables) {
    expectScores({
        {"4k2r/8/8/8/8/8/8/4K3 b - -", B, 490},
        {"4k3/8/8/8/8/8/1r6/4K3 b - -", B, 500},
        {"4k3/8/8/8/8/8/r7/4K3 b - -", B, 495},
        // Black pawn e7 = white e2 = -20: B 50000+100-20+10-30 = 50060, W 49954.
        {"4k3/4p3/8/8/8/8/8/4K3 b - -", B, 106},
    });
}

// Kings g1 and e8, all else mirrored: only the king tables and the bonus differ.
// KING_TABLE g1 30, e1 0; KING_END_TABLE g1 -30, e1 -30.
TEST(Evaluation, EndgameTestSwitchesBothKingTables) {
    expectScores({
        // Queens on, eight pieces each: 10 + 30 - 0.
        {"3qk3/pppppp2/8/8/8/8/PPPPPP2/3Q2K1 w - -", W, 40},
        // White down to seven (a2 gone, 100 + 5): 10 - 105 + 0.
        {"3qk3/pppppp2/8/8/8/8/1PPPPP2/3Q2K1 w - -", W, -95},
        // Black down to seven: 10 + 105 + 0.
        {"3qk3/1ppppp2/8/8/8/8/PPPPPP2/3Q2K1 w - -", W, 115},
        // One queen left (black's replaced by a knight), eight each: middlegame.
        // Q 900 - 5 (d1) against N 275 + 4 (six pawns) - 30 (d8): 10 + 30 + 895 - 249.
        {"3nk3/pppppp2/8/8/8/8/PPPPPP2/3Q2K1 w - -", W, 686},
        // No queen left, eight each: endgame, knights cancel: 10 + 0.
        {"3nk3/pppppp2/8/8/8/8/PPPPPP2/3N2K1 w - -", W, 10},
    });
}
#endif

#if KESTROVA_EXT
// Base parts as in kestrova; "ext" lists each colour's extended terms. Bare black king on
// e8 has none (no pieces, no shelter on the e-file); its base total is 49954.
TEST(Evaluation, ExtBaseCasesWithTheirExtendedTerms) {
    expectScores({
        // Base 490; rook a1 tropism d(a1,e8) = 9, /2 = 4; open a-file +10.
        {"4k3/8/8/8/8/8/8/R3K3 w - -", W, 504},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", B, -484},
        // Nine pawns, base 1694. Tropism: knight c7 d(c7,e8) = 13, rook d7 13 / 2 = 6.
        // Doubled a-file -25. Passed: a3 (b2 beside-behind) 25, b2..h2 each beside a pawn
        // 7 x 25; a2 has a3 ahead. Rear: a3 backed by b2; the rank-2 row -102. The d-file
        // holds d2, so no file bonus. ext = 13 + 6 - 25 + 25 + 175 - 102 = 92.
        {"4k3/2NR4/8/8/8/P7/PPPPPPPP/4K3 w - -", W, 1786},
        // Seven pawns a1..a7: base 50000+700+75 (tables)+10-30 = 50755, diff 801.
        // ext: doubled capped at six -100; passed a1 (0) and a7 (100); rear a2 -8, a3 -8,
        // a4..a7 -10 each = -56. 801 - 56.
        {"4k3/P7/P7/P7/P7/P7/P7/P3K3 w - -", W, 745},
        // Eight pawns a1..a8: base 901; a7 no longer passed: ext -100 - 56.
        {"P3k3/P7/P7/P7/P7/P7/P7/P3K3 w - -", W, 745},
    });
}

TEST(Evaluation, ExtKingTropism) {
    expectScores({
        // Ba8, Ke4 against Kh1. Base: W 50000+325-16+10-20+40 (e4 end) = 50339,
        // B 50000-16-50 (h1 end) = 49934, 405. Bishop: d = 7, 7/2 = 3, shared a8-h1
        // diagonal +3, the other diagonal differs by 14: 0. Black h1: shelter f/g/h -20.
        {"B7/8/8/8/4K3/8/8/7k w - -", W, 431},
        // Knight d8 beside Ke8: base 50000+255-16+10-30-30 = 50189, 235; d = 14.
        {"3Nk3/8/8/8/8/8/8/4K3 w - -", W, 249},
        // Queen d8: base 50000+900-16+10-5-30 = 50859, 905; (5 x 14) / 2 = 35.
        {"3Qk3/8/8/8/8/8/8/4K3 w - -", W, 940},
        // Black has nothing: B -16 base, -20 shelter (f/g/h for no king), -36.
        // Knight b6 measured to a8: d = 14 - 3/2 = 13. W base 50219 + 13. (a8 is not mirrored
        // for a kingless white, so this position has no colour-flipped twin.)
        {"8/8/1N6/8/8/8/8/4K3 w - -", W, 50268},
    });
}

TEST(Evaluation, ExtPawnStructure) {
    expectScores({
        // Doubled h2 h3 h4: base 50000+300+10+10-30 = 50290, 336.
        // -60 doubled, h4 passed 40, rear -10 x 3: -50.
        {"4k3/8/8/8/7P/7P/7P/4K3 w - -", W, 286},
        // Duos c4 d4 e4 f4: base 50000+400+40+10-30 = 50420, 466.
        // Duos 10+5+5; all passed and supported: 4 x 50; rear -14-16-16-14. +160.
        {"4k3/8/8/8/2PPPP2/8/8/4K3 w - -", W, 626},
        // e7 alone: base 50000+100+50+10-30 = 50130, 176. Passed 100, rear -16.
        {"4k3/4P3/8/8/8/8/8/4K3 w - -", W, 260},
        // e7 and d7: base 326. Both passed, each supported by the other: 125 + 125, rear -32.
        {"4k3/3PP3/8/8/8/8/8/4K3 w - -", W, 544},
        // e7 and f6: base 296. e7 supported 125, f6 passed 80; e7 has f6 in its rear span,
        // f6 none: -14.
        {"4k3/4P3/5P2/8/8/8/8/4K3 w - -", W, 487},
        // a2 alone: base 50000+100+5+10-30 = 50085, 131. Passed 20, rear -8.
        {"4k3/8/8/8/8/8/P7/4K3 w - -", W, 143},
        // a2 against b4: neither passed. Base W 50085, B 50000+100+5-30 = 50075, 10.
        // W rear -8; B b4 (mirror of b5) rear -12.
        {"4k3/8/8/8/1p6/8/P7/4K3 w - -", W, 14},
        // c-pawn chain d4 c5 against d5 c6: base W 50210, B 50180, 30. W: nothing passed,
        // d4 rear -16, chain -10. B: c6 rear -14, d5 backed by c6.
        {"4k3/8/2p5/2Pp4/3P4/8/8/4K3 w - -", W, 18},
    });
}

TEST(Evaluation, ExtMisplacedKnightsAndTrappedRooks) {
    expectScores({
        // Na8 with black c7: base W 50000+255-16+10-50-30 = 50169, B 50000+100+10-30 = 50080, 89.
        // W: tropism d(a8,e8) = 12, trap -150. B: c7 passed 20, rear -14.
        {"N3k3/2p5/8/8/8/8/8/4K3 w - -", W, -55},
        // Na7 with black a6 and b7: base W 50179, B 50185, -6. W: tropism 12, trap -100.
        // B: b7 passed 20, rear -12; a6 passed and supported by b7 25, rear backed.
        {"4k3/Np6/p7/8/8/8/8/4K3 w - -", W, -127},
        // Only a6: no trap. Base 104; W +12; B a6 passed 20, rear -8.
        {"4k3/N7/p7/8/8/8/8/4K3 w - -", W, 104},
        // Nc3 in front of c2 with d4 and no e4: base 50000+200+263+10+10+20+10-30 = 50483, 529.
        // Tropism 11, c2 passed 20, d4 passed 40, c2 rear -14, d4 backed by c2, block -5.
        {"4k3/8/8/8/3P4/2N5/2P5/4K3 w - -", W, 581},
        // Ra7 with black b6: base W 50000+480-16+10+5-30 = 50449, B 50000+100-5-30 = 50065, 384.
        // W: tropism 12/2 = 6, open a-file 10, trap -150. B: b6 passed 20, rear -12, and
        // as the mirror of b3 without a bishop on b7, c6, a6 or a8: fianchetto -4.
        {"4k3/R7/1p6/8/8/8/8/4K3 w - -", W, 246},
    });
}

TEST(Evaluation, ExtKingAndRookPlacement) {
    expectScores({
        // Rf1 Kg1: base 490. Tropism d(f1,e8) = 10, /2 = 5; open f-file 10; castled 20;
        // shelter f 0, g -10, h -10.
        {"4k3/8/8/8/8/8/8/5RK1 w - -", W, 505},
        // Rc1 Kb1: base 490. Tropism 5, open 10, castled 20, shelter a -10, b -10, c 0.
        {"4k3/8/8/8/8/8/8/1KR5 w - -", W, 505},
        // Kf1 Rh1: base 490. Tropism d(h1,e8) = 9, /2 = 4; open 10; shelter -20; blocked -24.
        {"4k3/8/8/8/8/8/8/5K1R w - -", W, 460},
        // Kb1 Ra1: base 490. Tropism 4, open 10, shelter -20, blocked -24.
        {"4k3/8/8/8/8/8/8/RK6 w - -", W, 460},
        // Rooks d4 and d1: base 50000+960-16+10+0+5-30 = 50929, 975. Tropism 6 + 5, open once 10.
        {"4k3/8/8/8/3R4/8/8/3RK3 w - -", W, 996},
        // With black d6: base B 50070, 859. Half-open 5. B: d6 passed 20, rear -16.
        {"4k3/8/3p4/8/3R4/8/8/3RK3 w - -", W, 871},
    });
}

TEST(Evaluation, ExtQueenShelterCentreAndFianchetto) {
    expectScores({
        // Qd3 with all four minors at home: base 52100-40-16+10+(5-20-80-30) = 51929, 1975.
        // Tropism Nb1 9, Ng1 10, Bc1 5, Bf1 5, Qd3 27 = 56; early queen -2 x 4.
        {"4k3/8/8/8/8/3Q4/8/1NB1KBN1 w - -", W, 2023},
        // Qd2: table 0, base 1970; tropism 56, no early-queen cost.
        {"4k3/8/8/8/8/8/3Q4/1NB1KBN1 w - -", W, 2026},
        // Kg1, f2, g3: base 50000+200+10-5+10-30 = 50185, 231. Shelter 10+5-10; f2 passed 20,
        // g3 passed and supported 25; f2 rear -14; no bishop for g3: -4.
        {"4k3/8/8/8/8/6P1/5P2/6K1 w - -", W, 263},
        // Same pawns, king e1: no shelter term.
        {"4k3/8/8/8/8/6P1/5P2/4K3 w - -", W, 258},
        // Kg1, g4 only: base 126. Shelter f 0, g 0 (pawn further up), h -10; passed 40, rear -12.
        {"4k3/8/8/8/6P1/8/8/6K1 w - -", W, 144},
        // d2 behind d3: base 50000+200-20+10-30 = 50160, 206. Doubled -25, d3 passed 20,
        // rear -16 -16, blocked -24.
        {"4k3/8/8/8/8/3P4/3P4/4K3 w - -", W, 145},
        // e2 behind a black e3: base W 50060, B 50100, -40. W: rear -16, blocked -24.
        // B: e3 rear -16.
        {"4k3/8/8/8/8/4p3/4P3/4K3 w - -", W, -64},
        // g3 with Bg2: base 50000+425-5+5+10-30 = 50405, 451. Bishop tropism 5, g3 passed 20,
        // rear -12, fianchetto +4.
        {"4k3/8/8/8/8/6P1/6B1/4K3 w - -", W, 468},
        // b3 without bishop: base 121. Passed 20, rear -12, fianchetto -4.
        {"4k3/8/8/8/8/1P6/8/4K3 w - -", W, 125},
        // b3 with Ba3: base 436. Bishop d 10 /2 = 5, diagonal difference 1: +2; no penalty.
        {"4k3/8/8/8/8/BP6/8/4K3 w - -", W, 451},
    });
}

// Square sets of a white pawn on d4 and a black pawn on d5, and the bonus tables.
TEST(Evaluation, ExtPawnTablesFollowTheirRules) {
    auto position = std::make_unique<Position>();
    const Position& p = *position;
    auto squares = [](std::initializer_list<int> list) {
        u64 b = 0;
        for (int s : list) b |= 1ULL << s;
        return b;
    };
    const int d4 = 35, d5 = 27;
    EXPECT_EQ(p.FRONT_SPAN[0][d4], squares({27, 19, 11, 3}));
    EXPECT_EQ(p.ADJACENT_FRONT_SPAN[0][d4], squares({26, 18, 10, 2, 28, 20, 12, 4}));
    EXPECT_EQ(p.SUPPORT_SQUARES[0][d4], squares({34, 36, 42, 44}));
    EXPECT_EQ(p.ADJACENT_REAR_SPAN[0][d4], squares({42, 50, 58, 44, 52, 60}));
    EXPECT_EQ(p.ADJACENT_REAR_SPAN[1][d5], squares({18, 10, 2, 20, 12, 4}));
    EXPECT_EQ(p.FRONT_SPAN[1][d5], squares({35, 43, 51, 59}));
    // Edge ranks and the special ranks of each set.
    EXPECT_EQ(p.FRONT_SPAN[0][60], 0u);                  // e1
    EXPECT_EQ(p.ADJACENT_FRONT_SPAN[0][12], 0u);         // e7, white's seventh
    EXPECT_EQ(p.ADJACENT_FRONT_SPAN[1][52], 0u);         // e2, black's seventh
    EXPECT_EQ(p.ADJACENT_REAR_SPAN[0][52], 0u);          // e2, white's second
    EXPECT_EQ(p.SUPPORT_SQUARES[0][48], squares({49}));  // a2: beside only
    EXPECT_EQ(p.SUPPORT_SQUARES[1][15], squares({14}));  // h7 for black
    // a-file -8 on relative ranks 2 and 3 only; h-file keeps -10.
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[0][48], -8);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[0][40], -8);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[0][32], -10);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[0][55], -10);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[1][8], -8);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[1][16], -8);
    EXPECT_EQ(p.NO_REAR_SUPPORT_PENALTY[1][56], 0);
    EXPECT_EQ(p.SUPPORTED_PASSED_PAWN_BONUS[1][52], 125);  // e2, black's seventh
    EXPECT_EQ(p.PASSED_PAWN_BONUS[0][12], 100);
    EXPECT_EQ(p.PASSED_PAWN_BONUS[0][4], 0);
    EXPECT_EQ(p.DIAGONAL_A[56], 7);
    EXPECT_EQ(p.DIAGONAL_B[56], 14);
    EXPECT_EQ(p.PAWN_DUO_MASK[1][2], squares({27, 20}));  // d5 + e6
}
#endif

// A position and its colour-flipped mirror score the same for the mirrored side.
// The pawn terms are kept per pair of pawn boards and reused: alternating positions that
// share one colour's pawns (or all pawns, with other pieces) must each keep their own score.
TEST(Evaluation, PawnTermsFollowBothColoursPawnsAndNothingElse) {
    const std::vector<EvalCase> cases = {
#if KESTROVA_EXT
        {"4k3/8/8/8/8/8/P7/4K3 w - -", W, 143},
        {"4k3/8/8/8/1p6/8/P7/4K3 w - -", W, 14},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", W, 504},
        {"4k3/8/8/8/8/8/8/4K3 w - -", W, 10},
#else
        {"4k3/2N5/8/8/8/8/PPPPPPPP/4K3 w - -", W, 1123},
        {"4k3/2R5/8/8/8/8/PPPPPPPP/4K3 w - -", W, 1302},
        {"4k3/4p3/8/8/8/8/8/4K3 b - -", B, 106},
        {"4k3/8/8/8/8/8/8/4K3 w - -", W, 10},
        {"4k3/8/8/8/8/8/8/R3K3 w - -", W, 490},
#endif
    };
    for (int round = 0; round < 3; ++round) {
        expectScores(cases);
        expectScores(std::vector<EvalCase>(cases.rbegin(), cases.rend()));
    }
}

TEST(Evaluation, MirroredPositionsScoreAlike) {
    const std::vector<std::string> fens = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbq1rk1/pp2ppbp/3p1np1/2p5/2PP4/2N2NP1/PP2PPBP/R1BQ1RK1 b - -",
        "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq -",
        "2rq1rk1/pp1b1p2/2n3p1/3pPPbp/3P2B1/BP6/P1N4P/R2Q1R1K w - h6",
        "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - -",
        "N3k2r/R1p3pp/1p6/2Pp4/3P4/2N3P1/2P2PB1/1K5R b k -",
        "r6N/pp2kp1R/7p/6p1/8/8/PP3PPP/2KR4 w - -",
        "8/5pk1/6p1/1p5p/1P5P/6P1/5PK1/8 w - -",
        "8/8/8/3k4/8/8/PPPPPPPP/PPPPPPPP w - -",
        "P3k3/P7/P7/P7/P7/P7/P7/P3K3 b - -",
        "3qk3/pppppp2/8/8/8/8/PPPPPP2/3Q2K1 w - -",
        "4k3/8/8/8/8/3Q4/8/1NB1KBN1 w - -",
        "B7/8/8/8/4K3/8/8/7k w - -",
    };
    for (const std::string& fen : fens) {
        const std::string mirrored = mirrorFen(fen);
        for (bool side : {false, true})
            EXPECT_EQ(scoreOf(fen, side), scoreOf(mirrored, !side)) << fen << " / " << mirrored << " side " << side;
    }
}

}  // namespace
