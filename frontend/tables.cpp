// The keyword, name and string tables.
#include "frontend/tables.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frontend/token.h"

std::vector<TString> NameTable;
std::size_t NameCount = 0;
std::vector<TStringConst> StringTable;
std::size_t StringCount = 0;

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
std::unordered_map<std::string, std::uint16_t> NameIndex;

}  // namespace

std::uint16_t FindKeyword(const TString& name) {
  for (std::uint16_t i = 0; i < kwConst; ++i)
    if (name == kKeywords[i]) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

std::int32_t FindOrAddName(const TString& name) {
  try {
    auto [it, added] = NameIndex.try_emplace(std::string(name.view()), 0);
    if (!added) return it->second;
    if (NameTable.size() == kMaxTableEntries) {
      NameIndex.erase(it);
      return kNameTableFull;
    }
    it->second = static_cast<std::uint16_t>(NameTable.size());
    NameTable.push_back(name);
    return it->second;
  } catch (const std::bad_alloc&) {
    return kNameNoMemory;
  }
}

bool AddString(const TString& text) {
  if (StringTable.size() == kMaxTableEntries) return false;
  std::uint16_t number = static_cast<std::uint16_t>(StringTable.size());
  TStringConst entry;
  entry.Text = text;
  StringTable.push_back(entry);
  PutWord(ttString, number);
  return true;
}

void FreezeTables() {
  NameCount = NameTable.size();
  StringCount = StringTable.size();
  for (std::size_t k = 0; k < StringCount; ++k) {
    StringTable[k].Label = "@Str" + NumStr(static_cast<std::uint16_t>(k));
    StringTable[k].UsedAsName = 0;
  }
  std::unordered_map<std::string, std::uint16_t>().swap(NameIndex);
}

void ResetTables() {
  std::vector<TString>().swap(NameTable);
  std::vector<TStringConst>().swap(StringTable);
  NameCount = StringCount = 0;
  std::unordered_map<std::string, std::uint16_t>().swap(NameIndex);
}
