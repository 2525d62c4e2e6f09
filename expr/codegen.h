// The routines shared by the code generator and the operator processors:
// register moves, stores, and one processor per operator.
#pragma once

#include <cstdint>

#include "decl/symbols.h"
#include "expr/ostack.h"

// Whether the value of an operator item ends up as the target of a store:
// with `direct`, it is the left operand of '=' or the operand of ++/--;
// without, some consumer before a ',' is an '=', ++ or --.
std::uint8_t IsStoreTarget(TStackItem* item, std::uint8_t direct);

void MoveToBX(TStackItem* item);
// Loads a pointer into DI; the item is then recorded as InBX.
void MoveToDI(TStackItem* item);
void AddToBX(TStackItem* item);
void AddToDI(TStackItem* item);
// Stores `value` into target's variable, or through the address target
// holds when `viaPointer` is set.
void MoveTo(TStackItem* target, TStackItem* value, std::uint8_t viaPointer);

// Operand texts.
TString StringLabel(std::uint16_t number);
TString NameText(std::uint16_t number);

// Arithmetic and logic.
TStackItem* ProcessMulti(OStack* stack, TStackItem* op, const char* mnemonic);
TStackItem* ProcessPlus(OStack* stack, TStackItem* op);
TStackItem* ProcessMinus(OStack* stack, TStackItem* op);
TStackItem* ProcessMul(OStack* stack, TStackItem* op);
TStackItem* ProcessDiv(OStack* stack, TStackItem* op);
TStackItem* ProcessLogic(OStack* stack, TStackItem* op);
TStackItem* ProcessNeg(OStack* stack, TStackItem* op);
TStackItem* ProcessNot2(OStack* stack, TStackItem* op);
TStackItem* ProcessNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere);
TStackItem* ProcessNotNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere);
TStackItem* ProcessComparation(OStack* stack, TStackItem* op, std::uint8_t conditionHere);

// Memory: addresses, dereference, indexing, stores, ++ and --.
TStackItem* ProcessAddr(OStack* stack, TStackItem* op);
TStackItem* ProcessPointer(OStack* stack, TStackItem* op);
TStackItem* ProcessArray(OStack* stack, TStackItem* op);
TStackItem* ProcessAssign(OStack* stack, TStackItem* op);
// `readNeeded`: some consumer reads the value of ++x / --x.
TStackItem* ProcessIncDec(OStack* stack, TStackItem* op, bool readNeeded);

// Calls and sequences.
TStackItem* ProcessFunction(OStack* stack, TStackItem* call);
TStackItem* ProcessSemi(OStack* stack, TStackItem* comma, std::uint8_t valueNeeded);

// Helpers shared by the processors.
inline bool InRegister(const TStackItem* item) {
  return item->Where == InAX || item->Where == InBX || item->Where == InCX;
}
inline bool IsPointer(std::uint16_t who) { return who == tWordPtr || who == tCharPtr; }
const char* RegName(std::uint16_t where);
