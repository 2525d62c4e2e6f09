// Addresses, dereference, indexing, stores, ++ and --.
#pragma once

#include <cstdint>

#include "expr/ostack.h"

TStackItem* ProcessAddr(OStack* stack, TStackItem* op);
TStackItem* ProcessPointer(OStack* stack, TStackItem* op);
TStackItem* ProcessArray(OStack* stack, TStackItem* op);
TStackItem* ProcessAssign(OStack* stack, TStackItem* op);
// `readNeeded`: some consumer reads the value of ++x / --x.
TStackItem* ProcessIncDec(OStack* stack, TStackItem* op, bool readNeeded);
