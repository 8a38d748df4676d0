// The command loop run in-process: reading, normalising and dispatching lines, the help
// text, the prompt of kestrova-ext, and the ways the loop ends.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/Position.h"
#include "frontend/CommandLoop.h"
#include "frontend/Commands.h"

namespace {

#if KESTROVA_EXT
const std::string PROMPT = "kestrova> ";
#else
const std::string PROMPT;
#endif
const std::string FAREWELL = "\nGoodbye!\n";

const std::string HELP =
#if KESTROVA_EXT
    "benchtscp............. tscp181-like bench\n"
    "benchcrafty .......... crafty-like bench\n"
#else
    "bench ................ tscp181-like bench\n"
#endif
    "divide [n] ........... divide position with given depth\n"
    "divide2 [n] .......... divide position with given depth\n"
#if !KESTROVA_EXT
    "egdb ................. build end game database\n"
#endif
    "eval ................. evaluate position\n"
    "exit ................. exit engine\n"
    "fen .................. print fen of current position\n"
    "help ................. show this menu\n"
    "info ................. print additional info about current position\n"
    "new .................. reset position\n"
    "perft [n] ............ standard performance test\n"
    "                       (with current/given position)\n"
    "perft all ............ performance test with 5 positions\n"
    "perft list ........... test 126 positions to depth 6 (takes a while)\n"
    "print ................ print board of current position\n"
    "setboard [fen] ....... set current position to given fen\n"
    "quit ................. exit engine\n"
    "? .................... show this menu\n";

const std::string UCI_REPLY = "id name Kestrova\nid author Dorvin Velmarin\nuciok\n";

// Runs the loop on the given input and returns everything it wrote.
std::string runLoop(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(commandLoop(in, out), 0);
    return out.str();
}

// What the typed-move check answers for the line in the start position.
std::string typedMoveAnswer(const std::string& line) {
    auto start = std::make_unique<Position>();
    std::ostringstream out;
    typedMoveCheck(line, *start, out);
    return out.str();
}

// What the search driver answers for the line in the start position.
std::string searchAnswer(const std::string& line) {
    auto start = std::make_unique<Position>();
    std::ostringstream out;
    searchDriver(line, *start, out);
    return out.str();
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CommandLoop, HelpAndQuestionMarkPrintTheCommandList) {
    EXPECT_EQ(runLoop("help\n?\nquit\n"), PROMPT + HELP + PROMPT + HELP + PROMPT + FAREWELL);
    int lines = 0;
    for (char c : HELP) lines += c == '\n';
    EXPECT_EQ(lines, 18);
}

TEST(CommandLoop, ExactRowsAndTheirReplies) {
    struct Case {
        const char* line;
        const char* reply;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"stop", ""},
        {"isready", "readyok\n"},
        {"debug on", "debugging on now\n"},
        {"debug off", "debugging off now\n"},
        {"debug  on", "debugging on now\n"},       // blanks shrink to one
        {"debug\t\toff", "debugging off now\n"},   // tabs become blanks
        {"debug\\n on", "debugging on now\n"},     // a literal backslash-n is dropped
        {"ucinewgame", "ucinewgame ok\n"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(runLoop(std::string(c.line) + "\n"), PROMPT + c.reply + PROMPT + FAREWELL) << '"' << c.line << '"';
}

TEST(CommandLoop, UciIdentifiesAndEndsThePrompt) {
    // The prompt shows before every read until "uci" has arrived, and never after it,
    // console commands included. The first reply starts on a line of its own, after the
    // prompt's line is ended; a later "uci" follows no prompt and adds no newline.
    EXPECT_EQ(runLoop("stop\n\nuci\nstop\nisready\nhelp\nuci\n"), PROMPT + PROMPT + PROMPT +
                                                                      (PROMPT.empty() ? "" : "\n") + UCI_REPLY +
                                                                      "readyok\n" + HELP + UCI_REPLY + FAREWELL);
    const std::string reply = runLoop("uci\n");
    const std::size_t name = reply.find("id name Kestrova\n");
    ASSERT_NE(name, std::string::npos);
    EXPECT_TRUE(name == 0 || reply[name - 1] == '\n') << reply;
}

TEST(CommandLoop, LinesMatchingNoCommandGoToTheTypedMoveCheck) {
    const char* lines[] = {
        "uci ",
        "uci\r",
        "   ",
        " uci",
        "UCI",
        "quit ",
        "Quit",
        "help ",
        "isready ",
        "debug",
        "pseudo",
        "newx",
        "fen ",
        "print ",
#if KESTROVA_EXT
        "bench",
        "egdb",
#else
        "benchtscp",
        "benchcrafty",
#endif
    };
    for (const char* raw : lines) {
        const std::string line = raw;
        const std::string normalised = line == "   " ? " " : line;
        const std::string answer = typedMoveAnswer(normalised);
        EXPECT_TRUE(endsWith(answer, "invalid move / unknown command: " + normalised + "\n")) << answer;
        EXPECT_EQ(runLoop(line + "\n"), PROMPT + answer + PROMPT + FAREWELL) << '"' << line << '"';
    }
}

TEST(CommandLoop, PrefixRowsTakeLongerWords) {
    // "goodbye" begins with "go", "evaluate" with "eval": both reach the search driver.
    for (const char* line : {"goodbye depth 1", "evaluate depth 1", "go depth 1"})
        EXPECT_EQ(runLoop(std::string(line) + "\n"), PROMPT + searchAnswer(line) + PROMPT + FAREWELL) << line;
}

TEST(CommandLoop, QuitAndExitEndTheLoopAtOnce) {
    EXPECT_EQ(runLoop("quit\nhelp\n"), PROMPT + FAREWELL);
    EXPECT_EQ(runLoop("exit\nhelp\n"), PROMPT + FAREWELL);
}

TEST(CommandLoop, EndOfInputEndsAsQuitDoes) {
    EXPECT_EQ(runLoop(""), PROMPT + FAREWELL);
    EXPECT_EQ(runLoop("isready\n"), PROMPT + "readyok\n" + PROMPT + FAREWELL);
    // A last line without newline still counts.
    EXPECT_EQ(runLoop("isready"), PROMPT + "readyok\n" + PROMPT + FAREWELL);
}

TEST(CommandLoop, OverLongLineIsCutAndEndsTheLoop) {
    // 4095 characters are the most a line holds; one more cuts it and fails the input.
    const std::string longest(4095, 'x');
    EXPECT_EQ(runLoop(longest + "\nisready\n"),
              PROMPT + typedMoveAnswer(longest) + PROMPT + "readyok\n" + PROMPT + FAREWELL);
    EXPECT_EQ(runLoop(longest + "\n"), PROMPT + typedMoveAnswer(longest) + PROMPT + FAREWELL);
    EXPECT_EQ(runLoop(longest + "y\nisready\n"), PROMPT + typedMoveAnswer(longest) + FAREWELL);
    EXPECT_EQ(runLoop(std::string(10000, 'z') + "\nhelp\n"),
              PROMPT + typedMoveAnswer(std::string(4095, 'z')) + FAREWELL);
    // The cut line is normalised and dispatched like any other: 7 + 2044 * 2 characters
    // normalise to "isready", and what lies past the cut is lost.
    std::string padded = "isready";
    for (int i = 0; i < 2044; ++i) padded += "\\n";
    EXPECT_EQ(runLoop(padded + " more\nhelp\n"), PROMPT + "readyok\n" + FAREWELL);
}

TEST(CommandLoop, TextAfterANulIsNotPartOfTheLine) {
    EXPECT_EQ(runLoop(std::string("isready\0junk\n", 13)), PROMPT + "readyok\n" + PROMPT + FAREWELL);
}

}  // namespace
