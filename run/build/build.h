// The build of a program: compile the VKT source (and the modules it
// attaches) with the compiler library, translate the assembler files to
// NASM, check the names they share, and assemble them with the run-time
// library into a DOS .COM image (or, for -o prog.exe, a .EXE file), all in
// a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "run/build/linemap.h"
#include "run/build/warnings.h"
#include "run/host/scratch.h"

namespace vktrun {

enum class Charset { Auto, Utf8, Cp866 };

struct BuildOptions {
  bool asmInput = false;  // the file is an assembler file as mox writes it
  bool gnuErrors = false;
  Charset charset = Charset::Auto;
  std::vector<std::string> moxOptions;
  std::string program;
  bool exe = false;  // the .EXE form: code and DGROUP in segments of their own
  // A .COM form that does not fit in 64 KB fails without a message (and
  // with BuiltProgram::tooBigForCom), for the caller to build the .EXE form.
  bool quietWhenTooBig = false;
  bool quietWarnings = false;  // the compiler's warnings were shown by an earlier build
  WarningOptions warnings;     // -W options
  // vktrun --check: the run-time library leaves the bytes that the
  // emulator watches for a write through a null pointer alone.
  bool check = false;
};

struct BuiltProgram {
  std::string image;                   // the .COM file's bytes (with `exe`, the .EXE file's)
  std::vector<std::string> sources;    // the modules' source files, the main file first
  std::vector<std::string> readFiles;  // every file the build read: sources and includes
  LineMap lines;                       // from the image back to the source
  bool tooBigForCom = false;           // see BuildOptions::quietWhenTooBig
};

// Builds o.program in `scratch`.  Returns 0, or the exit status after a
// message.
int BuildProgram(const BuildOptions& o, Scratch& scratch, BuiltProgram& built);

// Reads NASM's map of the built program into its line map, for naming the
// place of a fault.
void ReadProgramMap(const Scratch& scratch, BuiltProgram& built);

}  // namespace vktrun
