// The code generation driver, the top of expr/: BuildCalcCode walks the
// operand stack and dispatches each operator to its processor; the
// processors sit below it, register and place management below them, the
// operand stack at the bottom.
#pragma once

#include <cstdint>

#include "expr/ostack.h"

// What an expression's code is for.
enum class TCalc : std::uint8_t {
  Effect,     // only its effects: the value is dropped
  Value,      // its value, in a register or on the machine stack
  InPlace,    // its value where it already is (a variable stays a variable)
  Condition,  // a jump on it: a comparison stays condition codes
};

// Generates the code of a parsed stack; returns the Where of the result,
// which stays as the only item after the head.
TPlace BuildCalcCode(OStack* stack, TCalc mode);
