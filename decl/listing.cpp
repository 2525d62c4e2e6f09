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

std::string_view TypeWord(std::uint16_t type) {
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

// The text up to its first NUL.
std::string_view UpToNul(std::string_view text) {
  if (text.empty()) return text;  // an empty view may have no data at all
  if (const void* nul = std::memchr(text.data(), 0, text.size()))
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  return text;
}

// Puts a text right-aligned in a column of `width` (a longer text pushes
// the rest of the row right), as printf's %*s writes it: up to a NUL.
// Returns the end of what it put.
char* PutColumn(char* p, std::string_view text, std::size_t width) {
  text = UpToNul(text);
  if (text.size() < width) {
    std::memset(p, ' ', width - text.size());
    p += width - text.size();
  }
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A number right-aligned in a column of 5 (a word has at most 5 digits).
char* PutNumberColumn(char* p, std::uint16_t n) {
  char* end = p + 5;
  char* q = end;
  do {
    *--q = static_cast<char>('0' + n % 10);
    n = static_cast<std::uint16_t>(n / 10);
  } while (n != 0);
  std::memset(p, ' ', static_cast<std::size_t>(q - p));
  return end;
}

char* PutText(char* p, std::string_view text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

std::string_view FlagWord(const TVariable& v) {
  return v.Has(TVarFlag::Public) ? " pub" : v.Has(TVarFlag::Extern) ? " ext" : "";
}

// The most bytes a variable's row takes, before the line's cut.
std::size_t MostRow(const TVariable& v) {
  return 1 + std::max<std::size_t>(v.Name.size(), 10) + 1 + std::max<std::size_t>(v.IntName.size(), 10) + 1 + 5 +
         1 + TypeWord(v.Type).size() + v.Value.size() + 4 + FlagWord(v).size();
}

// Puts a variable's row at `p` and returns its end.
char* PutRow(char* p, const TVariable& v) {
  *p++ = ';';
  p = PutColumn(p, v.Name, 10);
  *p++ = ' ';
  p = PutColumn(p, v.IntName, 10);
  *p++ = ' ';
  p = PutNumberColumn(p, v.Size);
  *p++ = ' ';
  p = PutText(p, TypeWord(v.Type));
  p = PutText(p, UpToNul(v.Value));
  if (v.Level > 0) p = PutText(p, " loc");
  return PutText(p, FlagWord(v));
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
  EmitLine(";      Name  Int. name  Size Value");
  // The listing repeats every global in every function's table: a global's
  // row is made once, in place in the output buffer, and copied from then
  // on while the record stays as it was.
  for (; v != nullptr; v = v->Next) {
    if (v->Level == 0 && v->ListedRow != 0) {
      const TDeclState::TListedRow& listed = Decl().ListedRows[v->ListedRow - 1];
      if (listed.From(*v)) {
        asm_out::PutLine(listed.row);
        continue;
      }
    }
    char* start = asm_out::Room(MostRow(*v) + 2);
    char* end = PutRow(start, *v);
    if (v->Level == 0) {
      TDeclState& decl = Decl();
      if (v->ListedRow == 0) {
        decl.ListedRows.emplace_back();
        v->ListedRow = static_cast<std::uint32_t>(decl.ListedRows.size());
      }
      TDeclState::TListedRow& listed = decl.ListedRows[v->ListedRow - 1];
      listed.name = v->Name;
      listed.intName = v->IntName;
      listed.value = v->Value;
      listed.type = v->Type;
      listed.size = v->Size;
      listed.level = v->Level;
      listed.flags = v->Flags;
      // Kept as Finish leaves it: cut, with its CR LF.
      char* cut = end - start > TString::kMax ? start + TString::kMax : end;
      cut[0] = '\r';
      cut[1] = '\n';
      listed.row = decl.ListedText.Store(std::string_view(start, static_cast<std::size_t>(cut + 2 - start)));
    }
    asm_out::Finish(start, end);
  }
}
