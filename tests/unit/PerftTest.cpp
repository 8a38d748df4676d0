// Perft counters and report, the perft list lines, the pseudo-legal count and divide.
// Expected counts come from independent move generators (published perft tables and
// Debian's stockfish); captures are counted without en-passant captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Position.h"
#include "frontend/Commands.h"
#include "frontend/globals.h"
#include "tools/Perft.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The board fields a tool must leave as it found them.
struct BoardState {
    u64 bitboards[15];
    i16 enPassant;
    u8 sideToMove;
    u8 castling;
    u64 hashKey;
    std::string fen;

    explicit BoardState(const Position& p)
        : bitboards{p.pieces[0],  p.pieces[1], p.occupied,   p.kings[0],   p.kings[1],
                    p.pawns[0],   p.pawns[1],  p.bishops[0], p.bishops[1], p.knights[0],
                    p.knights[1], p.queens[0], p.queens[1],  p.rooks[0],   p.rooks[1]},
          enPassant(p.enPassant),
          sideToMove(p.sideToMove),
          castling(p.castling),
          hashKey(p.hashKey),
          fen(p.getFen()) {}

    bool operator==(const BoardState&) const = default;
};

struct CounterCase {
    const char* fen;
    int depth;
    // leaves, captures, checks, mates, en passant, promotions, castlings at `depth`
    i64 expected[Perftres::COUNTERS];
};

const CounterCase COUNTER_CASES[] = {
    {START, 5, {4865609, 82461, 27351, 347, 258, 0, 0}},
    {KIWIPETE, 3, {97862, 17057, 993, 1, 45, 0, 3162}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, {674624, 50886, 52950, 0, 1165, 0, 0}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, {9467, 1017, 38, 22, 4, 120, 0}},
    // Ra8 is the one check and mates.
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, {17, 0, 1, 1, 0, 0, 0}},
    // Checks by Rh8, Rf1 and by castling, whose rook lands on f1.
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", 1, {15, 0, 3, 0, 0, 0, 1}},
    // The en-passant capture opens the fifth rank to the rook: the one check.
    {"8/8/8/RPp4k/8/8/8/4K3 w - c6 0 1", 1, {14, 0, 1, 0, 1, 0, 0}},
    // exd6 and e6 both open the bishop's diagonal through e5.
    {"8/6k1/8/3pP3/8/8/1B6/4K3 w - d6 0 1", 1, {12, 0, 2, 0, 1, 0, 0}},
    // exd6 checks through d5, the taken pawn's square; Bxd5 and e6 check as well.
    {"8/5k2/8/3pP3/8/8/B7/4K3 w - d6 0 1", 1, {11, 1, 3, 0, 1, 0, 0}},
    // Long castling checks with the rook on d1; Ra8 and Rd1 check too.
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 1, {16, 0, 3, 0, 0, 0, 1}},
    // bxa8=Q and bxa8=B check along the diagonal through b7, the square the pawn left.
    {"r7/1P6/8/8/8/8/8/2K4k w - - 0 1", 1, {13, 4, 2, 0, 0, 8, 0}},
    // b8=Q and b8=R check down the file through b7.
    {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", 1, {9, 0, 2, 0, 0, 4, 0}},
    // c8=Q and c8=R mate; the minor pieces give no check.
    {"k7/2P5/1K6/8/8/8/8/8 w - - 0 1", 1, {9, 0, 2, 2, 0, 4, 0}},
    // In check by the rook: Rd1 blocks and discovers the bishop; Bd1 and three king steps.
    {"6k1/8/8/3R4/8/1B6/8/r3K3 w - - 0 1", 1, {5, 0, 1, 0, 0, 0, 0}},
    // In check by the pawn just pushed: exd6 takes it; the king may take it too.
    {"8/8/8/3pP3/4K3/8/8/k7 w - d6 0 1", 1, {8, 1, 0, 0, 1, 0, 0}},
    // Double check by knight and rook: three king steps, nothing else.
    {"4k3/8/8/8/8/8/2n5/4K2r w - - 0 1", 1, {3, 0, 0, 0, 0, 0, 0}},
};

