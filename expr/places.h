// Register and place management, below the operator processors: the
// registers the expression compiler hands out, where each value lives, and
// the loads, stores and spills the processors share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "decl/symbols.h"
#include "expr/ostack.h"
#include "expr/state.h"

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

// Releases the place of an operand whose value is no longer needed.
void FreePlace(TStackItem* item);
// Move a live AX (BX) value of an operand between the tail and `stop` out of
// the way before an operator overwrites the register: to CX when it is free,
// else onto the machine stack, where temporaries lie in the order they were
// computed (an older value waiting in the other work register is pushed
// first).
void SaveAX(OStack* stack, TStackItem* stop);
// Pushes register `reg` ("ax", "bx") as a new temporary beneath the
// temporaries in `lifted` (top of the machine stack first, at most two),
// which stay on top: for a store's value, which is taken back after the
// operands of its address.
void PushBeneath(std::string_view reg, const std::vector<TStackItem*>& lifted);
void SaveBX(OStack* stack, TStackItem* stop);
