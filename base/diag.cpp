#include "base/diag.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/files.h"

TString SourceName;
std::uint16_t LineNo = 0;
TString PassOneMessage;
std::uint16_t PassOneFailed = 0;
std::FILE* AsmFile = nullptr;
std::FILE* TokenFile = nullptr;
std::string TokenFileName;
std::FILE* ConsoleOut = nullptr;
void (*EmitLineObserver)(void* context, const TString& line) = nullptr;
void* EmitLineContext = nullptr;
std::uint16_t EmitSourceLine = 0;

void ConsoleWrite(std::string_view text) {
  std::FILE* out = ConsoleOut ? ConsoleOut : stdout;
  std::fwrite(text.data(), 1, text.size(), out);
}


namespace {
void PrintDiagnostic(const char* word, const TString& message) {
  // The message is user text (names, file names): it is written as data,
  // never used as a format.
  TString line = TString(word) + " " + SourceName + " " + NumStr(LineNo) + ": " + message;
  ConsoleWrite(line.view());
  ConsoleWrite(".\n");
}
}  // namespace

void CloseFilesAfterError() {
  if (TokenFile != nullptr) {
    std::fclose(TokenFile);
    TokenFile = nullptr;
    std::remove(HostPath(TokenFileName).c_str());
  }
  if (AsmFile != nullptr) {
    std::fclose(AsmFile);
    AsmFile = nullptr;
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
  std::fwrite(line.c_str(), 1, line.Length(), AsmFile);
  std::fputs("\r\n", AsmFile);
  if (std::ferror(AsmFile)) Error("Ошибка записи в выходной файл."_cp866);
  if (EmitLineObserver != nullptr) EmitLineObserver(EmitLineContext, line);
}

void FailPassOne(const TString& text) {
  PassOneMessage = text;
  PassOneFailed = 255;
}

void ResetDiagState() {
  SourceName = TString();
  TokenFileName.clear();
  LineNo = 0;
  EmitSourceLine = 0;
  PassOneMessage = TString();
  PassOneFailed = 0;
}
