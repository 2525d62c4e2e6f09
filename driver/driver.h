// The compiler driver: command line, file names, the order of the passes,
// the summary and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/tstring.h"

// Option flags (0 = off, 1 = on), fixed once the command line is read.
extern std::uint16_t OptDebug;        // -d: source-line comments
extern std::uint16_t OptNoTD;         // -g: no Turbo Debugger records
extern std::uint16_t OptBreakpoints;  // -t: breakpoint at the entry of main
extern std::uint16_t OptVarInfo;      // -v: variable tables in the .asm
extern std::uint16_t OptBatch;        // -p: batch mode, attach.lst

// Working copy of OptDebug: cleared while a header file (.h) is read.
extern std::uint16_t DebugLines;

// Lines read in pass 1, for the summary; starts at 2.
extern std::uint16_t LineCount;

// Directory part of the source-file argument (empty or ending in a
// separator); included files are found relative to it.
extern TString SourceDirectory;
extern TString AsmFileName;

// A host directory (ending in a separator) where an included file is looked
// for when it is not found next to the main source file; vktrun puts the
// run-time library's header (vkt.h) there.  Empty for mox; set through
// MoxMain.
extern std::string LibraryIncludeDirectory;

// Every call the compilation wrote, in order: the assembler name called and
// the source file and line of the call, as messages name them.  vktrun
// names the line of a call to a function that no module defines.
struct TCallSite {
  std::string name;
  std::string file;
  std::uint16_t line = 0;
};
extern std::vector<TCallSite> CallSites;

// Splits a file argument as the command line does: directory part (up to
// and including the last backslash or slash), base name, and the extension
// after the first period of the last component (`defaultExt` when there is
// no period).
struct TFileParts {
  TString dir, base, ext;
};
TFileParts SplitFileName(const TString& arg, const char* defaultExt);

// Turns a name as the user wrote it into a host path (backslash acts as a
// directory separator here).
TString HostPath(const TString& name);

// The entry of the compiler: the arguments after the program name, in, the
// exit status (0 or 1) out.  Resets all compiler state first, so that many
// compilations can run in one process.  `outputDir` (a directory ending in a
// separator) receives the .asm and the token file in place of the source's
// directory; vktrun compiles into a scratch directory this way.
// `includeDir` becomes LibraryIncludeDirectory.
int MoxMain(int argc, const char* const* argv, const char* outputDir = nullptr,
            const char* includeDir = nullptr);

// Sets every piece of global state of the compiler back to its start.
void ResetCompilerState();
