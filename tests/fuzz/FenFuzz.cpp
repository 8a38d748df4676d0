// Fuzz target: arbitrary text offered to the FEN reader. Text the validator accepts must read
// into a consistent board; text accepted from outside must also keep the board consistent
// through every legal move and the replies to it, made and taken back, and its written FEN
// must read back to the same FEN.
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

// Runs after every make and unmake of the target.
void checkBoard(const Position& p, const char* when, const std::string& fen) {
    if (!p.isConsistent()) fail(when, fen + " -> " + p.getFen());
    if (p.kings[0] == 0 || p.kings[1] == 0) fail(when, fen + " -> a king was taken: " + p.getFen());
}

// Runs for every legal root move: the opponent's pseudo-legal replies at ply 1, each made
// and taken back.
void checkReplies(Position& p, const std::string& fen) {
    p.ply = 1;
    p.doBackup();
    p.calc_moves();
    for (int j = 0; j < p.moveCount[1]; ++j) {
        const MoveEntry e = p.moves[1][j];
        const u16 undo = p.move_figure(e.from, e.to, j & 3);
        if (!p.isConsistent()) fail("board damaged by a reply", fen + " -> " + p.getFen());
        p.undoMove(e.from, e.to, j & 3, undo);
    }
    p.ply = 0;
}

// Runs for every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!Position::isWellFormedFen(text)) return 0;
    if (!std::make_unique<Position>(text)->isConsistent()) fail("reader's board damaged", text);

    std::unique_ptr<Position> position = Position::fromOutsideFen(text);
    if (!position) return 0;
    const std::string fen = position->getFen();
    const u64 key = position->hashKey;
    checkBoard(*position, "outside text read into a damaged board", fen);

    std::string texts[Position::MAX_MOVES];
    int codes[Position::MAX_MOVES];
    const int legal = position->getMMChilds(texts, codes);
    if (position->moveCount[0] > Position::MAX_MOVES) fail("move list overflows", fen);
    for (int i = 0; i < legal; ++i) {
        const int c = codes[i];
        const MoveEntry e = position->moves[0][c];
        const u16 undo = position->move_figure(e.from, e.to, c & 3);
        checkBoard(*position, "board damaged by a legal move", fen + " " + texts[i]);
        checkReplies(*position, fen + " " + texts[i]);
        position->undoMove(e.from, e.to, c & 3, undo);
        checkBoard(*position, "board damaged by taking a move back", fen + " " + texts[i]);
        if (position->hashKey != key || position->getFen() != fen) fail("move not taken back", fen + " " + texts[i]);
    }

    std::unique_ptr<Position> again = Position::fromOutsideFen(fen);
    if (!again) fail("written FEN refused", fen);
    if (again->getFen() != fen) fail("written FEN reads back differently", fen + " -> " + again->getFen());
    return 0;
}
