// The endgame database builder without a server: settings, name quoting, placement texts,
// the legality test, the classification rows and the enumeration count.
#if KESTROVA_HAVE_EGDB

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/CommandLoop.h"
#include "tools/Egdb.h"

namespace {

// Reads settings through a lookup backed by a map, so these tests leave the process environment
// alone. A missing name gives a null pointer, as getenv does, while a name mapped to an empty text
// gives a pointer to that empty text; the tests for empty variables depend on the difference. The
// pointers lead into env and hold only while that map lives.
EgdbSettings settingsFrom(const std::map<std::string, std::string>& env) {
    return readEgdbSettings([&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

// Counts copies of the piece, not bytes: repeating a two-byte UTF-8 character 64 times yields 128
// bytes, which the name length cases rely on.
std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Port 0 can only mean that no port was given, because a typed "0" is refused in the port test
// below.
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

// The password contains a blank and a quote to show that values arrive unchanged, without trimming
// or escaping; the port alone is converted, from text to a number.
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

// An empty host, user, port or socket counts as unset and causes no refusal. An empty database
// name is different: it does not fall back to the default but fills in refusal, which stops a
// build.
TEST(EgdbSettings, EmptyVariablesKeepDefaultsExceptTheName) {
    const EgdbSettings s = settingsFrom(
        {{"KESTROVA_DB_HOST", ""}, {"KESTROVA_DB_USER", ""}, {"KESTROVA_DB_PORT", ""}, {"KESTROVA_DB_SOCKET", ""}});
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.user, "root");
    EXPECT_EQ(s.port, 0u);
    EXPECT_EQ(s.socket, "");
    EXPECT_EQ(s.refusal, "");
    EXPECT_NE(settingsFrom({{"KESTROVA_DB_NAME", ""}}).refusal, "");
}

// The whole text must be decimal digits with a value from 1 to 65535. Leading zeros are accepted
// and do not switch to octal, so "03306" gives 3306, while a sign, a leading blank or a trailing
// letter refuses the text.
TEST(EgdbSettings, PortMustBeOneTo65535) {
    // clang-format off
    const struct {
        const char* text;
        bool accepted;
        unsigned port;
    } cases[] = {
        {"1", true, 1},      {"65535", true, 65535}, {"03306", true, 3306}, {"0", false, 0},
        {"65536", false, 0}, {"999999", false, 0},   {"-1", false, 0},      {"12a", false, 0},
        {" 3306", false, 0}, {"+3306", false, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        const EgdbSettings s = settingsFrom({{"KESTROVA_DB_PORT", c.text}});
        EXPECT_EQ(s.refusal.empty(), c.accepted) << c.text;
        // For refused texts the table's port is a filler and the resulting s.port is left open.
        if (c.accepted) {
            EXPECT_EQ(s.port, c.port) << c.text;
        }
    }
}

// Quoting wraps the name in backquotes and doubles each one inside it, so a name of two backquotes
// becomes six. The limit is 64 characters, not bytes: 64 two-byte characters pass and 65 fail.
// Bytes that are not valid UTF-8 are refused, be it a stray 0xff or a lead byte with nothing after
// it.
TEST(EgdbSettings, DatabaseNameIsQuotedOrRefused) {
    const struct {
        // Held as std::string because one row has a NUL in the middle; a plain C string would end
        // there and the row would test the name "a" instead.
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
                // Ties the two entry points together: a name that quoting refuses must already be
                // refused when the settings are read.
                EXPECT_NE(settingsFrom({{"KESTROVA_DB_NAME", c.name}}).refusal, "") << c.name;
            }
        }
    }
}

// A signature needs exactly one K and one k, in either order, and no letter outside the piece
// letters. Ten letters are the upper limit: "KkQRBNPqrb" passes, and one more n refuses it.
TEST(EgdbSignature, OneToTenPieceLettersWithBothKings) {
    // clang-format off
    const struct {
        const char* signature;
        bool supported;
    } cases[] = {
        {"Kkp", true},  {"Kk", true},          {"kKp", true},         {"KkQRBNPqrb", true},
        {"", false},    {"KkQRBNPqrbn", false}, {"Kp", false},        {"kp", false},
        {"KKk", false}, {"Kkk", false},        {"Kkx", false},        {"Kk`", false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(Egdb::isSupportedSignature(c.signature), c.supported) << c.signature;
}

// Squares are numbered from 1 at a8 along each rank to 64 at h1, so n lies on file (n - 1) % 8 and
// on rank 8 - (n - 1) / 8. For 51 that is file 2 and rank 2, the square c2.
TEST(EgdbPlacement, TextOfSquareNumbers) {
    // clang-format off
    const struct {
        // Runs parallel to the letters of signature: in {51, 57, 49} with "Kkp" the white king
        // gets c2, the black king a1 and the pawn a2. Swapping two numbers swaps the pieces.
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
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(Egdb::placementText(c.squares.data(), static_cast<int>(c.squares.size()), c.signature), c.text);
}

// The placement text does not say who is to move, so neither king may be attacked, whichever side
// would be on turn. Pawns attack diagonally and in their own direction, and an attack does not
// wrap round the board edge: the black pawn on a2 reaches b1 but nothing on the h file.
TEST(EgdbPlacement, LegalOnlyWithoutCheckAndWithoutPawnOnBackRank) {
    // clang-format off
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
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(Egdb::isPositionLegal(c.board), c.legal) << c.board;
}

// Each of the three tables gets a create followed by a truncate. IF NOT EXISTS leaves the rows of
// an earlier build in place, so the truncate is what makes a repeated build start empty.
TEST(EgdbTables, CreatedWhenMissingThenEmptied) {
    // The binary collation matters because upper and lower case tell white pieces from black ones;
    // under a case-insensitive collation, two placements with the colours exchanged would compare
    // equal.
    const std::vector<std::string> want = {
        "CREATE TABLE IF NOT EXISTS `Kkp` (`id` int(11) NOT NULL AUTO_INCREMENT,`fen` varchar(110) COLLATE utf8_bin "
        "NOT NULL,`black` TINYINT NOT NULL ,`white` TINYINT NOT NULL,PRIMARY KEY (`id`)) ENGINE=MYISAM DEFAULT "
        "CHARSET=utf8 COLLATE=utf8_bin AUTO_INCREMENT=1",
        "TRUNCATE Kkp",
        "CREATE TABLE IF NOT EXISTS `Kkp_positions` (`id` int(11) NOT NULL AUTO_INCREMENT,`fen` varchar(110) COLLATE "
        "utf8_bin NOT NULL, PRIMARY KEY(`id`)) ENGINE=MYISAM DEFAULT CHARSET=utf8 COLLATE=utf8_bin AUTO_INCREMENT=1",
        "TRUNCATE Kkp_positions",
        "CREATE TABLE IF NOT EXISTS `Kkp_movesblack` (`fen1` varchar(110) COLLATE utf8_bin NOT NULL,`fen2` "
        "varchar(110) COLLATE utf8_bin NOT NULL ) ENGINE=MYISAM DEFAULT CHARSET=utf8 COLLATE=utf8_bin",
        "TRUNCATE Kkp_movesblack",
    };
    EXPECT_EQ(Egdb::tableStatements("Kkp"), want);
}

// The order is fixed: the material row, the positions row, then one moves row for each black move.
// Here the black king is hemmed in by the king on c8 and its own pawn, which leaves the double
// step to a5 and the single step to a6, in that order.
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
    // Two rows are the least a legal placement yields: material and positions, with no moves row
    // because the king on a1 and the pawn on a2 are both blocked.
    ASSERT_EQ(blackStuck.size(), 2u);
    EXPECT_EQ(blackStuck[0], "INSERT INTO `Kkp` (`fen`,`black`,`white`) VALUES ('8/8/8/8/8/8/p1K5/k7','1','0')");
    // The king on a1 is not attacked, so this answer means that black has no move, not that it is
    // checkmated.
    EXPECT_TRUE(Egdb::isBlackMate("8/8/8/8/8/8/p1K5/k7"));
    EXPECT_FALSE(Egdb::isWhiteMate("8/8/8/8/8/8/p1K5/k7"));

    // White stalemated; black has its king moves d4..f4 minus attacked squares.
    const std::vector<std::string> whiteStuck = Egdb::rowStatements("Kkp", "8/8/8/8/8/4k3/4p3/4K3");
    // A third row proves that black can still move, since the first two are the material and
    // positions rows.
    ASSERT_GE(whiteStuck.size(), 3u);
    EXPECT_EQ(whiteStuck[0], "INSERT INTO `Kkp` (`fen`,`black`,`white`) VALUES ('8/8/8/8/8/4k3/4p3/4K3','0','1')");
    EXPECT_FALSE(Egdb::isBlackMate("8/8/8/8/8/4k3/4p3/4K3"));
    EXPECT_TRUE(Egdb::isWhiteMate("8/8/8/8/8/4k3/4p3/4K3"));

    // A push to rank 1 gives four moves rows, one per promotion piece.
    const std::vector<std::string> rows = Egdb::rowStatements("Kkp", "k7/8/8/8/8/8/p7/2K5");
    for (const char* piece : {"q", "r", "b", "n"}) {
        const std::string row =
            "INSERT INTO `Kkp_movesblack` (`fen1`,`fen2`) VALUES ('k7/8/8/8/8/8/p7/2K5','k7/8/8/8/8/8/8/" +
            std::string(piece) + "1K5')";
        // The king on a8 adds its own moves to a7, b7 and b8, so each promotion row is searched
        // for anywhere in the list instead of at a fixed index. Exactly one match also rules out a
        // promotion being written twice.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << piece;
    }
}

// The rows of a placement go out until the first one is refused; nothing after it is sent.
TEST(EgdbClassification, RowStatementsStopAtTheFirstRefusal) {
    const std::vector<std::string> all = Egdb::rowStatements("Kkp", "k1K5/p7/8/8/8/8/8/8");
    ASSERT_EQ(all.size(), 4u);
    // Refuses each of the four statements in turn, including the last, where stopping early and
    // finishing differ only in the returned value.
    for (std::size_t refused = 0; refused < all.size(); ++refused) {
        std::vector<std::string> sent;
        const bool done = Egdb::emitRowStatements("Kkp", "k1K5/p7/8/8/8/8/8/8", [&](const std::string& statement) {
            sent.push_back(statement);
            // The statement is recorded before the answer is given. With refused = 2 the sizes 1
            // and 2 are accepted and 3 is rejected, so sent ends with three entries.
            return sent.size() <= refused;
        });
        EXPECT_FALSE(done) << refused;
        // The expected prefix has refused + 1 entries because the rejected statement was itself
        // handed over.
        EXPECT_EQ(sent, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(refused) + 1)) << refused;
    }
    EXPECT_TRUE(Egdb::emitRowStatements("Kkp", "k1K5/p7/8/8/8/8/8/8", [](const std::string&) { return true; }));
}

// A failed statement is reported by its kind and table, never by its text.
TEST(EgdbStatements, KindOfEveryStatementSent) {
    std::vector<std::string> statements = Egdb::tableStatements("Kkp");
    const std::vector<std::string> rows = Egdb::rowStatements("Kkp", "k1K5/p7/8/8/8/8/8/8");
    // Three rows suffice: the fourth is another insert into the same moves table and would give
    // the same kind.
    statements.insert(statements.end(), rows.begin(), rows.begin() + 3);
    // The quoted name holds a blank, and the expected kind leaves the name out altogether.
    statements.push_back("CREATE DATABASE IF NOT EXISTS `a b`");
    const std::vector<std::string> want = {
        "create table Kkp",
        "truncate Kkp",
        "create table Kkp_positions",
        "truncate Kkp_positions",
        "create table Kkp_movesblack",
        "truncate Kkp_movesblack",
        "insert into Kkp",
        "insert into Kkp_positions",
        "insert into Kkp_movesblack",
        "create database",
    };
    ASSERT_EQ(statements.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(Egdb::statementKind(statements[i]), want[i]);
    // Text of an unrecognised form gets a neutral word instead of being quoted back.
    EXPECT_EQ(Egdb::statementKind("SELECT 1"), "statement");
}

// Every placement of "Kkp" through the legality test and the row statements: the totals
// of a full build, independent of the order of enumeration.
TEST(EgdbClassification, TotalsOverAllPlacements) {
    int stored = 0;
    long moveRows = 0;
    int blackFlags = 0;
    int whiteFlags = 0;
    int bothFlags = 0;
    // The loops visit 64 * 63 * 62 = 249984 placements with three different squares, of which
    // 163328 pass the legality test.
    for (int p = 1; p <= 64; ++p)
        for (int k = 1; k <= 64; ++k)
            for (int w = 1; w <= 64; ++w) {
                if (p == k || p == w || k == w) continue;
                // The order must follow the letters of "Kkp": white king, black king, pawn.
                const int squares[3] = {w, k, p};
                const std::string board = Egdb::placementText(squares, 3, "Kkp");
                if (!Egdb::isPositionLegal(board)) continue;
                ++stored;
                const std::vector<std::string> rows = Egdb::rowStatements("Kkp", board);
                // Takes off the material and positions rows, leaving one row for each black move.
                moveRows += static_cast<long>(rows.size()) - 2;
                const std::string& material = rows[0];
                // The row ends in 'fen','black','white'), so a 1 with a comma on both sides can
                // only be the black flag; a white 1 is followed by the closing bracket, which the
                // next test looks for.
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

// Sets the given KESTROVA_DB_* variables for one test and restores all of them after it.
class EgdbEnvironment : public ::testing::Test {
protected:
    // Has to list each variable the settings reader asks for. One left out would let a value from
    // the developer's shell reach these tests.
    static constexpr const char* NAMES[] = {"KESTROVA_DB_HOST", "KESTROVA_DB_USER", "KESTROVA_DB_PASSWORD",
                                            "KESTROVA_DB_NAME", "KESTROVA_DB_PORT", "KESTROVA_DB_SOCKET"};
    void SetUp() override {
        for (const char* name : NAMES) {
            const char* old = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // Variables that were not set get no entry, and TearDown reads a missing entry as
            // unset.
            if (old != nullptr) saved[name] = old;
            unsetenv(name);
        }
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so values set by one test
    // do not reach the next.
    void TearDown() override {
        for (const char* name : NAMES) {
            auto it = saved.find(name);
            if (it != saved.end())
                setenv(name, it->second.c_str(), 1);
            else
                unsetenv(name);
        }
    }
    std::map<std::string, std::string> saved;
};

// A port on 127.0.0.1 that nothing listens on: bound once to get a free one, then closed.
unsigned closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The checks run left to right and stop at the first failure, so bind is not tried on a bad
    // descriptor. A failure marks the test as failed but does not leave the function, hence the
    // second test of fd before close.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no free port";
    }
    if (fd >= 0) close(fd);
    // The port is stored in network byte order and must be turned into host order before it is
    // printed as a number.
    return ntohs(address.sin_port);
}

// Drives the command loop with the given lines; returns its whole output.
std::string runLoop(const std::string& lines) {
    std::istringstream in(lines);
    std::ostringstream out;
    EXPECT_EQ(commandLoop(in, out), 0);
    return out.str();
}

// A builder whose settings were refused has no handle, so it sends and reports nothing.
TEST_F(EgdbEnvironment, RefusedSettingsBuildNothing) {
    setenv("KESTROVA_DB_NAME", "", 1);
    // The capture has to start before the object is constructed, because the constructor itself
    // reports the refusal.
    testing::internal::CaptureStderr();
    Egdb egdb;
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(egdb.connection, nullptr);
    EXPECT_EQ(error, "egdb: KESTROVA_DB_NAME is empty; no database is built\n");
    std::ostringstream out;
    // Without a handle even the opening line of a build is left out.
    egdb.build(out);
    EXPECT_EQ(out.str(), "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(runLoop("egdb\nquit\n"), "\nGoodbye!\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "egdb: KESTROVA_DB_NAME is empty; no database is built\n");
}

// The enumeration needs no server: with a refused name there is no handle, yet buildTable still
// counts. The 4032 placements include those with the kings side by side, so the count is taken
// before the legality test.
TEST_F(EgdbEnvironment, EnumerationCountsEveryPlacementWithDifferentSquares) {
    setenv("KESTROVA_DB_NAME", "", 1);
    testing::internal::CaptureStderr();
    Egdb egdb;
    // Ends the capture and drops the refusal text. Each capture must be closed before the next
    // begins, as GoogleTest allows one capturer per stream at a time.
    testing::internal::GetCapturedStderr();
    std::ostringstream out;
    egdb.buildTable("Kk", out);
    EXPECT_EQ(out.str(), "Positions (Kk): 4032\n");
    EXPECT_EQ(egdb.positionCount, 64 * 63);
    EXPECT_EQ(egdb.pieceCount, 2);
    EXPECT_EQ(egdb.material, "Kk");

    std::ostringstream refused;
    testing::internal::CaptureStderr();
    // An unsupported signature is turned away before any state changes, so material and
    // positionCount still describe the "Kk" run.
    egdb.buildTable("Kkpx", refused);
    EXPECT_EQ(refused.str(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(egdb.material, "Kk");
    EXPECT_EQ(egdb.positionCount, 64 * 63);
}

// With the server unreachable the library's error and the refusal go to stderr, nothing is
// built or reported as built, the password is printed nowhere, and the loop goes on.
TEST_F(EgdbEnvironment, UnreachableServerBuildsNothing) {
    const std::string password = "secret-4711";
    setenv("KESTROVA_DB_PORT", std::to_string(closedPort()).c_str(), 1);
    setenv("KESTROVA_DB_PASSWORD", password.c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string replies = runLoop("egdb\nfen\nquit\n");
    const std::string error = testing::internal::GetCapturedStderr();
    const std::string direct = testing::internal::GetCapturedStdout();
    // The fen reply after the failed egdb command shows that the loop carried on; the command
    // itself adds nothing to the output.
    EXPECT_EQ(replies, "\nfen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n\n\nGoodbye!\n");
    EXPECT_EQ(direct, "");
    const std::string refusal = ")\negdb: cannot connect; no database is built\n";
    // A search with rfind at position 0 tests how the text begins. The library's wording between
    // the brackets is left open.
    EXPECT_EQ(error.rfind("Fehler mysql_real_connect():2002 (", 0), 0u) << error;
    // Must come before substr: for a shorter text the unsigned subtraction would wrap round and
    // substr would throw.
    ASSERT_GE(error.size(), refusal.size()) << error;
    EXPECT_EQ(error.substr(error.size() - refusal.size()), refusal) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
    EXPECT_EQ(error.find(password), std::string::npos);
}

// A set-up statement that fails (here on a handle that never connected) stops the build
// before the enumeration: the kind and the library's error on stderr, no count line and
// no success line.
TEST_F(EgdbEnvironment, FailingSetUpStatementStopsTheBuild) {
    setenv("KESTROVA_DB_NAME", "", 1);
    testing::internal::CaptureStderr();
    Egdb egdb;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(egdb.connection, nullptr);
    // The refused name left the handle null, so the test can plant one that is initialised but not
    // connected. Statements sent on it fail without any server.
    egdb.connection = mysql_init(nullptr);
    ASSERT_NE(egdb.connection, nullptr);

    std::ostringstream out;
    testing::internal::CaptureStderr();
    egdb.build(out);
    const std::string error = testing::internal::GetCapturedStderr();
    // The opening line is written before the set-up statements run, so it appears although the
    // build then stops.
    EXPECT_EQ(out.str(), "start creating egdb\n");
    EXPECT_EQ(error.rfind("egdb: create table Kkp failed: error ", 0), 0u) << error;
    const std::string consequence = "; the build stops\n";
    ASSERT_GE(error.size(), consequence.size()) << error;
    EXPECT_EQ(error.substr(error.size() - consequence.size()), consequence) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    // A count of 0 shows that the enumeration was not reached, while material is already set when
    // the first statement is sent.
    EXPECT_EQ(egdb.positionCount, 0);
    EXPECT_EQ(egdb.material, "Kkp");
}

}  // namespace

#endif
