#include "base/diag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/cp866.h"
#include "base/files.h"
#include "base/work.h"

constinit thread_local TCompilation* CurrentCompilation = nullptr;

void ConsoleWrite(std::string_view text) {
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
    std::remove(HostPath(Diag().TokenFileName).c_str());
  }
  if (Diag().AsmFile != nullptr) {
    // The lines written so far take the assembler file's name, as with any
    // failed run.
    FlushAsmOutput();
    CloseAsmFile();
  }
}

bool CloseAsmFile() {
  std::FILE* file = Diag().AsmFile;
  if (file == nullptr) return true;
  Diag().AsmFile = nullptr;
  return CloseOutputFile(file, Diag().AsmPlace);
}

void DiscardAsmFile() {
  std::FILE* file = Diag().AsmFile;
  if (file == nullptr) return;
  Diag().AsmFile = nullptr;
  DiscardOutputFile(file, Diag().AsmPlace);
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

void ReportDecision(TSilentDecision what, std::string_view subject, std::string_view detail, std::int32_t number,
                    std::uint16_t otherLine, std::uint16_t line) {
  TDiagState& diag = Diag();
  if (diag.Decisions == nullptr) return;
  TDecision d;
  d.what = what;
  d.file = diag.SourceName.view();
  d.line = line != 0 ? line : diag.LineNo;
  d.subject = subject;
  d.detail = detail;
  d.number = number;
  d.otherLine = otherLine;
  diag.Decisions->Decided(d);
}

namespace {
constexpr std::size_t kAsmBlock = 1 << 16;
}  // namespace

// Keeps what the buffer holds.
void asm_out::MakeRoom(std::size_t n) {
  TDiagState& d = Diag();
  std::size_t used = d.AsmBuffer ? static_cast<std::size_t>(d.AsmEnd - d.AsmBuffer.get()) : 0;
  std::size_t room = d.AsmBuffer ? static_cast<std::size_t>(d.AsmLimit - d.AsmBuffer.get()) : 0;
  if (used + n <= room) return;
  std::size_t size = std::max<std::size_t>(2 * kAsmBlock, 2 * (used + n));
  auto bigger = std::make_unique_for_overwrite<char[]>(size);
  if (used > 0) std::memcpy(bigger.get(), d.AsmBuffer.get(), used);
  d.AsmBuffer = std::move(bigger);
  d.AsmEnd = d.AsmBuffer.get() + used;
  d.AsmLimit = d.AsmBuffer.get() + size;
}

bool FlushAsmOutput() {
  TDiagState& d = Diag();
  bool ok = true;
  if (d.AsmBuffer && d.AsmEnd != d.AsmBuffer.get()) {
    std::size_t n = static_cast<std::size_t>(d.AsmEnd - d.AsmBuffer.get());
    ok = std::fwrite(d.AsmBuffer.get(), 1, n, d.AsmFile) == n;
    d.AsmEnd = d.AsmBuffer.get();
  }
  return ok && std::fflush(d.AsmFile) == 0 && !std::ferror(d.AsmFile);
}

void asm_out::Finish(char* start, char* p) {
  TDiagState& d = Diag();
  if (p - start > TString::kMax) p = start + TString::kMax;
  CountWork(static_cast<std::uint64_t>(p - start) + 1);
  if (d.LineObserver.call != nullptr)
    d.LineObserver.call(d.LineObserver.context, std::string_view(start, static_cast<std::size_t>(p - start)));
  *p++ = '\r';
  *p++ = '\n';
  d.AsmEnd = p;
  if (static_cast<std::size_t>(p - d.AsmBuffer.get()) >= kAsmBlock && !FlushAsmOutput())
    Error("Ошибка записи в выходной файл."_cp866);
}

void FailPassOne(const TString& text) {
  Diag().PassOneMessage = text;
  Diag().PassOneFailed = 255;
}
