// Game history: one Zobrist key, move text and depth text per ply of the game and of the
// line the search is looking at.
#pragma once

#include <string>

#include "engine/Types.h"

class MoveList {
public:
    static constexpr u32 CAPACITY = 1024;

    u32 capacity;
    u32 length;
    u64* keys;
    std::string* moveTexts;
    std::string* depthTexts;

    MoveList();
    MoveList(const MoveList&) = delete;
    MoveList& operator=(const MoveList&) = delete;
    virtual ~MoveList();
};

extern MoveList moveList;