TEST(PerftCounters, DeepestRowMatchesIndependentCounts) {
    for (const CounterCase& c : COUNTER_CASES) {
        SCOPED_TRACE(c.fen);
        auto position = std::make_unique<Position>(c.fen);
        Perftres res{};
        res.maxDepth = c.depth;
        position->getPerftInfo(1, c.depth, &res);
        for (int k = 0; k < Perftres::COUNTERS; ++k) {
            EXPECT_EQ(res.counts[c.depth - 1][k], c.expected[k]) << "counter " << k;
        }
        // Rows below the run stay untouched.
        for (int k = 0; k < Perftres::COUNTERS; ++k) EXPECT_EQ(res.counts[c.depth][k], 0);
    }
}

// ---- leaf ply from masks against every leaf made ----

// Every row of both counts of `position` to `depth` (each leaves the board as it was); false
// (with a failure naming the FEN) when a counter differs.
bool sameAsMadeLeaves(Position& position, int depth) {
    Perftres fromMasks{}, fromMoves{};
    fromMasks.maxDepth = fromMoves.maxDepth = depth;
    position.getPerftInfo(1, depth, &fromMasks);
    position.getPerftInfoMadeLeaves(1, depth, &fromMoves);
    for (int d = 0; d < depth; ++d)
        for (int k = 0; k < Perftres::COUNTERS; ++k)
            if (fromMasks.counts[d][k] != fromMoves.counts[d][k]) {
                ADD_FAILURE() << position.getFen() << " depth " << depth << " row " << d + 1 << " counter " << k << ": "
                              << fromMasks.counts[d][k] << " from masks, " << fromMoves.counts[d][k] << " made";
                return false;
            }
    return true;
}

// Plays a random legal move at ply 0, a capture, check, promotion or pawn move in one of
// three picks; false when there is none.
bool playRandomMove(Position& p, std::mt19937& rng) {
    p.ply = 0;
    p.doBackup();
    p.calc_moves();
    std::vector<int> legal, lively;
    for (int j = 0; j < p.moveCount[0]; ++j) {
        const MoveEntry m = p.moves[0][j];
        const u8 mover = p.sideToMove;
        const bool pawnMove = (p.pawns[mover] & m.from) != 0;
        const u16 undo = p.move_figure(m.from, m.to, j & 3);
        p.sideToMove = mover;
        const bool illegal = p.opponent_target_bitboard2(p.kings[mover]);
        p.sideToMove = static_cast<u8>(mover ^ 1);
        const bool check = p.opponent_target_bitboard2(p.kings[mover ^ 1]);
        p.undoMove(m.from, m.to, j & 3, undo);
        if (illegal) continue;
        legal.push_back(j);
        if (check || undo != 0 || pawnMove) lively.push_back(j);
    }
    if (legal.empty()) return false;
    const std::vector<int>& pool = !lively.empty() && rng() % 3 == 0 ? lively : legal;
    const int j = pool[rng() % pool.size()];
    p.move_figure(p.moves[0][j].from, p.moves[0][j].to, j & 3);
    return true;
}

// Random games from the round-trip positions and the counter cases above (pins on the
// en-passant rank, promotions, castling, checks, odd placements): at every position depths
// 1 and 2, at every eighth depth 3, each row equal to the count that makes every leaf.
TEST(PerftLeafPly, MatchesMadeLeavesAlongRandomGames) {
    std::vector<std::string> seeds;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/make_unmake_positions.fen");
    ASSERT_TRUE(in.good());
    for (std::string fen; std::getline(in, fen);)
        if (!fen.empty() && fen[0] != '#') seeds.push_back(fen);
    for (const CounterCase& c : COUNTER_CASES) seeds.emplace_back(c.fen);
    seeds.emplace_back("8/2p5/3p4/KP5r/1R2Pp1k/8/6P1/8 b - e3 0 1");  // en passant exposes the king
    seeds.emplace_back("4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1");
    std::mt19937 rng(20261222);
    int positions = 0;
    for (const std::string& seed : seeds) {
        for (int game = 0; game < 6; ++game) {
            auto p = std::make_unique<Position>(seed);
            for (int move = 0; move < 24; ++move) {
                ++positions;
                if (!sameAsMadeLeaves(*p, 1) || !sameAsMadeLeaves(*p, 2)) return;
                if (positions % 8 == 0 && !sameAsMadeLeaves(*p, 3)) return;
                if (!playRandomMove(*p, rng)) break;
            }
        }
    }
    EXPECT_GT(positions, 3000);
}

