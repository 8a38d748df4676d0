// Cost of clearing the transposition table ("ucinewgame", benchmark and EPD searches) after
// it has been filled, by synthetic stores and by real searches.
//
// usage: hashclear [DEPTH...]   (search depths from the start position; default 6 7 8)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/HashT.h"
#include "frontend/CommandLoop.h"
#include "frontend/globals.h"

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::size_t usedSlots() {
    std::size_t used = 0;
    for (std::size_t i = 0; i < hashTable.size; i += 2) used += (hashTable.table[i] | hashTable.table[i + 1]) != 0;
    return used;
}

// Times one clear and checks that it left the table empty.
void timeClear(const char* what, std::size_t filled) {
    const auto start = std::chrono::steady_clock::now();
    hashTable.clear();
    const double ms = millisecondsSince(start);
    const std::size_t left = usedSlots();
    std::printf("%-28s %10zu entries  clear %9.3f ms%s\n", what, filled, ms, left ? "  NOT EMPTY" : "");
    if (left) std::exit(1);
}

}  // namespace

// Runs the measurements and prints one line each.
int main(int argc, char** argv) {
    fillDistances();
    hashTable.init(33554432);

    const std::size_t buckets = hashTable.size / 8;
    for (std::size_t count : {std::size_t{0}, std::size_t{1000}, std::size_t{100000}, std::size_t{1000000},
                              std::size_t{2000000}, std::size_t{3000000}, buckets}) {
        for (std::size_t i = 0; i < count; ++i) {
            const u64 key = (u64{0x9E3779B9} << 32) | ((i * 2654435761u) % buckets);
            hashTable.store(key, 3, 1, 1, HashT::HASH_EXACT, 0);
        }
        timeClear("synthetic stores", usedSlots());
    }

    std::vector<std::string> depths;
    for (int i = 1; i < argc; ++i) depths.emplace_back(argv[i]);
    if (depths.empty()) depths = {"6", "7", "8"};
    for (const std::string& depth : depths) {
        std::istringstream in("go depth " + depth + "\nquit\n");
        std::ostringstream out;
        const auto start = std::chrono::steady_clock::now();
        commandLoop(in, out);
        const double searchMs = millisecondsSince(start);
        const std::string label = "search depth " + depth + " (" + std::to_string(static_cast<long>(searchMs)) + " ms)";
        timeClear(label.c_str(), usedSlots());
    }
    return 0;
}
