#include "tools/Egdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>

#include "engine/Position.h"
#include "frontend/globals.h"

namespace {

constexpr std::size_t MAX_DATABASE_NAME_CHARS = 64;
constexpr int MAX_SIGNATURE_LETTERS = 10;
constexpr u64 BACK_RANKS = 0xFF000000000000FFULL;

// One position reused for every single test of the builder: a Position is about 530 KB,
// and each test reads its own afresh from text, so no test needs more than this one.
alignas(Position) unsigned char scratchStorage[sizeof(Position)];
// The FEN text of the scratch position and the text of the statement being sent; both
// keep their capacity, so a build allocates nothing for them after the first placement.
std::string scratchFen;
std::string statementText;

// Runs per test: reads the placement with the given side suffix into the scratch position.
Position& readScratch(const std::string& board, const char* suffix) {
    scratchFen.assign(board).append(suffix);
    return *new (scratchStorage) Position(scratchFen);
}

// Runs per run of empty squares and per flag: the decimal text of 0 to 9.
char digitOf(int value) { return static_cast<char>('0' + value); }

// Runs while reading the settings: the variable's text, or null when unset.
const char* lookupOrNull(const std::function<const char*(const char*)>& lookup, const char* name) {
    return lookup ? lookup(name) : nullptr;
}

// Runs while reading the settings: a port of 1 to 65535 in plain decimal digits.
bool parsePort(const std::string& text, unsigned& port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = value;
    return true;
}

// Runs while checking a database name: the number of UTF-8 characters, or -1 when the
// bytes are no well-formed UTF-8.
long utf8Length(const std::string& text) {
    long count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return -1;
        if (i + extra >= text.size()) return -1;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return -1;
        }
        i += extra + 1;
        ++count;
    }
    return count;
}

}  // namespace

// Runs in the builder's constructor (and in tests): settings from the environment.
EgdbSettings readEgdbSettings(const std::function<const char*(const char*)>& lookup) {
    EgdbSettings settings;
    if (const char* host = lookupOrNull(lookup, "KESTROVA_DB_HOST"); host && *host) settings.host = host;
    if (const char* user = lookupOrNull(lookup, "KESTROVA_DB_USER"); user && *user) settings.user = user;
    if (const char* password = lookupOrNull(lookup, "KESTROVA_DB_PASSWORD")) settings.password = password;
    if (const char* name = lookupOrNull(lookup, "KESTROVA_DB_NAME")) settings.database = name;
    if (const char* socket = lookupOrNull(lookup, "KESTROVA_DB_SOCKET"); socket && *socket) settings.socket = socket;
    if (const char* port = lookupOrNull(lookup, "KESTROVA_DB_PORT"); port && *port) {
        if (!parsePort(port, settings.port)) {
            settings.refusal = "KESTROVA_DB_PORT must be a number from 1 to 65535";
            return settings;
        }
    }
    std::string quoted;
    std::string reason;
    if (!quoteDatabaseName(settings.database, quoted, reason)) settings.refusal = "KESTROVA_DB_NAME " + reason;
    return settings;
}

// Runs before the database is created: the name as a backquoted identifier, or a refusal.
bool quoteDatabaseName(const std::string& name, std::string& quoted, std::string& reason) {
    if (name.empty()) {
        reason = "is empty";
        return false;
    }
    if (name.find('\0') != std::string::npos) {
        reason = "contains a NUL character";
        return false;
    }
    const long length = utf8Length(name);
    if (length < 0) {
        reason = "is not valid UTF-8";
        return false;
    }
    if (static_cast<std::size_t>(length) > MAX_DATABASE_NAME_CHARS) {
        reason = "is longer than 64 characters";
        return false;
    }
    std::string text;
    text.reserve(name.size() * 2 + 2);
    text.push_back('`');
    for (char c : name) {
        if (c == '`') text.push_back('`');
        text.push_back(c);
    }
    text.push_back('`');
    quoted = std::move(text);
    return true;
}

