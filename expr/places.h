// The routines shared by the code generator and the operator processors:
// register moves, stores, and one processor per operator.
#pragma once

#include <cstdint>

#include "decl/symbols.h"
#include "expr/arith.h"
#include "expr/calls.h"
#include "expr/memory.h"
#include "expr/ostack.h"
#include "expr/state.h"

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

void MoveToAX(TStackItem* item);
void StoreInVar(TStackItem* value, TVariable* variable);

// Condition codes of comparison results: 1..6 signed, 7..12 unsigned.
// The text of the condition for set<cc> and j<cc>, ending in a blank; with
// `negate` the opposite condition.
TString ConditionSuffix(std::uint16_t code, std::uint8_t negate);

// Whether the value of an operator item ends up as the target of a store:
// with `direct`, it is the left operand of '=' or the operand of ++/--;
// without, some consumer before a ',' is an '=', ++ or --.
std::uint8_t IsStoreTarget(TStackItem* item, std::uint8_t direct);

// The registers the expression compiler hands out, one row each.  Every
// register operation below is written once against a row.
struct TRegister {
  std::string_view Name;  // "bx"
  std::string_view Low;   // "bl"; empty for SI and DI, which have no byte halves
  std::string_view High;  // "bh"
  TPlace Place;  // the Where of a value held in it; None for SI and DI
  // The compilation's flag, set while it holds a live value; null for AX,
  // which every operator may overwrite.
  std::uint16_t TExprState::*Busy;
};
enum TRegisterId : std::uint8_t { rAX, rBX, rCX, rSI, rDI };
const TRegister& Register(TRegisterId id);
// The row of the register that the place `where` names, or null.
const TRegister* RegisterAt(TPlace where);
// The register no longer holds a live value.
void Release(const TRegister& reg);
// Releases (claims) the register that `where` names, if it names one.
void ReleasePlace(TPlace where);
void ClaimPlace(TPlace where);

// Loads `item` into `reg` from wherever it is; the item is then recorded in
// the register's place and the register as busy.  `wrongPlace` is the
// internal error for a place that holds no value.
void LoadRegister(const TRegister& reg, TStackItem* item, const char* wrongPlace);
// Adds `item` to the address in `reg`, through AX when it is not a word at
// hand; the item keeps its place.
void AddToRegister(const TRegister& reg, TStackItem* item);
// Loads the variable of `item` into `reg`: a char through the low byte,
// with the high byte cleared.  The operand texts follow the "mov r,".
void LoadVariableFrom(const TRegister& reg, const TStackItem* item, const TString& byteSource,
                      const TString& wordSource);
// The same with the variable's operand after a prefix ("Byte Ptr ").
void LoadVariable(const TRegister& reg, const TStackItem* item, std::string_view bytePrefix,
                  std::string_view wordPrefix);
// Moves the value of `item` from register `from` into CX when CX is free;
// false, with nothing emitted, when it is not.
bool IntoCX(TStackItem* item, const TRegister& from);
// A value in BX leaves it for AX before BX is used for an address; when
// `partner` is in AX the two swap.
void ValueOutOfBX(TStackItem* value, TStackItem* partner);

void MoveToBX(TStackItem* item);
// Loads a pointer into DI; the item is then recorded as InBX.
void MoveToDI(TStackItem* item);
void AddToBX(TStackItem* item);
void AddToDI(TStackItem* item);
// Stores `value` into target's variable, or through the address target
// holds when `viaPointer` is set.
void MoveTo(TStackItem* target, TStackItem* value, std::uint8_t viaPointer);

// Operand texts.
std::string_view NameText(std::uint16_t number);




// Helpers shared by the processors.
inline bool InRegister(const TStackItem* item) {
  return item->Where == TPlace::InAX || item->Where == TPlace::InBX || item->Where == TPlace::InCX;
}
inline bool IsPointer(std::uint16_t who) { return who == tWordPtr || who == tCharPtr; }
std::string_view RegName(TPlace where);
