// Start-up and the command loop, run on the streams they are given.
#pragma once

#include <iostream>

// Echo the arguments, fill the tables, set up the hash table and keys (once per process).
void startUp(int argc, char** argv, std::ostream& out);

class Position;

// Called with the current position after each command line the loop has run (not after
// "quit" or "exit"); the fuzz target and tests check the board with it.
using CommandObserver = void (*)(const Position&);

// Read, normalise and dispatch lines until "quit"/"exit" or the end of input; returns the
// exit status.
int commandLoop(std::istream& in, std::ostream& out, CommandObserver afterCommand = nullptr);