// Random placements with any rights and en-passant code, kings missing or doubled and pawns
// on the back ranks: the positions the masks leave to made moves count the same.
TEST(PerftLeafPly, MatchesMadeLeavesOnRandomPlacements) {
    std::mt19937 rng(20261223);
    const std::string letters = "KQRBNPkqrbnp";
    const char* const rights[] = {"-", "KQkq", "K", "q", "Qk"};
    const char* const eps[] = {"-", "c6", "f6", "b3", "g3"};
    for (int round = 0; round < 400; ++round) {
        std::string placement;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                if (rng() % 8 < 6) {
                    ++empty;
                    continue;
                }
                if (empty) placement += std::to_string(empty);
                empty = 0;
                placement += letters[rng() % letters.size()];
            }
            if (empty) placement += std::to_string(empty);
            if (rank < 7) placement += '/';
        }
        const std::string fen = placement + (rng() % 2 ? " w " : " b ") + rights[rng() % 5] + " " + eps[rng() % 5];
        auto p = std::make_unique<Position>(fen);
        if (!sameAsMadeLeaves(*p, 2)) return;
    }
}

// ---- perft report ----

std::string runCommand(void (*handler)(const std::string&, Position&, std::ostream&), const std::string& line,
                       Position& position) {
    std::ostringstream out;
    handler(line, position, out);
    return out.str();
}

std::string perftReport(const std::string& line, const Position& position) {
    std::ostringstream out;
    perftDepthCommand(line, position, out);
    return out.str();
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "time: " seconds with three decimals, " seconds, nps: ", a whole rate.
bool isTimeLine(const std::string& line) {
    const std::string head = "time: ", middle = " seconds, nps: ";
    const std::size_t point = line.find('.');
    const std::size_t rate = line.find(middle);
    if (line.rfind(head, 0) != 0 || point == std::string::npos || rate != point + 4) return false;
    return allDigits(line.substr(head.size(), point - head.size())) && allDigits(line.substr(point + 1, 3)) &&
           allDigits(line.substr(rate + middle.size()));
}

TEST(PerftReport, PrintsOneLinePerDepthTotalAndTime) {
    auto start = std::make_unique<Position>();
    std::ostringstream out;
    perftDepthCommand("perft 2", *start, out);
    out << 3.75;  // the report leaves fixed notation with precision 0 in force
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Depth: 1 Nodes: 20 Captures: 0 Checks: 0 Mates: 0 E.p.: 0 Promot.:0 Castl.:0");
    EXPECT_EQ(lines[1], "Depth: 2 Nodes: 400 Captures: 0 Checks: 0 Mates: 0 E.p.: 0 Promot.:0 Castl.:0");
    EXPECT_EQ(lines[2], std::string(48, '='));
    EXPECT_EQ(lines[3], "total: 420 nodes");
    EXPECT_TRUE(isTimeLine(lines[4])) << lines[4];
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "4");
}

TEST(PerftReport, PositionWithoutLegalMoveCountsZeroEverywhere) {
    auto stalemate = std::make_unique<Position>("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    const auto lines = linesOf(perftReport("perft 3", *stalemate));
    ASSERT_EQ(lines.size(), 7u);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(lines[d - 1], "Depth: " + std::to_string(d) +
                                    " Nodes: 0 Captures: 0 Checks: 0 Mates: 0 E.p.: 0 Promot.:0 Castl.:0");
    }
    EXPECT_EQ(lines[4], "total: 0 nodes");
}

TEST(PerftReport, DepthIsCheckedAndReadFromTheSeventhCharacter) {
    auto start = std::make_unique<Position>();
    for (const char* line : {"perft 0", "perft 8", "perft x", "perft5", "perft -1", "perft 99999999999"}) {
        EXPECT_EQ(perftReport(line, *start), "given depth is invalid for perft-test\n") << line;
    }
    const auto lines = linesOf(perftReport("perft 3x", *start));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2].rfind("Depth: 3 Nodes: 8902 ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[4], "total: 9322 nodes");
}

