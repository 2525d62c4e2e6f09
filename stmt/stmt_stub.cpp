// Placeholder until pass 2 lands.
#include "stmt/layout.h"

std::uint16_t MainRequired = 1;

void WritePrologue() {}
void ProcessProgram() {}
void WriteEpilogue() {}
void ResetStmtState() { MainRequired = 1; }
