// The keyword, name and string tables.
#include "frontend/tables.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frontend/token.h"
#include "frontend/state.h"


namespace {

constexpr const char* kKeywords[] = {
    "include", "if",     "else",    "for",    "continue", "break",  "while",
    "switch",  "case",   "default", "static", "int",      "char",   "return",
    "goto",    "declare", "extern", "public", "_asm",     "asm",    "library",
    "attach",  "null",   "NULL",    "const",
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kwConst);

// Name text to name number, so that a lookup does not scan the names read
// so far; the numbers stay in the order of first appearance.

}  // namespace

std::uint16_t FindKeyword(const TString& name) {
  for (std::uint16_t i = 0; i < kwConst; ++i)
    if (name == kKeywords[i]) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

std::int32_t FindOrAddName(const TString& name) {
  try {
    auto [it, added] = Frontend().NameIndex.try_emplace(std::string(name.view()), 0);
    if (!added) return it->second;
    if (Frontend().NameTable.size() == kMaxTableEntries) {
      Frontend().NameIndex.erase(it);
      return kNameTableFull;
    }
    it->second = static_cast<std::uint16_t>(Frontend().NameTable.size());
    Frontend().NameTable.push_back(name);
    return it->second;
  } catch (const std::bad_alloc&) {
    return kNameNoMemory;
  }
}

bool AddString(const TString& text) {
  if (Frontend().StringTable.size() == kMaxTableEntries) return false;
  std::uint16_t number = static_cast<std::uint16_t>(Frontend().StringTable.size());
  TStringConst entry;
  entry.Text = text;
  Frontend().StringTable.push_back(entry);
  PutWord(ttString, number);
  return true;
}

void FreezeTables() {
  Frontend().NameCount = Frontend().NameTable.size();
  Frontend().StringCount = Frontend().StringTable.size();
  for (std::size_t k = 0; k < Frontend().StringCount; ++k) {
    Frontend().StringTable[k].Label = "@Str" + NumStr(static_cast<std::uint16_t>(k));
    Frontend().StringTable[k].UsedAsName = 0;
  }
  std::unordered_map<std::string, std::uint16_t>().swap(Frontend().NameIndex);
}

