// The code generation driver and the register moves that every operator
// processor shares.
#include "expr/places.h"

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/work.h"
#include "decl/blocks.h"

#include "frontend/tables.h"
#include "frontend/state.h"
#include "decl/state.h"

std::string_view NameText(std::uint16_t number) { return Frontend().NameTable[number]; }

namespace {

std::string_view Name(const TStackItem* item) { return item->Var->IntName; }
TString Num(const TStackItem* item) { return NumStr(item->Value); }
TString Label(const TStackItem* item) { return StringLabel(item->Value); }
TString LowByte(const TStackItem* item) { return NumStr(item->Value & 0xFF); }

void PopTemporary(const TString& line) {
  EmitLine(line);
  Decl().Blocks.Pop();
}

void CharToInt(TStackItem* item) {
  if (item->Who == tChar) item->Who = tWord;
}

constexpr TRegister kRegisters[] = {
    {"ax", "al", "ah", TPlace::InAX, nullptr},  {"bx", "bl", "bh", TPlace::InBX, &TExprState::BXBusy},
    {"cx", "cl", "ch", TPlace::InCX, &TExprState::CXBusy},  {"si", {}, {}, TPlace::None, &TExprState::SIBusy},
    {"di", {}, {}, TPlace::None, &TExprState::DIBusy},
};

// "BX" for "bx": the internal errors name registers and routines so.
TString Upper(std::string_view name) {
  TString s;
  for (char c : name) s += static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

const TRegister& Register(TRegisterId id) { return kRegisters[id]; }

const TRegister* RegisterAt(TPlace where) {
  for (const TRegister& r : kRegisters)
    if (r.Place != TPlace::None && r.Place == where) return &r;
  return nullptr;
}

void Release(const TRegister& reg) {
  if (reg.Busy != nullptr) Expr().*reg.Busy = 0;
}

void ReleasePlace(TPlace where) {
  if (const TRegister* r = RegisterAt(where)) Release(*r);
}

void ClaimPlace(TPlace where) {
  const TRegister* r = RegisterAt(where);
  if (r != nullptr && r->Busy != nullptr) Expr().*r->Busy = 1;
}

std::string_view RegName(TPlace where) {
  const TRegister* r = RegisterAt(where);
  return r != nullptr ? r->Name : "";
}

std::uint8_t IsStoreTarget(TStackItem* item, std::uint8_t direct) {
  return direct ? item->StoreDirect : item->StoreAny;
}

void LoadVariable(const TRegister& reg, const TStackItem* item, std::string_view bytePrefix,
                  std::string_view wordPrefix) {
  if (item->Who == tChar) {
    EmitLine("mov ", reg.Low, ",", bytePrefix, item->Var->IntName);
    EmitLine("xor ", reg.High, ",", reg.High);
  } else {
    EmitLine("mov ", reg.Name, ",", wordPrefix, item->Var->IntName);
  }
}

void LoadVariableFrom(const TRegister& reg, const TStackItem* item, const TString& byteSource,
                      const TString& wordSource) {
  if (item->Who == tChar) {
    EmitLine("mov ", reg.Low, ",", byteSource);
    EmitLine("xor ", reg.High, ",", reg.High);
  } else {
    EmitLine("mov ", reg.Name, ",", wordSource);
  }
}

void LoadRegister(const TRegister& reg, TStackItem* item, const char* wrongPlace) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case TPlace::InStack:
      EmitLine("pop ", reg.Name);
      Decl().Blocks.Pop();
      break;
    case TPlace::InVariable:
      // Only a pointer goes where there is no byte half to load a char into.
      if (item->Who == tChar && reg.Low.empty()) Error("Указатель не может иметь тип 'char'"_cp866);
      LoadVariable(reg, item, "Byte Ptr ", "Word Ptr ");
      break;
    case TPlace::Constant: EmitLine("mov ", reg.Name, ",", Num(item)); break;
    case TPlace::InAX:
    case TPlace::InBX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(item->Where);
      if (&from == &reg) break;
      EmitLine("mov ", reg.Name, ",", from.Name);
      Release(from);
      break;
    }
    case TPlace::InString: EmitLine("mov ", reg.Name, ", Offset DGROUP:", Label(item)); break;
    default: Error(wrongPlace);
  }
  CharToInt(item);
  item->Where = reg.Place;
  if (reg.Busy != nullptr) Expr().*reg.Busy = 1;
}

void AddToRegister(const TRegister& reg, TStackItem* item) {
  if (item->Kind == kOperator) return;
  const TString add = TString("add ") + reg.Name + ",";
  switch (item->Where) {
    // An item loaded into DI is recorded in BX's place, so BX's place is
    // the register itself for both.
    case TPlace::InBX: Error("Internal error. Array is in " + Upper(reg.Name) + " too " + ("'AddTo" + Upper(reg.Name) + "'"));
    case TPlace::InAX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(item->Where);
      EmitLine(add, from.Name);
      Release(from);
      break;
    }
    case TPlace::Constant: EmitLine(add, Num(item)); break;
    case TPlace::InVariable:
      if (item->Who == tChar) {
        LoadVariable(Register(rAX), item, "Byte Ptr ", "");
        EmitLine(add, "ax");
      } else {
        EmitLine(add, Name(item));
      }
      break;
    case TPlace::InString: EmitLine(add, " Offset DGROUP:", Label(item)); break;
    case TPlace::InStack:
      PopTemporary("pop ax");
      EmitLine(add, "ax");
      break;
    default: Error("Internal error. Wrong result place " + ("'AddTo" + Upper(reg.Name) + "'"));
  }
  // The register holds the sum (DI is busy already since its load).
  Expr().*reg.Busy = 1;
}

