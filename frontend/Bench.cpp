// Search and generation benchmarks.
#include "engine/Position.h"
#include "frontend/Commands.h"

#if KESTROVA_EXT
void benchTscpCommand(std::ostream& out) { out << "not built yet" << std::endl; }
void benchCraftyCommand(Position&, std::ostream& out) { out << "not built yet" << std::endl; }
#else
void benchCommand(Position*&, std::ostream& out) { out << "not built yet" << std::endl; }
#endif
