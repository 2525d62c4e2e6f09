#include "decl/listing.h"

#include <cstdio>
#include <string>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/diag.h"

namespace {

const char* TypeWord(std::uint16_t type) {
  switch (type) {
    case tNone: return "none   ";
    case tFunction: return "функция"_cp866;
    case tWord: return "word\t ";
    case tWordPtr: return "word*  ";
    case tChar: return "char\t ";
    case tCharPtr: return "char*  ";
    case tData: return "data   ";
    default: return "Unkown ";
  }
}

// One row in the columns of the listing; long texts push the rest right.
TString Row(const char* name, const char* intName, const std::string& size, const TString& rest) {
  char buf[600];
  std::snprintf(buf, sizeof buf, ";%10s %10s %5s ", name, intName, size.c_str());
  return TString(buf) + rest;
}

}  // namespace

void ListVariables() {
  EmitLine("");
  EmitLine(CurLevel > 0 ? "; ***** Таблица локальных пеpеменных:"_cp866
                        : "; ***** Таблица глобальных пеpеменных:"_cp866);
  TVariable* v = VariableTableHead();
  if (v == nullptr) {
    ConsoleWrite(" = No variables declared =\n");
    return;
  }
  EmitLine(Row("Name", "Int. name", "Size", "Value"));
  for (; v != nullptr; v = v->Next) {
    TString description = TString(TypeWord(v->Type)) + v->Value;
    if (v->Level > 0) description += " loc";
    if (v->Has(Public)) description += " pub";
    else if (v->Has(Extern)) description += " ext";
    EmitLine(Row(v->Name.c_str(), v->IntName.c_str(), std::to_string(v->Size), description));
  }
}
