// The endgame database builder without a server: settings, name quoting, placement texts,
// the legality test, the classification rows and the enumeration count.
#if KESTROVA_HAVE_EGDB

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/Egdb.h"

namespace {

EgdbSettings settingsFrom(const std::map<std::string, std::string>& env) {
    return readEgdbSettings([&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(EgdbSettings, DefaultsWhenNothingIsSet) {
    const EgdbSettings s = settingsFrom({});
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.user, "root");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.database, "chess");
    EXPECT_EQ(s.port, 0u);
    EXPECT_EQ(s.socket, "");
    EXPECT_EQ(s.refusal, "");
}

TEST(EgdbSettings, TakesEveryVariable) {
    const EgdbSettings s = settingsFrom({{"KESTROVA_DB_HOST", "db.example"},
                                         {"KESTROVA_DB_USER", "builder"},
                                         {"KESTROVA_DB_PASSWORD", "p a'ss"},
                                         {"KESTROVA_DB_NAME", "endgames"},
                                         {"KESTROVA_DB_PORT", "3307"},
                                         {"KESTROVA_DB_SOCKET", "/run/db.sock"}});
    EXPECT_EQ(s.host, "db.example");
    EXPECT_EQ(s.user, "builder");
    EXPECT_EQ(s.password, "p a'ss");
    EXPECT_EQ(s.database, "endgames");
    EXPECT_EQ(s.port, 3307u);
    EXPECT_EQ(s.socket, "/run/db.sock");
    EXPECT_EQ(s.refusal, "");
}

TEST(EgdbSettings, EmptyVariablesKeepDefaultsExceptTheName) {
    const EgdbSettings s = settingsFrom({{"KESTROVA_DB_HOST", ""},
                                         {"KESTROVA_DB_USER", ""},
                                         {"KESTROVA_DB_PORT", ""},
                                         {"KESTROVA_DB_SOCKET", ""}});
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.user, "root");
    EXPECT_EQ(s.port, 0u);
    EXPECT_EQ(s.socket, "");
    EXPECT_EQ(s.refusal, "");
    EXPECT_NE(settingsFrom({{"KESTROVA_DB_NAME", ""}}).refusal, "");
}

TEST(EgdbSettings, PortMustBeOneTo65535) {
    const struct {
        const char* text;
        bool accepted;
        unsigned port;
    } cases[] = {
        {"1", true, 1},      {"65535", true, 65535}, {"03306", true, 3306}, {"0", false, 0},
        {"65536", false, 0}, {"999999", false, 0},   {"-1", false, 0},      {"12a", false, 0},
        {" 3306", false, 0}, {"+3306", false, 0},
    };
    for (const auto& c : cases) {
        const EgdbSettings s = settingsFrom({{"KESTROVA_DB_PORT", c.text}});
        EXPECT_EQ(s.refusal.empty(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(s.port, c.port) << c.text;
        }
    }
}

TEST(EgdbSettings, DatabaseNameIsQuotedOrRefused) {
    const struct {
        std::string name;
        bool accepted;
        std::string quoted;
    } cases[] = {
        {"chess", true, "`chess`"},
        {"a`b", true, "`a``b`"},
        {"``", true, "``````"},
        {"x`; DROP DATABASE mysql; --", true, "`x``; DROP DATABASE mysql; --`"},
        {"it's \"here\"", true, "`it's \"here\"`"},
        {repeat("n", 64), true, "`" + repeat("n", 64) + "`"},
        {repeat("\xc3\xa4", 64), true, "`" + repeat("\xc3\xa4", 64) + "`"},
        {"", false, ""},
        {std::string("a\0b", 3), false, ""},
        {repeat("n", 65), false, ""},
        {repeat("\xc3\xa4", 65), false, ""},
        {"bad\xff", false, ""},
        {"cut\xc3", false, ""},
    };
    for (const auto& c : cases) {
        std::string quoted;
        std::string reason;
        EXPECT_EQ(quoteDatabaseName(c.name, quoted, reason), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(quoted, c.quoted);
        } else {
            EXPECT_NE(reason, "") << c.name;
            // The environment cannot carry a NUL; every other refused name is refused there too.
            if (c.name.find('\0') == std::string::npos) {
                EXPECT_NE(settingsFrom({{"KESTROVA_DB_NAME", c.name}}).refusal, "") << c.name;
            }
        }
    }
}

TEST(EgdbSignature, OneToTenPieceLettersWithBothKings) {
    const struct {
        const char* signature;
        bool supported;
    } cases[] = {
        {"Kkp", true},  {"Kk", true},          {"kKp", true},         {"KkQRBNPqrb", true},
        {"", false},    {"KkQRBNPqrbn", false}, {"Kp", false},        {"kp", false},
        {"KKk", false}, {"Kkk", false},        {"Kkx", false},        {"Kk`", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Egdb::isSupportedSignature(c.signature), c.supported) << c.signature;
}

TEST(EgdbPlacement, TextOfSquareNumbers) {
    const struct {
        std::vector<int> squares;
        const char* signature;
        const char* text;
    } cases[] = {
        {{3, 2, 1}, "Kkp", "pkK5/8/8/8/8/8/8/8"},
        {{3, 1, 9}, "Kkp", "k1K5/p7/8/8/8/8/8/8"},
        {{51, 57, 49}, "Kkp", "8/8/8/8/8/8/p1K5/k7"},
        {{61, 45, 53}, "Kkp", "8/8/8/8/8/4k3/4p3/4K3"},
        {{64, 1, 8}, "Kkp", "k6p/8/8/8/8/8/8/7K"},
        {{8, 9, 16}, "Kkp", "7K/k6p/8/8/8/8/8/8"},
        {{28, 36}, "Kk", "8/8/8/3K4/3k4/8/8/8"},
        {{57, 64}, "Kk", "8/8/8/8/8/8/8/K6k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Egdb::placementText(c.squares.data(), static_cast<int>(c.squares.size()), c.signature), c.text);
}

TEST(EgdbPlacement, LegalOnlyWithoutCheckAndWithoutPawnOnBackRank) {
    const struct {
        const char* board;
        bool legal;
    } cases[] = {
        {"k1K5/p7/8/8/8/8/8/8", true},
        {"8/8/8/8/8/8/p1K5/k7", true},
        {"8/8/8/8/8/4k3/4p3/4K3", true},
        {"8/8/8/8/k7/8/1p6/1K6", true},    // pawn straight in front of the king
        {"7k/8/8/8/8/8/p7/K7", true},      // a2 attacks b1 only
        {"pkK5/8/8/8/8/8/8/8", false},     // pawn on rank 8, kings side by side
        {"p7/8/8/8/8/k7/8/2K5", false},    // pawn on rank 8
        {"k7/8/8/8/8/8/8/p1K5", false},    // pawn on rank 1
        {"8/8/8/8/3kK3/8/p7/8", false},    // kings side by side
        {"8/8/8/4K3/3k4/8/p7/8", false},   // kings diagonal neighbours
        {"8/8/8/8/k7/8/p7/1K6", false},    // white king attacked by the pawn
        {"8/8/8/8/k7/8/2p5/1K6", false},   // white king attacked by the pawn
        {"P7/8/8/k7/8/8/8/7K", false},     // white pawn on rank 8
        {"8/8/8/8/1k6/P7/8/7K", false},    // black king attacked by a white pawn
        {"8/8/8/8/k7/P7/8/7K", true},      // white pawn in front of the black king
    };
    for (const auto& c : cases) EXPECT_EQ(Egdb::isPositionLegal(c.board), c.legal) << c.board;
}

TEST(EgdbClassification, FirstStoredPlacementRows) {
    const std::vector<std::string> want = {
        "INSERT INTO `Kkp` (`fen`,`black`,`white`) VALUES ('k1K5/p7/8/8/8/8/8/8','0','0')",
        "INSERT INTO `Kkp_positions` (`fen`) VALUES ('k1K5/p7/8/8/8/8/8/8')",
        "INSERT INTO `Kkp_movesblack` (`fen1`,`fen2`) VALUES ('k1K5/p7/8/8/8/8/8/8','k1K5/8/8/p7/8/8/8/8')",
        "INSERT INTO `Kkp_movesblack` (`fen1`,`fen2`) VALUES ('k1K5/p7/8/8/8/8/8/8','k1K5/8/p7/8/8/8/8/8')",
    };
    EXPECT_EQ(Egdb::rowStatements("Kkp", "k1K5/p7/8/8/8/8/8/8"), want);
}

TEST(EgdbClassification, StalematesAndPromotions) {
    // Black stalemated: material row with black = 1, positions row, no moves rows.
    const std::vector<std::string> blackStuck = Egdb::rowStatements("Kkp", "8/8/8/8/8/8/p1K5/k7");
    ASSERT_EQ(blackStuck.size(), 2u);
    EXPECT_EQ(blackStuck[0], "INSERT INTO `Kkp` (`fen`,`black`,`white`) VALUES ('8/8/8/8/8/8/p1K5/k7','1','0')");
    EXPECT_TRUE(Egdb::isBlackMate("8/8/8/8/8/8/p1K5/k7"));
    EXPECT_FALSE(Egdb::isWhiteMate("8/8/8/8/8/8/p1K5/k7"));

    // White stalemated; black has its king moves d4..f4 minus attacked squares.
    const std::vector<std::string> whiteStuck = Egdb::rowStatements("Kkp", "8/8/8/8/8/4k3/4p3/4K3");
    ASSERT_GE(whiteStuck.size(), 3u);
    EXPECT_EQ(whiteStuck[0], "INSERT INTO `Kkp` (`fen`,`black`,`white`) VALUES ('8/8/8/8/8/4k3/4p3/4K3','0','1')");
    EXPECT_FALSE(Egdb::isBlackMate("8/8/8/8/8/4k3/4p3/4K3"));
    EXPECT_TRUE(Egdb::isWhiteMate("8/8/8/8/8/4k3/4p3/4K3"));

    // A push to rank 1 gives four moves rows, one per promotion piece.
    const std::vector<std::string> rows = Egdb::rowStatements("Kkp", "k7/8/8/8/8/8/p7/2K5");
    for (const char* piece : {"q", "r", "b", "n"}) {
        const std::string row = "INSERT INTO `Kkp_movesblack` (`fen1`,`fen2`) VALUES ('k7/8/8/8/8/8/p7/2K5','k7/8/8/8/8/8/8/" +
                                std::string(piece) + "1K5')";
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << piece;
    }
}

// Every placement of "Kkp" through the legality test and the row statements: the totals
// of a full build, independent of the order of enumeration.
TEST(EgdbClassification, TotalsOverAllPlacements) {
    int stored = 0;
    long moveRows = 0;
    int blackFlags = 0;
    int whiteFlags = 0;
    int bothFlags = 0;
    for (int p = 1; p <= 64; ++p)
        for (int k = 1; k <= 64; ++k)
            for (int w = 1; w <= 64; ++w) {
                if (p == k || p == w || k == w) continue;
                const int squares[3] = {w, k, p};
                const std::string board = Egdb::placementText(squares, 3, "Kkp");
                if (!Egdb::isPositionLegal(board)) continue;
                ++stored;
                const std::vector<std::string> rows = Egdb::rowStatements("Kkp", board);
                moveRows += static_cast<long>(rows.size()) - 2;
                const std::string& material = rows[0];
                const bool black = material.find("','1','") != std::string::npos;
                const bool white = material.compare(material.size() - 4, 4, "'1')") == 0;
                blackFlags += black;
                whiteFlags += white;
                bothFlags += black && white;
            }
    EXPECT_EQ(stored, 163328);
    EXPECT_EQ(moveRows, 1245620);
    EXPECT_EQ(blackFlags, 4);
    EXPECT_EQ(whiteFlags, 18);
    EXPECT_EQ(bothFlags, 0);
}

// A builder whose settings were refused: it has no handle, so it sends nothing.
class OfflineEgdb : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KESTROVA_DB_NAME");
        hadName = old != nullptr;
        if (hadName) oldName = old;
        setenv("KESTROVA_DB_NAME", "", 1);
    }
    void TearDown() override {
        if (hadName) setenv("KESTROVA_DB_NAME", oldName.c_str(), 1);
        else unsetenv("KESTROVA_DB_NAME");
    }
    bool hadName = false;
    std::string oldName;
};

TEST_F(OfflineEgdb, RefusedSettingsBuildNothing) {
    testing::internal::CaptureStderr();
    Egdb egdb;
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(egdb.connection, nullptr);
    EXPECT_EQ(error, "egdb: KESTROVA_DB_NAME is empty; no database is built\n");
    testing::internal::CaptureStdout();
    egdb.build();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(OfflineEgdb, EnumerationCountsEveryPlacementWithDifferentSquares) {
    testing::internal::CaptureStderr();
    Egdb egdb;
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    egdb.buildTable("Kk");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Positions (Kk): 4032\n");
    EXPECT_EQ(egdb.positionCount, 64 * 63);
    EXPECT_EQ(egdb.pieceCount, 2);
    EXPECT_EQ(egdb.material, "Kk");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    egdb.buildTable("Kkpx");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(egdb.material, "Kk");
    EXPECT_EQ(egdb.positionCount, 64 * 63);
}

}  // namespace

#endif
