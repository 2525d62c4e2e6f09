// The variable table of pass 2.
#pragma once

#include <cstdint>

#include "driver/tstring.h"

struct TVariable;

// The newest visible record named `name` at `level` or an enclosing level;
// nullptr when there is none.
TVariable* FindVariable(const TString& name, int level);
