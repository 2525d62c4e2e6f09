// Labels and goto of the function being compiled.
#pragma once

#include <cstdint>

// Empties the label and goto tables when a function starts.
void ResetLabelTables();
// Checks the function's gotos against its labels when it ends.
void CheckGotos();
