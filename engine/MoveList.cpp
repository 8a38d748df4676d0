#include "engine/MoveList.h"

MoveList moveList;

// Runs during static construction.
MoveList::MoveList()
    : capacity(CAPACITY),
      length(0),
      keys(new u64[CAPACITY]),
      moveTexts(new std::string[CAPACITY]),
      depthTexts(new std::string[CAPACITY]) {}

// Runs at exit.
MoveList::~MoveList() {
    delete[] keys;
    delete[] moveTexts;
    delete[] depthTexts;
}
