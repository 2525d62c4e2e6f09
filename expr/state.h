// What the expression compiler keeps for one compilation.
#pragma once

#include <cstdint>

#include "base/compilation.h"

struct TExprState {
  // Registers holding a live value of the expression being compiled.
  std::uint16_t BXBusy = 0, CXBusy = 0, DIBusy = 0, SIBusy = 0;
  // Brackets, calls and ',' open around the expression being parsed.
  int Nesting = 0;
};

inline TExprState& Expr() { return *CurrentCompilation->expr; }
