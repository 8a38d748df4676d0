// Fuzz target: arbitrary text offered to the FEN reader. Text the validator accepts must
// construct, write back, read back to the same FEN, keep its key and generate in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/HashT.h"
#include "engine/Position.h"
#include "frontend/globals.h"

namespace {

// Runs when a checked property fails: report it and let the fuzzer record the input.
[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "FEN fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

// Runs once before the first input: the keys are all the reader needs of the hash table.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fillDistances();
    hashTable.init(1024);
    return 0;
}

// Runs for every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!Position::isWellFormedFen(text)) return 0;

    auto position = std::make_unique<Position>(text);
    const std::string fen = position->getFen();
    if (position->hashKey != position->computeHashKey()) fail("key differs from the board's", fen);

    position->calc_moves();
    if (position->moveCount[position->ply] > Position::MAX_MOVES) fail("move list overflows", fen);

    if (!Position::isWellFormedFen(fen)) fail("written FEN refused", fen);
    auto again = std::make_unique<Position>(fen);
    if (again->getFen() != fen) fail("written FEN reads back differently", fen + " -> " + again->getFen());
    return 0;
}
