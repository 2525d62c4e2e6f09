// The keyword table and the name and string tables of pass 1.
//
// Tokens carry numbers: names and labels share one numbering in the order
// of first appearance, every string constant gets a number of its own.  At
// the end of pass 1 the tables are frozen; pass 2 reads NameTable[n] and
// StringTable[n] directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <string_view>

#include "base/nameindex.h"
#include "base/tstring.h"

struct TStringConst {
  std::string_view Text;        // escapes resolved; pooled
  std::uint8_t UsedAsName = 0;  // set when the string serves as a name; the epilogue skips it
};

// The label of string constant `number`: "@Str" and the number.
TString StringLabel(std::uint16_t number);

// Numbers are 16-bit: a table holds at most this many entries.
constexpr std::size_t kMaxTableEntries = 65536;

// Names and keywords share one index, the keywords entered first: one
// lookup tells a keyword from a name.  A name gets its number the first
// time it is used as a name or a label, so the numbers count names (and
// keywords written as labels) in the order of first use.
using TNameEntry = TNameIndex::TEntry;

// The entry of `name` (a keyword's entry holds its keyword number), entered
// when new; null when there is no memory left for it.
TNameEntry* LookUpName(std::string_view name);
// The keyword number 1 to 25 of an entry, or 0 (exact, case-sensitive).
inline std::uint16_t KeywordOf(const TNameEntry* entry) { return static_cast<std::uint16_t>(entry->extra); }

// Results of NameNumber other than a name number.
constexpr std::int32_t kNameTableFull = -1;
constexpr std::int32_t kNameNoMemory = -2;
// The number of the name, given at the end when it has none yet.
std::int32_t NameNumber(TNameEntry* entry);
// LookUpName and NameNumber in one.
std::int32_t FindOrAddName(std::string_view name);
// The entry of name number `number`.
TNameEntry* NameEntry(std::uint16_t number);

// Pass 2 keeps its texts (operands, mangled names) in the same index, so
// that a text has one entry and one pooled copy: the variable table links
// its records to the entry of their name (TNameEntry::link).
TNameEntry* EnterText(std::string_view text);  // throws std::bad_alloc when out of memory
TNameEntry* FindText(std::string_view text);

// Enters the text as a new string constant and writes its ttString token.
// False only when the table is full (the caller reports it); a failed write
// has been reported by PutToken and shows at the next token.
bool AddString(std::string_view text);

// End of pass 1: counts the tables.
void FreezeTables();

