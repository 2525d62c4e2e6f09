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

#include "base/tstring.h"

struct TStringConst {
  TString Label;               // "@Str" + number
  TString Text;                // escapes resolved
  std::uint8_t UsedAsName = 0; // set when the string serves as a name; the epilogue skips it
};

extern std::vector<TString> NameTable;
extern std::size_t NameCount;
extern std::vector<TStringConst> StringTable;
extern std::size_t StringCount;

// Numbers are 16-bit: a table holds at most this many entries.
constexpr std::size_t kMaxTableEntries = 65536;

// The keyword number 1 to 25, or 0 (exact, case-sensitive).
std::uint16_t FindKeyword(const TString& name);

// Results of FindOrAddName other than a name number.
constexpr std::int32_t kNameTableFull = -1;
constexpr std::int32_t kNameNoMemory = -2;
// The number of the name, entered at the end when it is new.
std::int32_t FindOrAddName(const TString& name);

// Enters the text as a new string constant and writes its ttString token.
// False only when the table is full (the caller reports it); a failed write
// has been reported by PutToken and shows at the next token.
bool AddString(const TString& text);

// End of pass 1: counts the tables, gives every string its label and drops
// what only pass 1 needs.
void FreezeTables();

void ResetTables();
