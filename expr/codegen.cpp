// The code generation driver: walks the operand stack of one expression
// from the tail (the postfix order) and hands each operator to its
// processor (expr/arith.h, expr/memory.h, expr/calls.h).
#include "expr/codegen.h"

#include <vector>

#include "base/asmout.h"
#include "base/diag.h"
#include "base/work.h"
#include "decl/blocks.h"
#include "decl/state.h"
#include "expr/arith.h"
#include "expr/calls.h"
#include "expr/memory.h"
#include "expr/places.h"
#include "expr/state.h"

namespace {

// The operator that takes the value of `item`, or null when the value is
// the expression's result.
TStackItem* Consumer(TStackItem* item) { return item->Consumer; }

bool IsStore(const TStackItem* op) { return op->Op == '=' || op->Op == kOpInc || op->Op == kOpDec; }

// Read from the tail, the stack is the postfix order: replaying it on a
// stack of values shows which operator takes each value, and whether the
// value is its deepest (first) operand: ',' takes one value, any other
// operator OpCount.  The items between an operator and the head are not
// changed while code is generated, so the answers hold until the operator
// is processed.  Then, from the head down (consumers first), the two
// answers of IsStoreTarget follow from the consumer's own.  Each stack
// costs two passes, whatever the length of the expression.
void MarkConsumers(OStack* stack) {
  std::vector<TStackItem*>& values = Expr().Values;
  values.clear();
  for (TStackItem* it = stack->Tail; it != nullptr && it != stack->Head; it = it->Prev) {
    CountWork();
    it->Consumer = nullptr;
    it->StoreDirect = 0;
    if (it->Kind == kOperator) {
      int take = it->Op == ',' ? 1 : it->OpCount;
      for (int j = 0; j < take && !values.empty(); ++j) {
        values.back()->Consumer = it;
        values.back()->StoreDirect = j == take - 1;  // deepest, for now
        values.pop_back();
      }
    }
    values.push_back(it);
  }
  values.clear();
  for (TStackItem* it = stack->Head->Next; it != nullptr; it = it->Next) {
    CountWork();
    const TStackItem* c = it->Consumer;
    const bool deepest = it->StoreDirect != 0;
    if (c == nullptr) {
      it->StoreDirect = it->StoreAny = 0;
    } else if (c->Op == ',') {
      it->StoreDirect = it->StoreAny = 0;
    } else if (IsStore(c)) {
      it->StoreDirect = deepest;
      it->StoreAny = 1;
    } else {
      it->StoreDirect = deepest && c->StoreDirect;
      it->StoreAny = c->StoreAny;
    }
  }
}

}  // namespace

