#include "base/diag.h"
#include "base/work.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/files.h"

constinit thread_local std::FILE* ConsoleOut = nullptr;
constinit thread_local TEmitLineObserver EmitLineObserver = nullptr;
constinit thread_local void* EmitLineContext = nullptr;
constinit thread_local TCompilation* CurrentCompilation = nullptr;
constinit thread_local std::uint64_t WorkSteps = 0;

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
    // The lines written so far stay in the file, as with any stopped run.
    FlushAsmOutput();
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

namespace {
constexpr std::size_t kAsmBlock = 1 << 16;
}  // namespace

bool FlushAsmOutput() {
  std::string& buf = Diag().AsmBuffer;
  bool ok = true;
  if (!buf.empty()) ok = std::fwrite(buf.data(), 1, buf.size(), Diag().AsmFile) == buf.size();
  buf.clear();
  return ok && std::fflush(Diag().AsmFile) == 0 && !std::ferror(Diag().AsmFile);
}

void asm_out::EndLine(std::size_t start) {
  std::string& buf = Diag().AsmBuffer;
  CountWork(buf.size() - start + 1);
  if (buf.size() - start > static_cast<std::size_t>(TString::kMax)) buf.resize(start + TString::kMax);
  if (EmitLineObserver != nullptr)
    EmitLineObserver(EmitLineContext, std::string_view(buf.data() + start, buf.size() - start));
  buf.append("\r\n", 2);
  if (buf.size() >= kAsmBlock && !FlushAsmOutput()) Error("Ошибка записи в выходной файл."_cp866);
}

void FailPassOne(const TString& text) {
  Diag().PassOneMessage = text;
  Diag().PassOneFailed = 255;
}
