// What the expression compiler keeps for one compilation.
#pragma once

#include "base/compilation.h"

struct TExprState {};

inline TExprState& Expr() { return *CurrentCompilation->expr; }
