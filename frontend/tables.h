// Name, keyword and string tables.  Pass 1 fills them; pass 2 reads the
// frozen arrays by number.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/tstring.h"

struct TStringConst {
  TString Label;  // "@Str" + number
  TString Text;
  std::uint8_t UsedAsName = 0;  // set when the string names a function or module
};

extern std::vector<TString> NameTable;
extern std::vector<TStringConst> StringTable;
