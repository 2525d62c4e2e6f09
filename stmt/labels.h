// Labels and goto of the function being compiled.
#pragma once

#include <cstdint>

#include "base/tstring.h"

// Empties the label and goto tables when a function starts.
void ResetLabelTables();
// Checks the function's gotos against its labels when it ends.
void CheckGotos();
// The number of the label `name` in the current function's label table, or 0.
std::uint16_t FindLabel(const TString& name);
void ResetLabelState();
