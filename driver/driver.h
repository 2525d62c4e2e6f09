// The compiler driver: command line, file names, the order of the passes,
// the summary and the exit status.
#pragma once

#include <string>

// The assembler file being written (the token file's name is with the
// diagnostics, which delete it after an error).
extern std::string AsmFileName;

// The entry of the compiler: the arguments after the program name, in, the
// exit status (0 or 1) out.  Resets all compiler state first, so that many
// compilations can run in one process.  `outputDir` (a directory ending in a
// separator) receives the .asm and the token file in place of the source's
// directory; vktrun compiles into a scratch directory this way.
int MoxMain(int argc, const char* const* argv, const char* outputDir = nullptr);

// Sets every piece of global state of the compiler back to its start.
void ResetCompilerState();
