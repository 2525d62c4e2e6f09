// Placeholder until the expression compiler lands: no expression compiles.
#include "driver/cp866.h"
#include "driver/diag.h"
#include "expr/ostack.h"

// Register busy flags; ResetExprState clears all four.
std::uint16_t BXBusy = 0, CXBusy = 0, DIBusy = 0, SIBusy = 0;

TArgList::~TArgList() {
  for (OStack* s : Stacks) delete s;
}

OStack::OStack() : Head(new TStackItem), Tail(Head), Cursor(Head) {}

// The destructor deletes every item's Sub and Args, whatever its operator.
OStack::~OStack() {
  TStackItem* item = Head;
  while (item != nullptr) {
    TStackItem* next = item->Next;
    delete item->Sub;
    delete item->Args;
    delete item;
    item = next;
  }
}

// Building any expression stack reports a syntax error, so no expression is compiled; the other
// entry points do nothing or return empty values.
OStack* BuildEStack(char, char) { Error("Синтаксическая ошибка"_cp866); }
std::uint16_t BuildCalcCode(OStack*, std::uint8_t, std::uint8_t, std::uint8_t) { return None; }
void MoveToAX(TStackItem*) {}
void StoreInVar(TStackItem*, TVariable*) {}
void ResetExprState() { BXBusy = CXBusy = DIBusy = SIBusy = 0; }
TString ConditionSuffix(std::uint16_t, std::uint8_t) { return TString(); }