// Runs when "egdb" starts: makes the handle, connects and creates/selects the database.
// When any of it fails the connection is dropped, so that the build does nothing.
Egdb::Egdb() : pieceSquares{}, pieceCount(0), material(), positionCount(0), connection(nullptr) {
    const EgdbSettings settings = readEgdbSettings([](const char* name) -> const char* { return std::getenv(name); });
    if (!settings.refusal.empty()) {
        std::fprintf(stderr, "egdb: %s; no database is built\n", settings.refusal.c_str());
        return;
    }

    connection = mysql_init(nullptr);
    if (connection == nullptr) {
        std::fprintf(stderr, " Initialisierung fehlgeschlagen\n");
        return;
    }

    if (!mysql_real_connect(connection, settings.host.c_str(), settings.user.c_str(), settings.password.c_str(), "",
                            settings.port, settings.socket.empty() ? nullptr : settings.socket.c_str(), 0)) {
        std::fprintf(stderr, "Fehler mysql_real_connect():%u (%s)\n", mysql_errno(connection), mysql_error(connection));
        std::fprintf(stderr, "egdb: cannot connect; no database is built\n");
        dropConnection();
        return;
    }
    std::printf("Erfolgreich mit dem MySQL-Server verbunden\n");
    std::fflush(stdout);
    std::string quoted;
    std::string reason;
    quoteDatabaseName(settings.database, quoted, reason);
    if (!send("CREATE DATABASE IF NOT EXISTS " + quoted, "no database is built")) {
        dropConnection();
        return;
    }
    if (mysql_select_db(connection, settings.database.c_str()) != 0) {
        reportFailure("select database", "no database is built");
        dropConnection();
    }
}

// Runs when the builder cannot go on: closes the connection, so that the build does nothing.
void Egdb::dropConnection() {
    mysql_close(connection);
    connection = nullptr;
}

// Runs when "egdb" ends: closes the connection if there is a handle.
Egdb::~Egdb() {
    if (connection != nullptr) mysql_close(connection);
}

// Runs once per "egdb": the whole build, skipped when there is no handle.
void Egdb::build(std::ostream& out) {
    if (connection == nullptr) return;
    out << "start creating egdb" << std::endl;
    if (!buildTable("Kkp", out)) return;
    out << "egdb build successful" << std::endl;
}

// Runs per signature: creates and empties its three tables, then enumerates its placements.
// Stops at the first failing statement, without the count line.
bool Egdb::buildTable(std::string signature, std::ostream& out) {
    if (!isSupportedSignature(signature)) {
        std::fprintf(stderr, "egdb: signature \"%s\" is not supported (1 to 10 piece letters, one king each)\n",
                     signature.c_str());
        return false;
    }
    material = signature;
    pieceCount = static_cast<int>(material.size());
    for (const std::string& statement : tableStatements(material))
        if (!send(statement)) return false;

    positionCount = 0;
    if (!rekursive(pieceCount - 1)) return false;

    out << "Positions (" << material << "): " << positionCount << std::endl;
    return true;
}

