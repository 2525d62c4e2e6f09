/*
 * Prints diagnostics to the compilation's console and records pass 1's failure. On an error it
 * closes the output files and throws CompileAbort, and it hands silent decisions to the installed
 * observer. Every function reaches its state through Diag(), so a compilation must be installed in
 * CurrentCompilation on the calling thread.
 */
#include "base/diag.h"

#include <cstdio>

#include "base/asmout.h"
#include "base/cp866.h"
#include "base/files.h"
#include "base/work.h"

constinit thread_local TCompilation* CurrentCompilation = nullptr;

void ConsoleWrite(std::string_view text) {
  // A null Console means standard output.
  std::FILE* out = Diag().Console ? Diag().Console : stdout;
  std::fwrite(text.data(), 1, text.size(), out);
}


namespace {
void PrintDiagnostic(const char* word, const TString& message) {
  // The message is user text (names, file names): it is written as data,
  // never used as a format.
  TString line = TString(word) + " " + Diag().SourceName + " " + NumStr(Diag().LineNo) + ": " + message;
  ConsoleWrite(line.view());
  ConsoleWrite(".\n");
}
}  // namespace

void CloseFilesAfterError() {
  if (Diag().TokenFile != nullptr) {
    std::fclose(Diag().TokenFile);
    Diag().TokenFile = nullptr;
    // The partial token file is deleted, by its host path with backslashes turned into slashes.
    std::remove(HostPath(Diag().TokenFileName).c_str());
  }
  if (Diag().AsmFile != nullptr) {
    // The lines written so far take the assembler file's name, as with any
    // failed run.
    FlushAsmOutput();
    CloseAsmFile();
  }
}

void Error(TString message) {
  PrintDiagnostic("Ошибка"_cp866, message);
  CloseFilesAfterError();
  throw CompileAbort{1};
}

void Error(TString message, std::uint16_t warning) {
  // Error never returns, so a zero warning stops here.
  if (warning == 0) Error(message);
  PrintDiagnostic("Пpедупpеждение"_cp866, message);
}

void ReportDecision(TSilentDecision what, std::string_view subject, std::string_view detail, std::int32_t number,
                    std::uint16_t otherLine, std::uint16_t line) {
  TDiagState& diag = Diag();
  if (diag.Decisions == nullptr) return;
  TDecision d;
  d.what = what;
  d.file = diag.SourceName.view();
  // A line of 0 means the current line.
  d.line = line != 0 ? line : diag.LineNo;
  d.subject = subject;
  d.detail = detail;
  d.number = number;
  d.otherLine = otherLine;
  diag.Decisions->Decided(d);
}

void FailPassOne(const TString& text) {
  Diag().PassOneMessage = text;
  // 255 marks the failure, and the stored message waits for the driver to print it.
  Diag().PassOneFailed = 255;
}
