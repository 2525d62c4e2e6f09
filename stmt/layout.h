// The layout of the assembler file around the generated procedures.
#pragma once

void WritePrologue();
void ProcessProgram();
void WriteEpilogue();
