// Register and place management: the registers the expression compiler hands
// out, where each value lives, loads, stores, and the release and spilling
// of registers that the operator processors share.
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
#include "expr/state.h"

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

TString ConditionSuffix(std::uint16_t code, std::uint8_t negate) {
  static const char* const kPlain[] = {"e ", "ne ", "g ", "l ", "ge ", "le ",
                                       "e ", "ne ", "a ", "b ", "ae ", "be "};
  static const char* const kNegated[] = {"ne ", "e ", "le ", "ge ", "l ", "g ",
                                         "ne ", "e ", "be ", "ae ", "b ", "a "};
  if (code < 1 || code > 12) Error("Internal error. Wrong 'Value'. 'OStack::ProcessComparation'");
  return negate ? kNegated[code - 1] : kPlain[code - 1];
}

void FreePlace(TStackItem* item) {
  if (item == nullptr || item->Kind == kOperator) return;
  switch (item->Where) {
    case TPlace::InStack:
      EmitLine("add sp,2");
      Decl().Blocks.Pop();
      break;
    default: ReleasePlace(item->Where); break;
  }
  item->Where = TPlace::None;
}

namespace {
// The first operand in `where`, walking from the tail back to `stop`.
TStackItem* FindLive(OStack* stack, TStackItem* stop, TPlace where) {
  for (TStackItem* item = stack->Tail; item != stop && item != stack->Head; item = item->Prev) {
    CountWork();
    if (item->Kind != kOperator && item->Op == 0 && item->Where == where) return item;
  }
  return nullptr;
}

// Whether `older` stands nearer the tail than `item`: it was computed
// earlier and is taken back later.
bool IsOlder(const TStackItem* older, const TStackItem* item) {
  for (const TStackItem* it = item->Next; it != nullptr; it = it->Next) {
    CountWork();
    if (it == older) return true;
  }
  return false;
}

void PushRegister(TStackItem* item) {
  const TRegister& r = *RegisterAt(item->Where);
  EmitLine("push ", r.Name);
  Release(r);
  Decl().Blocks.Push();
  item->Where = TPlace::InStack;
}

// Temporaries live on the machine stack in the order they were computed, so
// that each one is taken back from the top.  A value pushed while an older
// one still waits in the other work register would bury it: the older one
// goes first.
void Spill(OStack* stack, TStackItem* item) {
  TStackItem* other = FindLive(stack, nullptr, item->Where == TPlace::InAX ? TPlace::InBX : TPlace::InAX);
  if (other != nullptr && IsOlder(other, item)) PushRegister(other);
  PushRegister(item);
}

}  // namespace

void PushBeneath(std::string_view reg, const std::vector<TStackItem*>& lifted) {
  // The address operands of a store are taken back before its value: those
  // on the machine stack are lifted off through DX (and SI) and put back on
  // top of it.
  static const char* const kScratch[] = {"dx", "si"};
  if (lifted.size() > 2) Error("Internal error. Too many temporaries 'PushBeneath'");
  for (std::size_t i = 0; i < lifted.size(); ++i) EmitLine("pop ", kScratch[i]);
  EmitLine("push ", reg);
  for (std::size_t i = lifted.size(); i-- > 0;) EmitLine("push ", kScratch[i]);
  Decl().Blocks.Push();
}

bool IntoCX(TStackItem* item, const TRegister& from) {
  if (Expr().CXBusy != 0) return false;
  EmitLine("mov cx,", from.Name);
  item->Where = TPlace::InCX;
  Expr().CXBusy = 1;
  return true;
}

namespace {

// The register's flag stays as it is when the value moves on to CX: the
// caller is about to load the register again.
void SaveRegister(OStack* stack, TStackItem* stop, const TRegister& reg) {
  TStackItem* item = FindLive(stack, stop, reg.Place);
  if (item == nullptr) return;
  if (!IntoCX(item, reg)) Spill(stack, item);
}

}  // namespace

void SaveAX(OStack* stack, TStackItem* stop) { SaveRegister(stack, stop, Register(rAX)); }
void SaveBX(OStack* stack, TStackItem* stop) { SaveRegister(stack, stop, Register(rBX)); }
