// The EPD test suite.
#include "frontend/Commands.h"

void epdSuiteCommand(std::ostream& out) { out << "not built yet" << std::endl; }
