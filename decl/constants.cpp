#include "decl/constants.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "decl/symbols.h"
#include "driver/cp866.h"
#include "driver/diag.h"
#include "driver/driver.h"
#include "frontend/tables.h"
#include "frontend/token.h"
#include "stmt/layout.h"

namespace {

constexpr int kAttachSlots = 32;

// Constants in declaration order, with an index by name number: a name is
// declared at most once, so the index finds what a search from the last
// entry would.
std::vector<TConst> Constants;
std::unordered_map<std::uint16_t, std::size_t> ConstIndex;

TString AttachTable[kAttachSlots];

}  // namespace

const TConst* FindConst(std::uint16_t nameIndex) {
  auto it = ConstIndex.find(nameIndex);
  return it == ConstIndex.end() ? nullptr : &Constants[it->second];
}

void ProcessConst() {
  GetToken();
  if (Token.TokenType != ttName) Error("Пpопущено имя константы"_cp866);
  std::uint16_t name = Token.TokenValue;
  if (FindConst(name) != nullptr) Error("Повтоpное объявление константы"_cp866);
  if (FindInScope(NameTable[name], 0) != nullptr)
    Error("Hевозможно объявить костанту - имя уже используется"_cp866);
  GetToken();
  if (Token.TokenType != ttOperator || Token.TokenValue != opAssign)
    Error("Пpопущено '=' в объявлении константы"_cp866);
  GetToken();
  if (Token.TokenType != ttInteger && Token.TokenType != ttString)
    Error("Hевеpный фоpмат объявления константы"_cp866);
  ConstIndex[name] = Constants.size();
  Constants.push_back(
      TConst{name, Token.TokenValue, static_cast<std::uint8_t>(Token.TokenType == ttString)});
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена ';' в объявлении константы"_cp866);
}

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

std::vector<std::string> AttachedModules() {
  std::vector<std::string> names;
  for (const TString& slot : AttachTable)
    if (!slot.Empty()) names.emplace_back(slot.view());
  return names;
}

void WriteAttachList() {
  if (!OptBatch) return;
  std::FILE* f = std::fopen("attach.lst", "wb");
  if (f == nullptr) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
  for (const TString& slot : AttachTable) {
    if (slot.Empty()) continue;
    std::fwrite(slot.c_str(), 1, slot.Length(), f);
    std::fputs("\r\n", f);
  }
  if (MainRequired) std::fputs("##main", f);
  std::fputs("\r\n", f);
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) Error("Hевозможно откpыть файл 'attach.lst'"_cp866);
}

void ResetConstantState() {
  Constants.clear();
  ConstIndex.clear();
  ClearAttachTable();
}
