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

#include "base/tstring.h"

// The file name and line that diagnostics print.
extern TString SourceName;
extern std::uint16_t LineNo;

extern TString PassOneMessage;
extern std::uint16_t PassOneFailed;  // 255 once pass 1 has failed

// Open files of one compilation; nullptr when closed.
extern std::FILE* AsmFile;
extern std::FILE* TokenFile;
extern std::string TokenFileName;

// Where console output goes: standard output, or a capture in tests.
extern std::FILE* ConsoleOut;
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
// source line each assembler line came from.  Null: nobody listens.
// Compilations leave it as they find it.
extern void (*EmitLineObserver)(void* context, const TString& line);
extern void* EmitLineContext;
// The source line of the line being written when it is not `LineNo` (held-
// back inline assembler text); 0 otherwise.
extern std::uint16_t EmitSourceLine;

void FailPassOne(const TString& text);

// Closes the token and assembler files and deletes the token file.
void CloseFilesAfterError();

void ResetDiagState();
