/*
 * Keeps the module names of `attach` statements in a fixed table of slots and passes them on,
 * either as the list file in batch mode or as a vector. ProcessAttach parses `attach ( "name" ) ;`
 * and stores the name in the first empty slot, or in the slot that already holds it, so a repeated
 * name takes one slot. ClearAttachTable empties every slot. WriteAttachList and AttachedModules
 * read the slots in order and skip empty ones.
 */
#include "stmt/attach.h"

#include <cstdio>

#include "base/cp866.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/options.h"
#include "decl/state.h"
#include "frontend/tables.h"
#include "stmt/layout.h"
#include "decl/reader.h"
#include "stmt/state.h"
#include "frontend/state.h"

void ProcessAttach() {
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'attach'"_cp866);
  GetToken();
  if (Decl().Token.TokenType != ttString) Error("Пpопущено имя модуля в опеpатоpе 'attach'"_cp866);
  // Marking the string constant as a name makes WriteEpilogue skip it, so it gets no data in the
  // assembler file.
  Frontend().StringTable[Decl().Token.TokenValue].UsedAsName = 1;
  const TString module = Frontend().StringTable[Decl().Token.TokenValue].Text;
  // Filled slots are contiguous from 0, so the search stops at the first empty slot or at an
  // earlier copy of the same name.
  int slot = 0;
  while (slot < kAttachSlots && !Stmt().AttachTable[slot].Empty() && !(Stmt().AttachTable[slot] == module)) ++slot;
  if (slot == kAttachSlots) Error("Можно подключать не более 32 файлов к одному модулю"_cp866);
  Stmt().AttachTable[slot] = module;
  GetToken();
  if (!IsSymbol(')')) Error("Пpопущена ')' в опеpатоpе 'attach'"_cp866);
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена ';' в опеpатоpе 'attach'"_cp866);
}

void ClearAttachTable() {
  for (TString& slot : Stmt().AttachTable) slot = TString();
}

void WriteAttachList(const std::string& name) {
  if (!Options().OptBatch) return;
  std::FILE* f = OpenRegularFile(HostPath(name), false);
  if (f == nullptr) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
  for (const TString& slot : Stmt().AttachTable) {
    if (slot.Empty()) continue;
    std::fwrite(slot.c_str(), 1, slot.Length(), f);
    std::fputs("\r\n", f);
  }
  // The "##main" line is written only while no `library;` has cleared MainRequired; the line feed
  // after it is written in either case.
  if (Stmt().MainRequired) std::fputs("##main", f);
  std::fputs("\r\n", f);
  // The stream's error flag is read before fclose; a failed write or a failed close is reported
  // with the open error's text.
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
}

std::vector<std::string> AttachedModules() {
  std::vector<std::string> names;
  for (const TString& slot : Stmt().AttachTable)
    if (!slot.Empty()) names.emplace_back(slot.view());
  return names;
}
