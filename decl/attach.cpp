/*
 * Reads an attach statement and records each module name once in a 32-slot table filled from the
 * front. WriteAttachList writes the names in batch mode, each followed by CR LF, to attach.lst,
 * ending with "##main" when MainRequired is set; ClearAttachTable empties every slot.
 */
#include "decl/attach.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/diag.h"
#include "base/options.h"
#include "frontend/tables.h"
#include "stmt/layout.h"
#include "stmt/reader.h"

namespace {

constexpr int kAttachSlots = 32;

TString AttachTable[kAttachSlots];

}  // namespace

void ProcessAttach() {
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'attach'"_cp866);
  GetToken();
  if (Token.TokenType != ttString) Error("Пpопущено имя модуля в опеpатоpе 'attach'"_cp866);
  StringTable[Token.TokenValue].UsedAsName = 1;
  const TString& module = StringTable[Token.TokenValue].Text;
  int slot = 0;
  while (slot < kAttachSlots && !AttachTable[slot].Empty() && !(AttachTable[slot] == module)) ++slot;
  if (slot == kAttachSlots) Error("Можно подключать не более 32 файлов к одному модулю"_cp866);
  AttachTable[slot] = module;
  GetToken();
  if (!IsSymbol(')')) Error("Пpопущена ')' в опеpатоpе 'attach'"_cp866);
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена ';' в опеpатоpе 'attach'"_cp866);
}

void ClearAttachTable() {
  for (TString& slot : AttachTable) slot = TString();
}

void WriteAttachList(const std::string& dir) {
  if (!OptBatch) return;
  std::FILE* f = std::fopen((dir + "attach.lst").c_str(), "wb");
  if (f == nullptr) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
  for (const TString& slot : AttachTable) {
    if (slot.Empty()) continue;
    std::fwrite(slot.c_str(), 1, slot.Length(), f);
    std::fputs("\r\n", f);
  }
  // The last line is "##main" followed by CR LF, or a bare CR LF when main is not required.
  if (MainRequired) std::fputs("##main", f);
  std::fputs("\r\n", f);
  // Write errors are caught with ferror before the close and are reported with the same message as
  // a failed open.
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
}
