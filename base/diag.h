// The two error channels of the compiler (the writer of generated lines is
// base/asmout.h).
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

// Writes to the compilation's console (TDiagState::Console).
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

// Tells the listener, if any, of a silent decision taken at the current
// file and line (see TSilentDecision); the caller looks only when
// SilentDecisionsHeard().
inline bool SilentDecisionsHeard() { return Diag().Decisions != nullptr; }
void ReportDecision(TSilentDecision what, std::string_view subject = {}, std::string_view detail = {},
                    std::int32_t number = 0, std::uint16_t otherLine = 0, std::uint16_t line = 0);

void FailPassOne(const TString& text);

// Closes the token and assembler files and deletes the token file.
void CloseFilesAfterError();
