#include "decl/constants.h"

#include <unordered_map>
#include <vector>

#include "base/cp866.h"
#include "base/diag.h"
#include "decl/symbols.h"
#include "frontend/tables.h"
#include "stmt/reader.h"

namespace {

// Constants in declaration order, with an index by name number: a name is
// declared at most once, so the index finds what a search from the last
// entry would.
std::vector<TConst> Constants;
std::unordered_map<std::uint16_t, std::size_t> ConstIndex;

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

void ResetConstantState() {
  Constants.clear();
  ConstIndex.clear();
}
