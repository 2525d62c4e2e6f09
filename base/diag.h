// The two error channels of the compiler and the writer of generated lines.
//
// Pass 1 stores its one failure with FailPassOne and unwinds by returning a
// stop result; the driver prints it.  From pass 2 on every problem goes
// through Error, which prints it with the current file and line and, for an
// error, unwinds to the entry function (MoxMain), which returns 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/compilation.h"
#include "base/tstring.h"

// Where console output goes: standard output, or a capture (tests, vktrun);
// the caller's choice for its thread, kept across compilations.
extern thread_local std::FILE* ConsoleOut;
void ConsoleWrite(std::string_view text);

// Thrown by Error (never by anything else); caught only by MoxMain.
struct CompileAbort {
  int status;
};

// Prints the error line, closes the files, deletes the token file and
// unwinds to the entry function.  Never returns.
[[noreturn]] void Error(TString message);
// With warning nonzero prints the warning line and returns; with 0 it is
// the error above.
void Error(TString message, std::uint16_t warning);

// Writes one line of the assembler file followed by CR LF.
void EmitLine(const TString& line);

// Called after every line EmitLine writes, with `EmitLineContext` and the
// line, so that a program built on the compiler (vktrun) can tell which
// source line each assembler line came from.  Null: nobody listens.  The
// caller's choice for its thread, like ConsoleOut.
extern thread_local void (*EmitLineObserver)(void* context, const TString& line);
extern thread_local void* EmitLineContext;

void FailPassOne(const TString& text);

// Closes the token and assembler files and deletes the token file.
void CloseFilesAfterError();