TEST(PerftReport, BarePerftRunsDepthFiveOnTheCurrentPosition) {
    auto position = std::make_unique<Position>("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    std::ostringstream out;
    perftCurrentCommand(*position, out);
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Depth: 1 Nodes: 3 Captures: 0 Checks: 0 Mates: 0 E.p.: 0 Promot.:0 Castl.:0");
    EXPECT_EQ(lines[4].rfind("Depth: 5 ", 0), 0u);
}

TEST(PerftReport, RateOfAnUnmeasurableTimeIsZero) {
    EXPECT_EQ(perftRate(1000.0, 0.0), 0.0);
    EXPECT_EQ(perftRate(1000.0, -0.001), 0.0);
    EXPECT_DOUBLE_EQ(perftRate(1000.0, 0.5), 2000.0);
}

// ---- perft list ----

TEST(PerftList, LinePerRowWithOkOrActualAndExpected) {
    const std::string rows[][7] = {
        {START, "20", "400", "8902", "", "", ""},
        {START, "20", "400", "8903", "", "", ""},
        // An expected count beyond 32 bits is compared and printed in full.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "8031647685", "57", "327", "", "", ""},
    };
    std::ostringstream out;
    checkPerftRows(rows, 3, 3, out);
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 3u);
    const std::string gap(10, ' ');
    EXPECT_EQ(lines[0], std::string(START) + gap + "OK  OK  OK  ");
    EXPECT_EQ(lines[1], std::string(START) + gap + "OK  OK  ERR(8902,8903)  ");
    EXPECT_EQ(lines[2], "4k3/8/8/8/8/8/8/r3K3 w - - 0 1" + gap + "ERR(3,8031647685)  OK  OK  ");
}

TEST(PerftList, BuiltInTableHasItsShape) {
    int white = 0;
    int black = 0;
    for (const auto& row : fenlist) {
        std::istringstream fields(row[0]);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        ASSERT_EQ(f.size(), 6u) << row[0];
        EXPECT_EQ(f[3] + " " + f[4] + " " + f[5], "- 0 1") << row[0];
        (f[1] == "w" ? white : black) += 1;
        for (int d = 1; d <= 6; ++d) EXPECT_GT(string2long(row[d]), 0) << row[0] << " depth " << d;
    }
    EXPECT_EQ(white, 63);
    EXPECT_EQ(black, 63);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(fenlist[59][k], fenlist[62][k]);
    EXPECT_EQ(fenlist[1][6], "8031647685");
}

// ---- pseudo-legal count ----

TEST(PseudoCount, ReportCountsEveryGeneratedSequence) {
    struct Case {
        const char* fen;
        const char* line;
        const char* nodes;
    };
    const Case cases[] = {
        {START, "pseudo 1", "nodes: 20"},
        {START, "pseudo 2", "nodes: 400"},
        {START, "pseudo 3", "nodes: 8902"},
        // In check: the two king moves along the first rank are counted too.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "pseudo 1", "nodes: 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.line);
        auto position = std::make_unique<Position>(c.fen);
        const BoardState before(*position);
        std::ostringstream out;
        pseudoCommand(c.line, *position, out);
        out << 2.75;
        const auto lines = linesOf(out.str());
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], std::string("perft result (") + c.line[7] + "):");
        EXPECT_EQ(lines[2], c.nodes);
        EXPECT_TRUE(isTimeLine(lines[3])) << lines[3];
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5], "3");
        EXPECT_EQ(BoardState(*position), before);
    }
}

TEST(PseudoCount, DepthOutsideOneToSevenIsRefused) {
    auto start = std::make_unique<Position>();
    for (const char* line : {"pseudo 0", "pseudo 8", "pseudo x", "pseudo7", "pseudo -2"}) {
        EXPECT_EQ(runCommand(pseudoCommand, line, *start), "given depth is invalid for pseudo-test\n") << line;
    }
}

// ---- divide ----

struct DivideLine {
    std::string move;
    long count;
    std::string fen;
};

// Splits divide output into its move lines ("move count     fen") and the closing total.
std::vector<DivideLine> divideLines(const std::string& text, long& total) {
    std::vector<DivideLine> result;
    total = -1;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("Nodes: ", 0) == 0) {
            total = std::stol(line.substr(7));
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::size_t gap = line.find("     ");
        EXPECT_TRUE(blank != std::string::npos && gap != std::string::npos && gap > blank) << line;
        if (blank == std::string::npos || gap == std::string::npos || gap <= blank) continue;
        const long count = std::stol(line.substr(blank + 1, gap - blank - 1));
        result.push_back({line.substr(0, blank), count, line.substr(gap + 5)});
    }
    return result;
}