TPlace BuildCalcCode(OStack* stack, TCalc mode) {
  const bool valueNeeded = mode != TCalc::Effect;
  const bool conditionMode = mode == TCalc::Condition;
  const bool keepPlace = mode == TCalc::InPlace;
  MarkConsumers(stack);
  Decl().Blocks.AllocPending();
  bool diPushed = false;
  if (Expr().DIBusy) {
    EmitLine("push di");
    Expr().DIBusy = 0;
    diPushed = true;
  }
  // The work registers of an enclosing evaluation are kept across this one:
  // in DI while it is free, else on the machine stack.
  enum TKept { kKept, kPushed, kInDI };
  static constexpr TRegisterId kAcross[] = {rBX, rCX};
  TKept saved[] = {kKept, kKept};
  const bool twoItems = stack->Head->Next != nullptr && stack->Head->Next->Next != nullptr;
  for (int i = 0; twoItems && i < 2; ++i) {
    const TRegister& r = Register(kAcross[i]);
    if (!(Expr().*r.Busy)) continue;
    if (Expr().DIBusy) {
      EmitLine("push ", r.Name);
      Decl().Blocks.Push();
      saved[i] = kPushed;
    } else {
      EmitLine("mov di,", r.Name);
      Expr().DIBusy = 1;
      saved[i] = kInDI;
    }
    Release(r);
  }

  for (TStackItem* item = stack->Tail; item != nullptr && item != stack->Head; item = item->Prev) {
    CountWork();
    if (item->Kind != kOperator) continue;
    const char op = item->Op;
    if (!valueNeeded && op != ',' && op != '=' && op != kOpInc && op != kOpDec && op != kOpCall &&
        !IsStoreTarget(item, 0)) {
      TStackItem* operand = item->Next;
      for (int i = 0; i < item->OpCount && operand != nullptr; ++i, operand = operand->Next)
        FreePlace(operand);
      TStackItem* dropped = stack->ChangeItems(item, 1 + item->OpCount);
      dropped->Who = tWord;
      dropped->Where = TPlace::Constant;
      dropped->Kind = kWord;
      item = dropped;
      continue;
    }
    const std::uint8_t conditionHere = conditionMode && item->Prev == stack->Head;
    switch (op) {
      case '+': item = ProcessPlus(stack, item); break;
      case '-': item = ProcessMinus(stack, item); break;
      case '*': item = ProcessMul(stack, item); break;
      case '/': item = ProcessDiv(stack, item); break;
      case '&': case '|': case '^': item = ProcessLogic(stack, item); break;
      case kOpNeg: item = ProcessNeg(stack, item); break;
      case '~': item = ProcessNot2(stack, item); break;
      case '!': item = ProcessNot(stack, item, conditionHere); break;
      case kOpNotNot: item = ProcessNotNot(stack, item, conditionHere); break;
      case kOpCompare: item = ProcessComparation(stack, item, conditionHere); break;
      case kOpAddr: item = ProcessAddr(stack, item); break;
      case kOpDeref: item = ProcessPointer(stack, item); break;
      case '[': item = ProcessArray(stack, item); break;
      case '=': item = ProcessAssign(stack, item); break;
      case kOpInc: case kOpDec: {
        const TStackItem* consumer = Consumer(item);
        const bool read = (valueNeeded || IsStoreTarget(item, 0)) &&
                          (consumer == nullptr || consumer->Op != ',');
        item = ProcessIncDec(stack, item, read);
        break;
      }
      case kOpCall: item = ProcessFunction(stack, item); break;
      case ',': item = ProcessSemi(stack, item, valueNeeded || IsStoreTarget(item, 0)); break;
      default: Error("Internal error. Undefined opertor. 'OStack:BuildCalcCode'");
    }
  }

  TStackItem* result = stack->Head->Next;
  if (result == nullptr) Error("Internal error. Can`t equate expression. 'BuildCalcCode'");
  if (result->Next != nullptr) Error("Internal error. More than one element in stack. 'BuildCalcCode'");
  if (valueNeeded && result->Kind != kWord && result->Kind != kByte && result->Kind != kCondition)
    Error("Internal error. Invalid result type. 'BuildCalcCode'");
  if (!valueNeeded && !conditionMode) {
    if (result->Where == TPlace::InCX) {
      result->Where = TPlace::None;
      Expr().CXBusy = 0;
    } else if (result->Where == TPlace::InBX) {
      result->Where = TPlace::None;
      Expr().BXBusy = 0;
    }
  }
  if (valueNeeded && !conditionMode && !keepPlace && !InRegister(result) && result->Where != TPlace::InStack) {
    if (saved[0] != kPushed && Expr().BXBusy == 0) {
      MoveToBX(result);
    } else {
      MoveToAX(result);
    }
  }
  for (int i = 1; i >= 0; --i) {
    if (saved[i] == kKept) continue;
    const TRegister& r = Register(kAcross[i]);
    if (result->Where == r.Place) MoveToAX(result);
    if (saved[i] == kPushed) {
      EmitLine("pop ", r.Name);
      Decl().Blocks.Pop();
    } else {
      EmitLine("mov ", r.Name, ",di");
      Expr().DIBusy = 0;
    }
    Expr().*r.Busy = 1;
  }
  if (diPushed) {
    EmitLine("pop di");
    Expr().DIBusy = 1;
  }
  return result->Where;
}
