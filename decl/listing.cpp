#include "decl/listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "decl/state.h"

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

// A text right-aligned in a column of `width` (a longer text pushes the
// rest of the row right), as printf's %*s writes it: up to a NUL.
std::string_view Column(std::string_view text, std::size_t width, char (&room)[32]) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == 0) text = text.substr(0, i);
  if (text.size() >= width) return text;
  std::size_t pad = width - text.size();
  std::memset(room, ' ', pad);
  std::memcpy(room + pad, text.data(), text.size());
  return std::string_view(room, width);
}

}  // namespace

void ListVariables() {
  EmitLine("");
  EmitLine(Decl().CurLevel > 0 ? "; ***** Таблица локальных пеpеменных:"_cp866
                        : "; ***** Таблица глобальных пеpеменных:"_cp866);
  TVariable* v = VariableTableHead();
  if (v == nullptr) {
    ConsoleWrite(" = No variables declared =\n");
    return;
  }
  char name[32], intName[32], size[32];
  EmitLine(";", Column("Name", 10, name), " ", Column("Int. name", 10, intName), " ", Column("Size", 5, size), " ",
           "Value");
  for (; v != nullptr; v = v->Next) {
    const char* flag = v->Has(TVarFlag::Public) ? " pub" : v->Has(TVarFlag::Extern) ? " ext" : "";
    EmitLine(";", Column(v->Name, 10, name), " ", Column(v->IntName, 10, intName), " ",
             Column(NumStr(v->Size).view(), 5, size), " ", TypeWord(v->Type), v->Value,
             v->Level > 0 ? " loc" : "", flag);
  }
}
