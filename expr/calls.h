// Function calls and the sequence operator ','.
#pragma once

#include <cstdint>

#include "expr/ostack.h"

TStackItem* ProcessFunction(OStack* stack, TStackItem* call);
TStackItem* ProcessSemi(OStack* stack, TStackItem* comma, std::uint8_t valueNeeded);
