#include "base/diag.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/files.h"

thread_local std::FILE* ConsoleOut = nullptr;
thread_local void (*EmitLineObserver)(void* context, const TString& line) = nullptr;
thread_local void* EmitLineContext = nullptr;
thread_local TCompilation* CurrentCompilation = nullptr;

void ConsoleWrite(std::string_view text) {
  std::FILE* out = ConsoleOut ? ConsoleOut : stdout;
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
    std::remove(HostPath(Diag().TokenFileName).c_str());
  }
  if (Diag().AsmFile != nullptr) {
    std::fclose(Diag().AsmFile);
    Diag().AsmFile = nullptr;
  }
}

void Error(TString message) {
  PrintDiagnostic("Ошибка"_cp866, message);
  CloseFilesAfterError();
  throw CompileAbort{1};
}

void Error(TString message, std::uint16_t warning) {
  if (warning == 0) Error(message);
  PrintDiagnostic("Пpедупpеждение"_cp866, message);
}

void EmitLine(const TString& line) {
  std::fwrite(line.c_str(), 1, line.Length(), Diag().AsmFile);
  std::fputs("\r\n", Diag().AsmFile);
  if (std::ferror(Diag().AsmFile)) Error("Ошибка записи в выходной файл."_cp866);
  if (EmitLineObserver != nullptr) EmitLineObserver(EmitLineContext, line);
}

void FailPassOne(const TString& text) {
  Diag().PassOneMessage = text;
  Diag().PassOneFailed = 255;
}
