// The compiler driver: command line, file names, the order of the passes,
// the summary and the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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
// separator); included files are found relative to it.  File names are
// held whole: only the texts shown in messages are cut at 255 characters.
extern std::string SourceDirectory;
extern std::string AsmFileName;

// Splits a file argument as the command line does: directory part (up to
// and including the last backslash or slash), base name, and the extension
// after the first period of the last component (`defaultExt` when there is
// no period).
struct TFileParts {
  std::string dir, base, ext;
};
TFileParts SplitFileName(std::string_view arg, const char* defaultExt);

// Turns a name as the user wrote it into a host path (backslash acts as a
// directory separator here).
std::string HostPath(std::string_view name);

// Opens a source file for reading; nullptr when it cannot be opened or is
// not a regular file.  A directory, a device or a FIFO would make pass 1
// read without end or wait for a writer, so they are refused before the
// first byte is read (a FIFO is opened without waiting for one).
std::FILE* OpenSourceFile(const std::string& hostPath);

// The entry of the compiler: the arguments after the program name, in, the
// exit status (0 or 1) out.  Resets all compiler state first, so that many
// compilations can run in one process.  `outputDir` (a directory ending in a
// separator) receives the .asm and the token file in place of the source's
// directory; vktrun compiles into a scratch directory this way.
int MoxMain(int argc, const char* const* argv, const char* outputDir = nullptr);

// Sets every piece of global state of the compiler back to its start.
void ResetCompilerState();
