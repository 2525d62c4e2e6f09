// The keyword, name and string tables.
#include "frontend/tables.h"

#include <new>
#include <string_view>

#include "frontend/token.h"
#include "frontend/state.h"


namespace {

// A keyword's number is its place in this list plus one, so "include" is 1 and "const" is 25.
constexpr std::string_view kKeywords[] = {
    "include", "if",     "else",    "for",    "continue", "break",  "while",
    "switch",  "case",   "default", "static", "int",      "char",   "return",
    "goto",    "declare", "extern", "public", "_asm",     "asm",    "library",
    "attach",  "null",   "NULL",    "const",
};
// Only the count is checked, so a reordered list would still compile while giving the keywords
// different numbers.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == kwConst);

[[gnu::noinline]] void EnterKeywords(TFrontendState& f) {
  // Numbers start at 1 so that 0 stays free; KeywordOf returns 0 for a plain name.
  for (std::uint16_t i = 0; i < kwConst; ++i) f.NameIndex.Enter(kKeywords[i])->extra = i + 1u;
  // Room for the most names there can be: the tables never move (the
  // pages that no name reaches are never touched).
  f.NameTable.reserve(kMaxTableEntries);
  f.NameEntries.reserve(kMaxTableEntries);
}

// The index, with the keywords entered first.
inline TNameIndex& Index() {
  // An empty index means a fresh compilation, so the keywords are entered on its first use.
  TFrontendState& f = Frontend();
  if (f.NameIndex.Count() == 0) [[unlikely]]
    EnterKeywords(f);
  return f.NameIndex;
}

}  // namespace

TString StringLabel(std::uint16_t number) { return "@Str" + NumStr(number); }

TNameEntry* LookUpName(std::string_view name) {
  try {
    return Index().Enter(name);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::int32_t NameNumber(TNameEntry* entry) {
  if (entry == nullptr) return kNameNoMemory;
  // An entry that already has a number keeps it, so a name used again gets the same number.
  if (entry->number >= 0) return entry->number;
  std::vector<std::string_view>& table = Frontend().NameTable;
  // Numbers are 16-bit, so 65536 entries, numbered 0 to 65535, is the limit.
  if (table.size() == kMaxTableEntries) return kNameTableFull;
  try {
    table.push_back(entry->text);
    Frontend().NameEntries.push_back(entry);
  } catch (const std::bad_alloc&) {
    // When only the second push failed, the text is taken back so the two tables stay the same
    // length.
    if (table.size() > Frontend().NameEntries.size()) table.pop_back();
    return kNameNoMemory;
  }
  // The number is the new entry's index: the third name numbered gets 2.
  entry->number = static_cast<std::int32_t>(table.size() - 1);
  return entry->number;
}

std::int32_t FindOrAddName(std::string_view name) { return NameNumber(LookUpName(name)); }

TNameEntry* NameEntry(std::uint16_t number) { return Frontend().NameEntries[number]; }

TNameEntry* EnterText(std::string_view text) { return Index().Enter(text); }

TNameEntry* FindText(std::string_view text) { return Index().Find(text); }

bool AddString(std::string_view text) {
  if (Frontend().StringTable.size() == kMaxTableEntries) return false;
  std::uint16_t number = static_cast<std::uint16_t>(Frontend().StringTable.size());
  TStringConst entry;
  entry.Text = Frontend().TextPool.Store(text);
  Frontend().StringTable.push_back(entry);
  // The write result is not checked here because a failed write has already been reported and
  // shows at the next token.
  PutWord(ttString, number);
  return true;
}

void FreezeTables() {
  Frontend().NameCount = Frontend().NameTable.size();
  Frontend().StringCount = Frontend().StringTable.size();
  // UsedAsName is cleared at the end of pass 1, so every string starts pass 2 as not used as a
  // name.
  for (TStringConst& s : Frontend().StringTable) s.UsedAsName = 0;
}