// Runs per signature: each table created when missing, then emptied (bare name in TRUNCATE).
std::vector<std::string> Egdb::tableStatements(const std::string& signature) {
    const std::string& m = signature;
    return {
        "CREATE TABLE IF NOT EXISTS `" + m +
            "` (`id` int(11) NOT NULL AUTO_INCREMENT,`fen` varchar(110) COLLATE utf8_bin NOT NULL,`black` TINYINT "
            "NOT NULL ,`white` TINYINT NOT NULL,PRIMARY KEY (`id`)) ENGINE=MYISAM DEFAULT CHARSET=utf8 "
            "COLLATE=utf8_bin AUTO_INCREMENT=1",
        "TRUNCATE " + m,
        "CREATE TABLE IF NOT EXISTS `" + m +
            "_positions` (`id` int(11) NOT NULL AUTO_INCREMENT,`fen` varchar(110) COLLATE utf8_bin NOT NULL, "
            "PRIMARY KEY(`id`)) ENGINE=MYISAM DEFAULT CHARSET=utf8 COLLATE=utf8_bin AUTO_INCREMENT=1",
        "TRUNCATE " + m + "_positions",
        "CREATE TABLE IF NOT EXISTS `" + m +
            "_movesblack` (`fen1` varchar(110) COLLATE utf8_bin NOT NULL,`fen2` varchar(110) COLLATE utf8_bin NOT "
            "NULL ) ENGINE=MYISAM DEFAULT CHARSET=utf8 COLLATE=utf8_bin",
        "TRUNCATE " + m + "_movesblack",
    };
}

// Runs per level of the enumeration: the last piece changes slowest, the first fastest.
bool Egdb::rekursive(int index) {
    for (int q = 1; q <= 64; ++q) {
        pieceSquares[index] = q;
        if (index > 0) {
            if (!rekursive(index - 1)) return false;
            continue;
        }
        bool distinct = true;
        for (int a = 0; a < pieceCount && distinct; ++a)
            for (int b = a + 1; b < pieceCount; ++b)
                if (pieceSquares[a] == pieceSquares[b]) {
                    distinct = false;
                    break;
                }
        if (distinct && !buildFen()) return false;
    }
    return true;
}

// Runs per complete placement: counts it, and sends its rows when it is legal; false when
// a row statement failed.
bool Egdb::buildFen() {
    ++positionCount;
    const std::string board = placementText(pieceSquares, pieceCount, material);
    if (!isPositionLegal(board)) return true;
    return emitRowStatements(material, board, [this](const std::string& statement) { return send(statement); });
}

// Runs per placement: the placement field, ranks 8 to 1, runs of empty squares as digits.
std::string Egdb::placementText(const int* squares, int count, const std::string& signature) {
    std::string text;
    text.reserve(72);
    int run = 0;
    for (int s = 1; s <= 64; ++s) {
        int piece = -1;
        for (int j = 0; j < count; ++j)
            if (squares[j] == s) {
                piece = j;
                break;
            }
        if (piece >= 0) {
            if (run > 0) {
                text += digitOf(run);
                run = 0;
            }
            text += signature[static_cast<std::size_t>(piece)];
        } else {
            ++run;
        }
        if (s % 8 == 0 && s != 64) {
            if (run > 0) {
                text += digitOf(run);
                run = 0;
            }
            text += '/';
        }
        if (s == 64 && run > 0) text += digitOf(run);
    }
    return text;
}

// Runs per placement: legal when neither side, whichever is to move, could take the other
// king and no pawn stands on rank 1 or 8.
bool Egdb::isPositionLegal(std::string board) {
    {
        const Position& p = readScratch(board, " b - -");
        if (p.opponent_target_bitboard2(p.kings[p.sideToMove]) || (p.pawns[p.sideToMove] & BACK_RANKS) != 0)
            return false;
    }
    const Position& q = readScratch(board, " w - -");
    if (q.opponent_target_bitboard2(q.kings[q.sideToMove]) || (q.pawns[q.sideToMove] & BACK_RANKS) != 0) return false;
    return true;
}

// Runs per stored placement: black to move has no legal move (stalemate or mate).
bool Egdb::isBlackMate(std::string board) { return readScratch(board, " b - -").isCheckMate(); }

// Runs per stored placement: white to move has no legal move (stalemate or mate).
bool Egdb::isWhiteMate(std::string board) { return readScratch(board, " w - -").isCheckMate(); }

