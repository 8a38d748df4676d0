// String conversions, command normalisation and the square-distance table.
#pragma once

#include <string>

#include "engine/Types.h"

int string2int(std::string text);
long string2long(std::string text);
std::string getBoolString(bool value);
std::string int2String(int value);
std::string long2string(long value);
std::string double2String(double value);

// Normalise one raw input line (newlines and tabs to blanks, literal \n and \t removed,
// runs of blanks shrunk to one).
std::string nicerCmd(std::string line);

// True when text begins with word.
bool startsWith(const std::string& text, const char* word);

// True when the square's bit is set in the bitboard.
bool figOnPos(u64 const& bitboard, int const& square);

// 14 - (file distance + rank distance) / 2; filled at start-up.
extern u16 distances[64][64];
void fillDistances();
