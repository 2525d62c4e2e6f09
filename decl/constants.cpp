#include "decl/constants.h"

#include <unordered_map>
#include <vector>

#include "base/cp866.h"
#include "base/diag.h"
#include "decl/symbols.h"
#include "frontend/tables.h"
#include "stmt/reader.h"
#include "decl/state.h"
#include "stmt/state.h"
#include "frontend/state.h"

namespace {

// Constants in declaration order, with an index by name number: a name is
// declared at most once, so the index finds what a search from the last
// entry would.

}  // namespace

const TConst* FindConst(std::uint16_t nameIndex) {
  if (Decl().Constants.empty()) return nullptr;  // every name is looked up: the usual case is quick
  auto it = Decl().ConstIndex.find(nameIndex);
  return it == Decl().ConstIndex.end() ? nullptr : &Decl().Constants[it->second];
}

void ProcessConst() {
  GetToken();
  if (Stmt().Token.TokenType != ttName) Error("Пpопущено имя константы"_cp866);
  std::uint16_t name = Stmt().Token.TokenValue;
  if (FindConst(name) != nullptr) Error("Повтоpное объявление константы"_cp866);
  if (FindInScope(Frontend().NameTable[name], 0) != nullptr)
    Error("Hевозможно объявить костанту - имя уже используется"_cp866);
  GetToken();
  if (Stmt().Token.TokenType != ttOperator || Stmt().Token.TokenValue != opAssign)
    Error("Пpопущено '=' в объявлении константы"_cp866);
  GetToken();
  if (Stmt().Token.TokenType != ttInteger && Stmt().Token.TokenType != ttString)
    Error("Hевеpный фоpмат объявления константы"_cp866);
  Decl().ConstIndex[name] = Decl().Constants.size();
  Decl().Constants.push_back(
      TConst{name, Stmt().Token.TokenValue, static_cast<std::uint8_t>(Stmt().Token.TokenType == ttString)});
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена ';' в объявлении константы"_cp866);
}