const char* const START_MOVES[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                   "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1h3", "g1f3"};

TEST(Divide, StartPositionInGenerationOrderInBothModes) {
    // perft(2) after each first move, in generation order; every first move leaves 20 replies.
    const long depth3[] = {380, 420, 420, 421, 420, 441, 539, 560, 599, 600,
                           380, 401, 420, 421, 380, 420, 400, 440, 400, 440};
    long depth3Cumulative[20];
    for (int i = 0; i < 20; ++i) depth3Cumulative[i] = 20 + depth3[i];
    const long zero[20] = {};
    long twenty[20];
    std::fill(std::begin(twenty), std::end(twenty), 20L);

    struct Case {
        const char* line;
        long total;
        const long* perMove;
    };
    const Case cases[] = {{"divide 1", 20, zero},
                          {"divide 2", 400, twenty},
                          {"divide2 2", 420, twenty},
                          {"divide 3 4", 8902, depth3},
                          {"divide2 3", 9322, depth3Cumulative}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto start = std::make_unique<Position>();
        const BoardState before(*start);
        long total = 0;
        const auto lines = divideLines(runCommand(divideCommand, c.line, *start), total);
        EXPECT_EQ(total, c.total);
        ASSERT_EQ(lines.size(), 20u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].move, START_MOVES[i]);
            EXPECT_EQ(lines[i].count, c.perMove[i]) << lines[i].move;
        }
        EXPECT_EQ(BoardState(*start), before);
    }
}

TEST(Divide, LineShowsThePositionAfterTheMove) {
    auto start = std::make_unique<Position>();
    long total = 0;
    const auto lines = divideLines(runCommand(divideCommand, "divide 1", *start), total);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[1].fen, "rnbqkbnr/pppppppp/8/8/P7/8/1PPPPPPP/RNBQKBNR b KQkq a3");
    EXPECT_EQ(lines[19].fen, "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -");
}

TEST(Divide, PromotionGivesOneLinePerPiece) {
    auto position = std::make_unique<Position>("4k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    long total = 0;
    const auto lines = divideLines(runCommand(divideCommand, "divide 2", *position), total);
    EXPECT_EQ(total, 41);
    ASSERT_EQ(lines.size(), 9u);
    const DivideLine promotions[] = {{"a7a8q", 3, "Q3k3/8/8/8/8/8/8/4K3 b - -"},
                                     {"a7a8r", 3, "R3k3/8/8/8/8/8/8/4K3 b - -"},
                                     {"a7a8b", 5, "B3k3/8/8/8/8/8/8/4K3 b - -"},
                                     {"a7a8n", 5, "N3k3/8/8/8/8/8/8/4K3 b - -"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].move, promotions[i].move);
        EXPECT_EQ(lines[i].count, promotions[i].count);
        EXPECT_EQ(lines[i].fen, promotions[i].fen);
    }
}

TEST(Divide, IllegalRootMovesPrintNothingAndCountNothing) {
    // The rook on e2 is pinned: only its moves along the e-file and four king moves are legal.
    const char* const legal[] = {"e2e3", "e2e4", "e2e5", "e2e6", "e2e7", "e2e8", "e1f2", "e1f1", "e1d1", "e1d2"};
    for (const char* line : {"divide 1", "divide2 1"}) {
        SCOPED_TRACE(line);
        auto position = std::make_unique<Position>("k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1");
        long total = 0;
        const auto lines = divideLines(runCommand(divideCommand, line, *position), total);
        EXPECT_EQ(total, 10);
        std::vector<std::string> moves;
        for (const DivideLine& l : lines) {
            moves.push_back(l.move);
            EXPECT_EQ(l.count, 0);
        }
        std::sort(moves.begin(), moves.end());
        std::vector<std::string> want(std::begin(legal), std::end(legal));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(moves, want);
    }
}

TEST(Divide, DepthOutsideOneTo128IsRefused) {
    auto start = std::make_unique<Position>();
    for (const char* line : {"divide", "divide 0", "divide 200", "divide 129", "divide -1", "divide2 x", "divide3"}) {
        EXPECT_EQ(runCommand(divideCommand, line, *start),
                  "no valid depth given. must be a valid number greater than 0\n")
            << line;
    }
}

}  // namespace
