#include "base/diag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/cp866.h"
#include "base/files.h"
#include "base/work.h"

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

// Pieces are short: copied with loads and stores of fixed sizes, which
// overlap rather than loop, and never read outside the piece.
inline void CopyPiece(char* d, const char* s, std::size_t n) {
  if (n >= 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// Room for `n` more bytes, keeping what the buffer holds.
void MakeRoom(std::size_t n) {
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
}  // namespace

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

void asm_out::Write(const std::string_view* pieces, const bool* endsAtNul, std::size_t count) {
  TDiagState& d = Diag();
  std::size_t total = 2;
  for (std::size_t i = 0; i < count; ++i) total += pieces[i].size();
  if (static_cast<std::size_t>(d.AsmLimit - d.AsmEnd) < total) MakeRoom(total);
  char* start = d.AsmEnd;
  char* p = start;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view piece = pieces[i];
    if (piece.empty()) continue;  // its data may be null
    if (endsAtNul[i]) {
      for (std::size_t k = 0; k < piece.size(); ++k)
        if (piece[k] == 0) {
          piece = piece.substr(0, k);
          break;
        }
    }
    CopyPiece(p, piece.data(), piece.size());
    p += piece.size();
  }
  if (p - start > TString::kMax) p = start + TString::kMax;
  CountWork(static_cast<std::uint64_t>(p - start) + 1);
  if (EmitLineObserver != nullptr)
    EmitLineObserver(EmitLineContext, std::string_view(start, static_cast<std::size_t>(p - start)));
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
