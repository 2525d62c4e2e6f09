// The expression parser: source tokens to an operand stack.
#pragma once

#include <cstdint>

#include "expr/ostack.h"

// Parses one expression up to `terminator` (or `altTerminator`, 0 = none)
// at the outer level and leaves that token current.  The caller owns the
// stack and deletes it.
OStack* BuildEStack(char terminator, char altTerminator);

// Inserts an operator item where its priority puts it; makes it the cursor.
TStackItem* AddOperator(OStack* stack, char op);
std::uint8_t OperationPriority(char op);