// Runs per stored placement: the material row with its two no-legal-move flags, the
// positions row and one moves row per placement that a legal black move reaches (last
// generated first), each composed in the reused statement buffer. Stops, answering false,
// as soon as `emit` answers false.
bool Egdb::emitRowStatements(const std::string& signature, const std::string& board,
                             const std::function<bool(const std::string&)>& emit) {
    const int blackFlag = readScratch(board, " b - -").isCheckMate() ? 1 : 0;
    const int whiteFlag = readScratch(board, " w - -").isCheckMate() ? 1 : 0;
    std::string& text = statementText;

    text.assign("INSERT INTO `").append(signature).append("` (`fen`,`black`,`white`) VALUES ('").append(board);
    text.append("','").append(1, digitOf(blackFlag)).append("','").append(1, digitOf(whiteFlag)).append("')");
    if (!emit(text)) return false;

    text.assign("INSERT INTO `").append(signature).append("_positions` (`fen`) VALUES ('").append(board).append("')");
    if (!emit(text)) return false;

    const std::list<std::string> successors = readScratch(board, " b - -").getMovePositions();
    for (const std::string& successor : successors) {
        text.assign("INSERT INTO `").append(signature).append("_movesblack` (`fen1`,`fen2`) VALUES ('");
        text.append(board).append("','").append(successor).append("')");
        if (!emit(text)) return false;
    }
    return true;
}

// Runs in checks of the rows: the emitted statements, copied out of the reused buffer.
std::vector<std::string> Egdb::rowStatements(const std::string& signature, const std::string& board) {
    std::vector<std::string> statements;
    emitRowStatements(signature, board, [&statements](const std::string& statement) {
        statements.push_back(statement);
        return true;
    });
    return statements;
}

// Runs before a build: only FEN piece letters, 1 to 10 of them, exactly one king per colour.
bool Egdb::isSupportedSignature(const std::string& signature) {
    if (signature.empty() || signature.size() > static_cast<std::size_t>(MAX_SIGNATURE_LETTERS)) return false;
    int whiteKings = 0;
    int blackKings = 0;
    for (char c : signature) {
        if (std::string("KQRBNPkqrbnp").find(c) == std::string::npos) return false;
        if (c == 'K') ++whiteKings;
        if (c == 'k') ++blackKings;
    }
    return whiteKings == 1 && blackKings == 1;
}

// Runs per statement: one text, sent and answered before the next. A failure is reported
// with its statement kind, the server's error and `consequence`; without a handle nothing
// is sent and nothing fails.
bool Egdb::send(const std::string& statement, const char* consequence) {
    if (connection == nullptr || mysql_query(connection, statement.c_str()) == 0) return true;
    reportFailure(statementKind(statement).c_str(), consequence);
    return false;
}

// Runs when a statement failed: its kind with the connection's error number and text.
void Egdb::reportFailure(const char* kind, const char* consequence) {
    std::fprintf(stderr, "egdb: %s failed: error %u (%s); %s\n", kind, mysql_errno(connection), mysql_error(connection),
                 consequence);
}

// Runs when a statement failed: "create database", "create table T", "truncate T" or
// "insert into T" (T without backquotes); "statement" for any other.
std::string Egdb::statementKind(const std::string& statement) {
    const struct {
        const char* prefix;
        const char* kind;
    } kinds[] = {
        {"CREATE DATABASE ", "create database"},
        {"CREATE TABLE IF NOT EXISTS `", "create table "},
        {"TRUNCATE ", "truncate "},
        {"INSERT INTO `", "insert into "},
    };
    for (const auto& k : kinds) {
        if (!startsWith(statement, k.prefix)) continue;
        const std::size_t start = std::strlen(k.prefix);
        std::string kind = k.kind;
        if (kind.back() == ' ') {
            const std::size_t end = statement.find_first_of("` ", start);
            kind.append(statement, start, end == std::string::npos ? std::string::npos : end - start);
        }
        return kind;
    }
    return "statement";
}

// Runs on the console command "egdb".
void egdbCommand(std::ostream& out) {
    Egdb egdb;
    egdb.build(out);
}
