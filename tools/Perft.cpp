// Perft, the perft list, the pseudo-legal count and divide.
#include "engine/Position.h"
#include "frontend/Commands.h"

void perftCurrentCommand(const Position&, std::ostream& out) { out << "not built yet" << std::endl; }
void perftAllCommand(std::ostream& out) { out << "not built yet" << std::endl; }
void perftListCommand(std::ostream& out) { out << "not built yet" << std::endl; }
void perftDepthCommand(const std::string&, const Position&, std::ostream& out) { out << "not built yet" << std::endl; }
void pseudoCommand(const std::string&, Position&, std::ostream& out) { out << "not built yet" << std::endl; }
void divideCommand(const std::string&, Position&, std::ostream& out) { out << "not built yet" << std::endl; }
