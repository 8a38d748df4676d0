// Endgame database builder: every placement of a small material signature, the legal
// ones stored with their no-legal-move flags and black's successor placements in MySQL.
#pragma once

#include <mysql.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

// Connection settings of the builder, taken from the environment:
//   KESTROVA_DB_HOST      (unset or empty: 127.0.0.1)
//   KESTROVA_DB_USER      (unset or empty: root)
//   KESTROVA_DB_PASSWORD  (unset: empty)
//   KESTROVA_DB_NAME      (unset: chess; must be 1 to 64 characters without NUL)
//   KESTROVA_DB_PORT      (unset or empty: 0, the library default; else 1 to 65535)
//   KESTROVA_DB_SOCKET    (unset or empty: the library default)
struct EgdbSettings {
    std::string host = "127.0.0.1";
    std::string user = "root";
    std::string password;
    std::string database = "chess";
    unsigned port = 0;
    std::string socket;
    // Why the settings cannot be used; empty when they can.
    std::string refusal;
};

// Reads the settings through `lookup` (std::getenv in the program; null for an unset name).
EgdbSettings readEgdbSettings(const std::function<const char*(const char*)>& lookup);

// Quotes a database name as a backquoted identifier (inner backquotes doubled) into
// `quoted`. Refuses, with the reason, a name that is empty, holds a NUL, is not UTF-8 or
// has more than 64 characters.
bool quoteDatabaseName(const std::string& name, std::string& quoted, std::string& reason);

class Egdb {
public:
    int pieceSquares[10];
    int pieceCount;
    std::string material;
    int positionCount;
    MYSQL* connection;

    // Runs when "egdb" starts: connects with the environment's settings and prepares the database.
    Egdb();
    // Runs when "egdb" ends: closes the connection.
    virtual ~Egdb();

    // Runs once per "egdb": builds the tables of "Kkp", reporting to `out`; the success
    // line only when every statement succeeded.
    void build(std::ostream& out = std::cout);
    // Runs per signature: empties its three tables, enumerates and stores, prints the count.
    // False, without the count line, when the signature is refused or a statement failed.
    bool buildTable(std::string signature, std::ostream& out = std::cout);
    // Runs per enumeration level: places piece `index` on squares 1 to 64 in turn; false
    // as soon as a statement failed.
    bool rekursive(int index);
    // Runs per complete placement: counts it and stores it when legal; false when a
    // statement failed.
    bool buildFen();

    // Runs per placement: neither king attacked and no pawn on rank 1 or 8.
    static bool isPositionLegal(std::string board);
    // Runs when a stored placement is classified: black, to move, has no legal move.
    static bool isBlackMate(std::string board);
    // Runs when a stored placement is classified: white, to move, has no legal move.
    static bool isWhiteMate(std::string board);

    // Runs per placement: the placement field of the pieces on their square numbers (1 = a8).
    static std::string placementText(const int* squares, int count, const std::string& signature);
    // Runs per signature: the three CREATE TABLE and TRUNCATE statements in sending order.
    static std::vector<std::string> tableStatements(const std::string& signature);
    // Runs per stored placement: hands its INSERT statements to `emit` in sending order
    // (material row, positions row, one moves row per legal black move) until `emit`
    // answers false; then false. Every statement is composed in one reused buffer, so the
    // build allocates nothing per statement.
    static bool emitRowStatements(const std::string& signature, const std::string& board,
                                  const std::function<bool(const std::string&)>& emit);
    // Runs in checks of the rows: the statements of emitRowStatements collected in order.
    static std::vector<std::string> rowStatements(const std::string& signature, const std::string& board);
    // Runs before a build: 1 to 10 FEN piece letters with exactly one king of each colour.
    static bool isSupportedSignature(const std::string& signature);

    // Runs when a statement failed: the kind named in its report, e.g. "insert into Kkp".
    static std::string statementKind(const std::string& statement);

private:
    // Runs per statement: sends it and waits for the answer; false, reported on standard
    // error with `consequence`, when the server refused it.
    bool send(const std::string& statement, const char* consequence = "the build stops");
    // Runs when a statement or the selection of the database failed: reports it on standard error.
    void reportFailure(const char* kind, const char* consequence);
    // Runs when the builder cannot go on after connecting: closes and forgets the connection.
    void dropConnection();
};

// The "egdb" console command: one builder object for one build; the build's report lines
// go to `out`, the connection messages through C stdio.
void egdbCommand(std::ostream& out);
