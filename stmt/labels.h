// Labels and goto of the function being compiled.
#pragma once

#include <cstdint>

#include "base/tstring.h"

constexpr int kMaxEntries = 64;

struct TLabelEntry {
  std::uint16_t NameNo = 0;
  std::uint16_t Depth = 0;  // Allocated at the label
};

struct TGotoEntry {
  std::uint16_t NameNo = 0;
  std::uint16_t Depth = 0;  // frame depth the jump assumes at its target
  std::uint16_t Line = 0;
};

// Empties the label and goto tables when a function starts.
void ResetLabelTables();
// Checks the function's gotos against its labels when it ends.
void CheckGotos();
// The number of the label `name` in the current function's label table, or 0.
std::uint16_t FindLabel(const TString& name);