// The load into BX reports a wrong place under the name of the load into
// AX, as it always has.
void MoveToAX(TStackItem* item) {
  LoadRegister(Register(rAX), item, "Internal error. Wrong result place 'MoveToAX'");
}
void MoveToBX(TStackItem* item) {
  LoadRegister(Register(rBX), item, "Internal error. Wrong result place 'MoveToAX'");
}
// DI has no place of its own: a pointer loaded into it is recorded in BX's.
void MoveToDI(TStackItem* item) {
  LoadRegister(Register(rDI), item, "Internal error. Wrong result place 'MoveToDI'");
  if (item->Kind != kOperator) item->Where = TPlace::InBX;
}
void AddToBX(TStackItem* item) { AddToRegister(Register(rBX), item); }
void AddToDI(TStackItem* item) { AddToRegister(Register(rDI), item); }

void ValueOutOfBX(TStackItem* value, TStackItem* partner) {
  if (value->Where != TPlace::InBX) return;
  if (partner->Where == TPlace::InAX) {
    EmitLine("xchg ax,bx");
    partner->Where = TPlace::InBX;
    Expr().BXBusy = 1;
  } else {
    EmitLine("mov ax,bx");
    Expr().BXBusy = 0;
  }
  value->Where = TPlace::InAX;
}

void MoveTo(TStackItem* target, TStackItem* value, std::uint8_t viaPointer) {
  const TRegister* shared = RegisterAt(target->Where);
  if (shared != nullptr && value->Where == target->Where)
    Error("Internal error. Both operands are in " + Upper(shared->Name) + " 'MoveTo'");
  if (target->Where == TPlace::InVariable && !viaPointer) {
    StoreInVar(value, target->Var);
    return;
  }
  if (!viaPointer || target->Who == tChar) Error("Тpебуется пpомежуточная пеpеменная"_cp866);
  ValueOutOfBX(value, target);
  const TRegister& bx = Register(rBX);
  switch (target->Where) {
    case TPlace::InVariable: LoadVariable(bx, target, " Byte Ptr ", " Word Ptr "); break;
    case TPlace::InString: EmitLine("mov bx,Offset DGROUP:", Label(target)); break;
    default: LoadRegister(bx, target, "Internal error. Wrong operand place 'MoveTo'");
  }
  target->Where = TPlace::InBX;
  Expr().BXBusy = 1;
  const bool byte = target->Who == tCharPtr;
  switch (value->Where) {
    case TPlace::InStack:
      PopTemporary("pop ax");
      value->Where = TPlace::InAX;
      break;
    case TPlace::InVariable:
      LoadVariable(Register(rAX), value, "Byte Ptr ", "Word Ptr ");
      value->Where = TPlace::InAX;
      break;
    default: break;
  }
  switch (value->Where) {
    case TPlace::InAX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(value->Where);
      EmitLine("mov [bx],", (byte ? from.Low : from.Name));
      Release(from);
      break;
    }
    case TPlace::Constant:
      EmitLine(byte ? "mov Byte Ptr [bx]," + LowByte(value) : "mov Word Ptr [bx]," + Num(value));
      break;
    case TPlace::InString:
      EmitLine((byte ? "mov Byte Ptr [bx], Offset DGROUP:" : "mov Word Ptr [bx], Offset DGROUP:"), Label(value));
      break;
    default: Error("Internal error. Wrong arg. place 'MoveTo (2)'");
  }
  Expr().BXBusy = 0;
}

void StoreInVar(TStackItem* value, TVariable* variable) {
  const bool byte = variable->Type == tChar;
  const std::string_view mov = byte ? std::string_view("mov Byte Ptr ") : std::string_view("mov Word Ptr ");
  const std::string_view name = variable->IntName;
  // A variable passes through AX but stays the value's place: the value of
  // x = y is still y.
  TPlace where = value->Where;
  if (where == TPlace::InVariable) {
    LoadVariable(Register(rAX), value, "", "");
    where = TPlace::InAX;
  } else if (where == TPlace::InStack) {
    PopTemporary("pop ax");
    value->Where = where = TPlace::InAX;
  }
  switch (where) {
    case TPlace::InAX:
    case TPlace::InBX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(where);
      EmitLine(mov, name, ",", (byte ? from.Low : from.Name));
      Release(from);
      break;
    }
    case TPlace::Constant: EmitLine(mov, name, ",", (byte ? LowByte(value) : Num(value))); break;
    case TPlace::InString: EmitLine(mov, name, ", Offset DGROUP:", Label(value)); break;
    default: Error("Internal error. Wrong result place 'StoreInVar'");
  }
}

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

TString ConditionSuffix(std::uint16_t code, std::uint8_t negate) {
  static const char* const kPlain[] = {"e ", "ne ", "g ", "l ", "ge ", "le ",
                                       "e ", "ne ", "a ", "b ", "ae ", "be "};
  static const char* const kNegated[] = {"ne ", "e ", "le ", "ge ", "l ", "g ",
                                         "ne ", "e ", "be ", "ae ", "b ", "a "};
  if (code < 1 || code > 12) Error("Internal error. Wrong 'Value'. 'OStack::ProcessComparation'");
  return negate ? kNegated[code - 1] : kPlain[code - 1];
}

