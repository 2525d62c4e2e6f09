// The layout of the assembler file around the generated procedures.
#pragma once

#include <cstdint>

// Set while the module is a main program that must define main.
extern std::uint16_t MainRequired;

void WritePrologue();
void ProcessProgram();
void WriteEpilogue();
