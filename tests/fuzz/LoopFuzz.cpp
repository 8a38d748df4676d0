// Fuzz target: arbitrary text lines run through the command loop in-process. Lines whose
// commands take minutes (the benchmarks, the suites, deep counts and searches, the database
// builder) are dropped; everything else reaches the loop exactly as typed. After every
// command line the current board must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>

#include "engine/HashT.h"
#include "engine/MoveList.h"
#include "engine/Position.h"
#include "frontend/CommandLoop.h"
#include "frontend/globals.h"

namespace {

constexpr std::size_t MAX_LINE = 4095;
constexpr int MAX_COUNT_DEPTH = 2;
constexpr int MAX_SEARCH_DEPTH = 3;

// Swallows the loop's output; formatting still runs.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Depth a "go"/"eval" line searches to: the last non-zero value after a "depth" token,
// 32 when there is none or it is out of range.
int searchDepth(const std::string& line) {
    std::istringstream words(line);
    std::string previous;
    std::string word;
    int depth = 0;
    // Tokens are blank-separated after normalisation; an empty token never follows "depth".
    while (std::getline(words, word, ' ')) {
        if (previous == "depth" && string2int(word) != 0) depth = string2int(word);
        previous = word;
    }
    return depth >= 1 && depth <= 32 ? depth : 32;
}

// Depth text of a counting command from the given offset; commands refuse out-of-range depths.
bool countIsQuick(const std::string& depthText, int highest) {
    const int depth = string2int(depthText);
    return depth <= MAX_COUNT_DEPTH || depth > highest;
}

// True when the normalised line finishes quickly in either program.
bool isQuick(const std::string& line) {
    if (startsWith(line, "bench") || line == "epdsuite" || line == "egdb") return false;
    if (startsWith(line, "perft")) {
        if (line == "perft" || line == "perft all" || line == "perft list") return false;
        return line.size() <= 5 || countIsQuick(line.substr(6), 7);
    }
    if (startsWith(line, "pseudo") && line.size() > 6) return countIsQuick(line.substr(7), 7);
    if (startsWith(line, "divide")) {
        const std::size_t blank = line.find(' ');
        return countIsQuick(blank == std::string::npos ? line : line.substr(blank + 1), 128);
    }
    if (startsWith(line, "eval") || startsWith(line, "go")) return searchDepth(line) <= MAX_SEARCH_DEPTH;
    return true;
}

// The command line the loop makes of a raw line: at most 4095 characters, up to a NUL,
// normalised.
std::string commandLineOf(const std::string& raw) {
    std::string visible = raw.substr(0, MAX_LINE);
    visible = visible.substr(0, visible.find('\0'));
    return nicerCmd(visible);
}

// Runs after every command line: a damaged board aborts, so the fuzzer records the input.
void checkBoard(const Position& current) {
    if (current.isConsistent()) return;
    std::fprintf(stderr, "loop fuzz: board damaged: %s\n", current.getFen().c_str());
    std::abort();
}

}  // namespace

// Runs once before the first input: what start-up sets up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fillDistances();
    hashTable.init(33554432);
    return 0;
}

// Runs for every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string input;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        if (!isQuick(commandLineOf(raw))) continue;
        input += raw;
        input += '\n';
        // A longer line fails the stream: the loop reads nothing after it.
        if (raw.size() > MAX_LINE) break;
    }

    // Each input starts from an empty table and history, so a finding replays alone.
    hashTable.clear();
    moveList.length = 0;
    std::istringstream in(input);
    NullBuffer sink;
    std::ostream out(&sink);
    commandLoop(in, out, checkBoard);
    return 0;
}
