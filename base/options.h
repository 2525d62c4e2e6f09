// The options of one compilation, fixed once the command line is read, and
// the working copy of -d that pass 1 switches off inside header files.
#pragma once

#include <cstdint>

// Option flags (0 = off, 1 = on).
extern std::uint16_t OptDebug;        // -d: source-line comments
extern std::uint16_t OptNoTD;         // -g: no Turbo Debugger records
extern std::uint16_t OptBreakpoints;  // -t: breakpoint at the entry of main
extern std::uint16_t OptVarInfo;      // -v: variable tables in the .asm
extern std::uint16_t OptBatch;        // -p: batch mode, attach.lst

// Working copy of OptDebug: cleared while a header file (.h) is read.
extern std::uint16_t DebugLines;

void ResetOptions();
