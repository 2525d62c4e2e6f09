// The arithmetic, logic and comparison operators.
#pragma once

#include <cstdint>

#include "expr/ostack.h"

// Each processor takes the operator item op of the stack that BuildCalcCode is walking, and
// returns the item the walk goes on from.
TStackItem* ProcessMulti(OStack* stack, TStackItem* op, const char* mnemonic);
TStackItem* ProcessPlus(OStack* stack, TStackItem* op);
TStackItem* ProcessMinus(OStack* stack, TStackItem* op);
TStackItem* ProcessMul(OStack* stack, TStackItem* op);
TStackItem* ProcessDiv(OStack* stack, TStackItem* op);
TStackItem* ProcessLogic(OStack* stack, TStackItem* op);
TStackItem* ProcessNeg(OStack* stack, TStackItem* op);
TStackItem* ProcessNot2(OStack* stack, TStackItem* op);
// conditionHere is nonzero when the code is for a jump and op is the first item after the head.
TStackItem* ProcessNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere);
TStackItem* ProcessNotNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere);
TStackItem* ProcessComparation(OStack* stack, TStackItem* op, std::uint8_t conditionHere);
