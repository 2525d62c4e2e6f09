/*
 * Manages the assembler file's output buffer, which lives in the compilation's diagnostic state.
 * MakeRoom grows the buffer and Finish ends each line with CR LF, tells the line observer and
 * writes the buffer out once a block is full. FlushAsmOutput writes the buffer and empties it.
 * CloseAsmFile only closes and renames the file, so the caller flushes first.
 */
#include "base/asmout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/cp866.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/work.h"

bool CloseAsmFile() {
  std::FILE* file = Diag().AsmFile;
  if (file == nullptr) return true;
  // The pointer is cleared before closing, so a later call finds nothing open even when closing
  // fails.
  Diag().AsmFile = nullptr;
  return CloseOutputFile(file, Diag().AsmPlace);
}

void DiscardAsmFile() {
  std::FILE* file = Diag().AsmFile;
  if (file == nullptr) return;
  Diag().AsmFile = nullptr;
  DiscardOutputFile(file, Diag().AsmPlace);
}

// Keeps what the buffer holds.
void asm_out::MakeRoom(std::size_t n) {
  TDiagState& d = Diag();
  std::size_t used = d.AsmBuffer ? static_cast<std::size_t>(d.AsmEnd - d.AsmBuffer.get()) : 0;
  std::size_t room = d.AsmBuffer ? static_cast<std::size_t>(d.AsmLimit - d.AsmBuffer.get()) : 0;
  if (used + n <= room) return;
  // The new size is twice what is needed, and at least two blocks. For example, with 70000 bytes
  // used and 300 more wanted, the buffer becomes 140600 bytes.
  std::size_t size = std::max<std::size_t>(2 * asm_out::kAsmBlock, 2 * (used + n));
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
  // The buffer is emptied even after a failed write; fflush and ferror also report an error from
  // an earlier write.
  return ok && std::fflush(d.AsmFile) == 0 && !std::ferror(d.AsmFile);
}

void asm_out::Finish(char* start, char* p) {
  TDiagState& d = Diag();
  // The cut keeps the two reserved bytes, which Room counted, free for CR LF.
  if (p - start > TString::kMax) p = start + TString::kMax;
  CountWork(static_cast<std::uint64_t>(p - start) + 1);
  // The observer sees the line without CR LF. EmitSourceLine takes the place of LineNo when it is
  // nonzero.
  if (d.LineObserver.call != nullptr)
    d.LineObserver.call(d.LineObserver.context, std::string_view(start, static_cast<std::size_t>(p - start)),
                        d.SourceName.view(), d.EmitSourceLine != 0 ? d.EmitSourceLine : d.LineNo,
                        d.ProcName != nullptr ? d.ProcName->view() : std::string_view());
  *p++ = '\r';
  *p++ = '\n';
  d.AsmEnd = p;
  // The buffer can pass a block, since MakeRoom grows it by need.
  if (static_cast<std::size_t>(p - d.AsmBuffer.get()) >= kAsmBlock) FlushFull();
}

void asm_out::FlushFull() {
  // Error throws, so a failed write ends the compilation.
  if (!FlushAsmOutput()) Error("Ошибка записи в выходной файл."_cp866);
}
