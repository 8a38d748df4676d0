#include "frontend/globals.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "engine/Position.h"

u16 distances[64][64];

// Base-10 strtol: leading number or 0, clamped to the 64-bit range.
long string2long(std::string text) { return std::strtol(text.c_str(), nullptr, 10); }

// As string2long, keeping the low 32 bits.
int string2int(std::string text) {
    return static_cast<int>(static_cast<u32>(static_cast<u64>(string2long(std::move(text)))));
}

// Runs for the command table's prefix rows and the report-form test of "go"/"eval".
bool startsWith(const std::string& text, const char* word) { return text.rfind(word, 0) == 0; }

// Runs when a truth value is written as text ("info").
std::string getBoolString(bool value) { return value ? "true" : "false"; }

// Runs when an int is written as text: plain decimal.
std::string int2String(int value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// Runs when a long is written as text: plain decimal.
std::string long2string(long value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

// Runs when a double is written as text: default stream form.
std::string double2String(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

namespace {

// Rewrite every occurrence of pattern, searching again from the start after each change.
void replaceAll(std::string& text, const std::string& pattern, const std::string& with) {
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern))
        text.replace(at, pattern.size(), with);
}

}  // namespace

// Runs on every input line before dispatch.
std::string nicerCmd(std::string line) {
    replaceAll(line, "\n", " ");
    replaceAll(line, "\\n", "");
    replaceAll(line, "\t", " ");
    replaceAll(line, "\\t", "");
    replaceAll(line, "  ", " ");
    return line;
}

// Runs wherever one square of a bitboard is tested.
bool figOnPos(u64 const& bitboard, int const& square) { return (Position::BIN[square] & bitboard) != 0; }

// Runs once at start-up.
void fillDistances() {
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int fileDistance = std::abs(a % 8 - b % 8);
            int rowDistance = std::abs(a / 8 - b / 8);
            distances[a][b] = static_cast<u16>(14 - (fileDistance + rowDistance) / 2);
        }
}
