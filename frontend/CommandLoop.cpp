#include "frontend/CommandLoop.h"

#include <string>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "frontend/Commands.h"
#include "frontend/globals.h"

namespace {

constexpr unsigned HASH_WORDS = 33554432;
constexpr std::streamsize LINE_BUFFER = 4096;

// Runs for "help" and "?".
void writeHelp(std::ostream& out) {
#if KESTROVA_EXT
    out << "benchtscp............. tscp181-like bench" << std::endl;
    out << "benchcrafty .......... crafty-like bench" << std::endl;
#else
    out << "bench ................ tscp181-like bench" << std::endl;
#endif
    out << "divide [n] ........... divide position with given depth" << std::endl;
    out << "divide2 [n] .......... divide position with given depth" << std::endl;
#if !KESTROVA_EXT
    out << "egdb ................. build end game database" << std::endl;
#endif
    out << "eval ................. evaluate position" << std::endl;
    out << "exit ................. exit engine" << std::endl;
    out << "fen .................. print fen of current position" << std::endl;
    out << "help ................. show this menu" << std::endl;
    out << "info ................. print additional info about current position" << std::endl;
    out << "new .................. reset position" << std::endl;
    out << "perft [n] ............ standard performance test" << std::endl;
    out << "                       (with current/given position)" << std::endl;
    out << "perft all ............ performance test with 5 positions" << std::endl;
    out << "perft list ........... test 126 positions to depth 6 (takes a while)" << std::endl;
    out << "print ................ print board of current position" << std::endl;
    out << "setboard [fen] ....... set current position to given fen" << std::endl;
    out << "quit ................. exit engine" << std::endl;
    out << "? .................... show this menu" << std::endl;
}

// Runs on "quit", "exit" and at the end of input.
void writeFarewell(std::ostream& out) {
    out << std::endl;
    out << "Goodbye!" << std::endl;
}

}  // namespace

// Runs once when the program starts, before the loop.
void startUp(int argc, char** argv, std::ostream& out) {
    out << "argc=" << argc << std::endl;
    for (int i = 0; i < argc; ++i) out << "argv[" << i << "]=" << argv[i] << std::endl;
    out << std::endl;
    fillDistances();
    hashTable.init(HASH_WORDS);
}

// The command table, tested top to bottom; the first matching row runs.
//   exact "uci"                 identification, ends kestrova-ext's prompt
//   empty line                  nothing
//   exact "isready"             readyok
//   exact "stop"                nothing (searches are not interruptible)
//   exact "debug on"/"debug off"
//   exact "ucinewgame"          clear hash table and game history
//   exact "perft"               perft 5 of the current position
//   exact "perft all"           perft 4 of five fixed positions
//   exact "bench"               search benchmark (kestrova)
//   exact "benchtscp"           search benchmark (kestrova-ext)
//   exact "benchcrafty"         generation benchmark (kestrova-ext)
//   exact "perft list"          the 126-position list
//   "perft" + more              perft to a given depth
//   "pseudo" + more             pseudo-legal count
//   prefix "eval"               search driver, report form
//   prefix "go"                 search driver
//   exact "egdb"                endgame database (kestrova)
//   exact "print" / "info"      board picture / position report
//   exact "epdsuite"            EPD suite
//   prefix "divide"             divide ("divide2": cumulative)
//   exact "new" / "fen"
//   prefix "position"           UCI position
//   prefix "setboard"           set position from FEN
//   exact "quit" / "exit"       farewell and end
//   exact "help" / "?"          help text
//   anything else               typed-move check
int commandLoop(std::istream& in, std::ostream& out, CommandObserver afterCommand) {
    Position* currentPosition = new Position();
#if KESTROVA_EXT
    bool uciSeen = false;
#endif
    char buffer[LINE_BUFFER];

    for (;;) {
#if KESTROVA_EXT
        if (!uciSeen) out << "kestrova> ";
#endif
        out.flush();
        buffer[0] = '\0';
        in.getline(buffer, LINE_BUFFER);
        // An over-long line is cut and fails the stream: its first 4095 characters still
        // count as a command, then the loop ends as at the end of input.
        bool cut = in.fail() && in.gcount() == LINE_BUFFER - 1;
        bool ended = in.fail() && !cut;
        if (ended) break;

        std::string line = nicerCmd(std::string(buffer));

        if (line == "uci") {
#if KESTROVA_EXT
            // The prompt before this read is still open: hosts need "id name" at a line start.
            if (!uciSeen) out << '\n';
            uciSeen = true;
#endif
            uciCommand(out);
        } else if (line.empty()) {
        } else if (line == "isready") {
            isreadyCommand(out);
        } else if (line == "stop") {
        } else if (line == "debug on") {
            debugCommand(true, out);
        } else if (line == "debug off") {
            debugCommand(false, out);
        } else if (line == "ucinewgame") {
            ucinewgameCommand(out);
        } else if (line == "perft") {
            perftCurrentCommand(*currentPosition, out);
        } else if (line == "perft all") {
            perftAllCommand(out);
#if KESTROVA_EXT
        } else if (line == "benchtscp") {
            benchTscpCommand(out);
        } else if (line == "benchcrafty") {
            benchCraftyCommand(*currentPosition, out);
#else
        } else if (line == "bench") {
            benchCommand(currentPosition, out);
#endif
        } else if (line == "perft list") {
            perftListCommand(out);
        } else if (startsWith(line, "perft") && line.size() > 5) {
            perftDepthCommand(line, *currentPosition, out);
        } else if (startsWith(line, "pseudo") && line.size() > 6) {
            pseudoCommand(line, *currentPosition, out);
        } else if (startsWith(line, "eval")) {
            searchDriver(line, *currentPosition, out);
        } else if (startsWith(line, "go")) {
            searchDriver(line, *currentPosition, out);
#if KESTROVA_HAVE_EGDB
        } else if (line == "egdb") {
            out.flush();
            egdbCommand(out);
#endif
        } else if (line == "print") {
            printCommand(*currentPosition, out);
        } else if (line == "info") {
            infoCommand(*currentPosition, out);
        } else if (line == "epdsuite") {
            epdSuiteCommand(out);
        } else if (startsWith(line, "divide")) {
            divideCommand(line, *currentPosition, out);
        } else if (line == "new") {
            newCommand(currentPosition);
        } else if (line == "fen") {
            fenCommand(*currentPosition, out);
        } else if (startsWith(line, "position")) {
            positionCommand(line, currentPosition, out);
        } else if (startsWith(line, "setboard")) {
            setboardCommand(line, currentPosition, out);
        } else if (line == "quit" || line == "exit") {
            writeFarewell(out);
            delete currentPosition;
            return 0;
        } else if (line == "help" || line == "?") {
            writeHelp(out);
        } else {
            typedMoveCheck(line, *currentPosition, out);
        }

        if (afterCommand != nullptr) afterCommand(*currentPosition);
        if (cut) break;
    }

    // End of input or a failed read: leave as "quit" does.
    writeFarewell(out);
    delete currentPosition;
    return 0;
}
