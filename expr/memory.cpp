// Operators that address memory: & (address of), * (dereference), [],
// assignment and prefix ++/--.  A '[' or '*' that is the target of a store
// stays in the stack for the '=', ++ or -- that compiles its address.
#include "expr/memory.h"

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "expr/places.h"
#include "decl/blocks.h"

namespace {

// The assembler name of the item's variable, so it applies only to items whose Var is set.
std::string_view Name(const TStackItem* item) { return item->Var->IntName; }

bool IsConstant(const TStackItem* item) { return item->Kind == kWord && item->Where == TPlace::Constant; }
// Unlike IsConstant, this accepts a null item, so it can test a Next that may be missing.
bool IsOperand(const TStackItem* item) { return item != nullptr && item->Kind != kOperator; }

// Operands follow their operator in the list, so the first operand of op is op->Next; proc names
// the caller in the internal errors.
TStackItem* Operand(TStackItem* op, const char* proc) {
  TStackItem* b = op->Next;
  if (b == nullptr) Error(TString("Internal error. Not enougth operands. 'OStack::") + proc + "'");
  if (b->Kind == kOperator) Error(TString("Internal error. Invalid stack structure. 'OStack::") + proc + "'");
  return b;
}

// Replaces count items, from the operator through its operands, by one word result in BX and marks
// BX busy; the caller must already have loaded the value into BX.
TStackItem* ReadResult(OStack* stack, TStackItem* first, int count) {
  TStackItem* r = stack->ChangeItems(first, count);
  r->Who = tWord;
  r->Kind = kWord;
  r->Where = TPlace::InBX;
  r->Value = 0;
  Expr().BXBusy = 1;
  return r;
}

// Frees a value register held by the store's value V before the address is
// formed in BX and AX.  The address operands are taken before V, so V goes
// beneath those of them that wait on the machine stack.
void ParkValue(TStackItem* v, TStackItem* target) {
  // A '*' target has one address operand after it and a '[' target has two (index, then base);
  // only those already on the machine stack are collected.
  std::vector<TStackItem*> lifted;
  TStackItem* it = target->Next;
  for (int n = target->Op == kOpDeref ? 1 : 2; n > 0 && it != nullptr && it->Kind != kOperator; --n, it = it->Next)
    if (it->Where == TPlace::InStack) lifted.push_back(it);
  // For each of BX and AX that holds V, V moves to CX if IntoCX manages it, otherwise it is pushed
  // beneath the lifted operands; either way the register is freed.
  for (TRegisterId id : {rBX, rAX}) {
    const TRegister& r = Register(id);
    if (v->Where != r.Place) continue;
    if (!IntoCX(v, r)) {
      PushBeneath(r.Name, lifted);
      v->Where = TPlace::InStack;
    }
    Release(r);
  }
}

}  // namespace

// The address goes into BX when BX is free, else into AX; the '&' and its variable become a char
// pointer for a char variable and a word pointer otherwise.
TStackItem* ProcessAddr(OStack* stack, TStackItem* op) {
  TStackItem* b = Operand(op, "ProcessAddr");
  if (b->Where != TPlace::InVariable) Error("Унаpный '&' pазpешен только для пеpеменных"_cp866);
  TPlace where;
  if (Expr().BXBusy == 0) {
    SaveBX(stack, b);
    EmitLine("lea bx,", Name(b));
    Expr().BXBusy = 1;
    where = TPlace::InBX;
  } else {
    SaveAX(stack, b);
    EmitLine("lea ax,", Name(b));
    where = TPlace::InAX;
  }
  const std::uint16_t who = b->Who == tChar ? tCharPtr : tWordPtr;
  TStackItem* r = stack->ChangeItems(op, 2);
  r->Who = who;
  r->Kind = kWord;
  r->Where = where;
  r->Value = 0;
  return r;
}

TStackItem* ProcessPointer(OStack* stack, TStackItem* op) {
  TStackItem* p = Operand(op, "ProcessPointer");
  if (!IsPointer(p->Who)) Error("Отсутствует выpажение типа 'указатель'"_cp866);
  // As the target of a store the '*' stays, with its operand, for the '=', ++ or -- that forms its
  // address.
  if (IsStoreTarget(op, 1)) return op;
  SaveBX(stack, p);
  MoveToBX(p);
  // For a char pointer the whole word is loaded and its high byte cleared, which zero-extends the
  // char.
  EmitLine("mov bx,[bx]");
  if (p->Who == tCharPtr) EmitLine("xor bh,bh");
  return ReadResult(stack, op, 2);
}

// op->Next is the index and the item after it the base; the checks reject an index and a base said
// to be in the same register.
TStackItem* ProcessArray(OStack* stack, TStackItem* op) {
  TStackItem* index = Operand(op, "ProcessArray");
  TStackItem* base = index->Next;
  if (base == nullptr) Error("Internal error. Not enougth operands. 'OStack::ProcessArray'");
  if (base->Kind == kOperator) Error("Internal error. Invalid stack structure. 'OStack::ProcessArray'");
  if (index->Where == TPlace::InCX && base->Where == TPlace::InCX)
    Error("Internal error. Both operands are in CX. 'OStack::ProcessArray'");
  if (index->Where == TPlace::InAX && base->Where == TPlace::InAX)
    Error("Internal error. Both operands are in AX. 'OStack::ProcessArray'");
  if (index->Where == TPlace::InBX && base->Where == TPlace::InBX)
    Error("Internal error. Both operands are in BX. 'OStack::ProcessArray'");
  if (!IsPointer(base->Who)) Error("Отсутсвует выpажения типа 'указатель'"_cp866);
  if (index->Who != tWord && index->Who != tChar)
    Error("Индекс массива должен иметь тип 'int' или 'char'"_cp866);
  if (IsStoreTarget(op, 1)) return op;
  const bool words = base->Who == tWordPtr;
  SaveBX(stack, base);
  if (IsConstant(index) && index->Value == 0) {
    MoveToBX(base);
    EmitLine("mov bx,[bx]");
  } else if (IsConstant(index)) {
    // A constant index is scaled at compile time: index 3 through an int pointer gives [bx+6], and
    // through a char pointer [bx+3].
    const std::uint16_t n = words ? index->Value * 2 : index->Value;
    MoveToBX(base);
    EmitLine("mov bx,[bx+", NumStr(n), "]");
  } else {
    // A base computed into BX must not be overwritten by the index.
    if (base->Where == TPlace::InBX) {
      SaveAX(stack, base);
      ValueOutOfBX(base, index);
    }
    MoveToBX(index);
    if (words) EmitLine("shl bx,1");
    AddToBX(base);
    EmitLine("mov bx,[bx]");
  }
  if (!words) EmitLine("xor bh,bh");
  // Three items go: the '[', the index and the base.
  return ReadResult(stack, op, 3);
}

TStackItem* ProcessAssign(OStack* stack, TStackItem* op) {
  // The value sits right after the '=' and the target right after the value.
  TStackItem* v = op->Next;
  TStackItem* t = v != nullptr ? v->Next : nullptr;
  if (v == nullptr || t == nullptr) Error("Синтаксическая ошибка в опеpатоpе пpисваивания"_cp866);
  int count = 0;
  // A plain variable target is stored directly, and the '=', the value and the variable become one
  // item (count 3).
  if (v->Op == 0 && t->Op == 0 && t->Kind != kOperator && t->Where == TPlace::InVariable) {
    SaveAX(stack, t);
    StoreInVar(v, t->Var);
    count = 3;
  } else {
    if (t->Op != kOpDeref && t->Op != '[') Error("Синтаксическая ошибка в опеpатоpе пpисваивания"_cp866);
    TStackItem* first = t->Next;
    if (first != nullptr) {
      SaveBX(stack, first);
      SaveAX(stack, first);
    }
    ParkValue(v, t);
    if (first == nullptr) Error("Синтаксическая ошибка в опеpатоpе пpисваивания"_cp866);
    if (t->Op == kOpDeref) {
      TStackItem* p = first;
      if (!IsOperand(p) || !IsPointer(p->Who))
        Error("Слева от опеpатоpа пpисваивания должо быть выpажение типа 'указатель'"_cp866);
      MoveToBX(p);
      MoveTo(p, v, 1);
      // Four items go: '=', value, '*' and pointer.
      count = 4;
    } else {
      TStackItem* index = first;
      TStackItem* base = index->Next;
      if (!IsOperand(index) || !IsOperand(base))
        Error("Синтаксическая ошибка в опеpатоpе пpисваивания"_cp866);
      if (IsPointer(index->Who)) Error("Индекс массива не может иметь тип 'указатель'"_cp866);
      if (!IsPointer(base->Who))
        Error("Опеpатоp '[]' pазpешается только для опеpанда с типом 'указатель'"_cp866);
      // Five items go: '=', value, '[', index and base.
      count = 5;
      const bool words = base->Who == tWordPtr;
      const bool zero = IsConstant(index) && index->Value == 0;
      // With BX holding a live value, a word variable is stored through an
      // address formed in DI, and BX stays as it is.
      const bool viaDI = !zero && Expr().BXBusy && base->Where != TPlace::InBX && !Expr().DIBusy &&
                         v->Where == TPlace::InVariable && v->Who != tChar &&
                         !(index->Where == TPlace::InVariable && index->Who == tChar);
      if (zero) {
        MoveTo(base, v, 1);
      } else if (viaDI) {
        // The value passes through AX, stored as AX for word elements and AL for char elements; a
        // constant index folds into the displacement, so index 2 through an int pointer gives
        // [di+4].
        TString address = "[di]";
        if (IsConstant(index)) {
          MoveToDI(base);
          address = "[di+" + NumStr(words ? index->Value * 2 : index->Value) + "]";
        } else {
          MoveToDI(index);
          if (words) EmitLine("shl di,1");
          AddToDI(base);
        }
        EmitLine("mov ax,Word Ptr ", Name(v));
        EmitLine("mov ", address, (words ? ",ax" : ",al"));
        Expr().DIBusy = 0;
      } else {
        ValueOutOfBX(base, index);
        if (IsConstant(index)) {
          // For word elements the constant is doubled in the item itself, and then added to the
          // base already in BX.
          if (words) index->Value = index->Value * 2;
          MoveToBX(base);
          AddToBX(index);
          MoveTo(base, v, 1);
        } else {
          MoveToBX(index);
          if (words) EmitLine("shl bx,1");
          AddToBX(base);
          // BX now holds the element's address, and the index item takes the base's pointer type,
          // which MoveTo then sees.
          index->Who = base->Who;
          MoveTo(index, v, 1);
        }
      }
    }
  }
  TStackItem copy = *v;
  // A char value that is not in a variable becomes a word result.
  if (copy.Who == tChar && copy.Where != TPlace::InVariable) {
    copy.Who = tWord;
    copy.Kind = kWord;
  }
  // The copy is taken because ChangeItems deletes v; the result's place is then claimed for the
  // new item.
  TStackItem* r = stack->ChangeItems(op, count);
  r->Where = copy.Where;
  r->Kind = copy.Kind;
  r->Var = copy.Var;
  r->Value = copy.Value;
  r->Who = copy.Who;
  ClaimPlace(r->Where);
  return r;
}

TStackItem* ProcessIncDec(OStack* stack, TStackItem* op, bool readNeeded) {
  const bool inc = op->Op == kOpInc;
  const TString m = inc ? "inc" : "dec";
  const TString syntax = TString("Синтаксическая ошибка в опеpатоpе '"_cp866) + (inc ? "++" : "--") + "'";
  TStackItem* x = op->Next;
  if (x == nullptr) Error(syntax);

  // A plain operand is changed where it lives: in its variable, in its register, or in AX after
  // loading it there.
  if (x->Kind != kOperator) {
    TString line;
    if (x->Where == TPlace::InVariable) {
      line = m + (x->Who == tChar ? " Byte Ptr " : " Word Ptr ") + Name(x);
    } else if (InRegister(x)) {
      line = m + " " + RegName(x->Where);
    } else {
      SaveAX(stack, x);
      MoveToAX(x);
      line = m + " ax";
    }
    EmitLine(line);
    // For an int pointer the step is emitted twice, so the pointer moves by two bytes, one int.
    if (x->Who == tWordPtr) EmitLine(line);
    // Only the operator goes; the changed operand stays as the result.
    stack->Unlink(op);
    DeleteItem(op);
    return x;
  }

  // An element through a pointer or an index: the address is formed once,
  // changed in memory, and when the value is read, read back through the
  // very same address.
  TStackItem* pointer = nullptr;  // the 'V' form, or '[' with index 0
  int count = 0;
  // A '*' with its pointer and the ++/-- is 3 items; a '[' with index, base and the ++/-- is 4.
  if (x->Op == kOpDeref) {
    pointer = x->Next;
    if (!IsOperand(pointer) || !IsPointer(pointer->Who))
      Error("Отсутствует выpажение типа 'указатель' в опpеатоpе '*'"_cp866);
    count = 3;
  } else if (x->Op == '[') {
    TStackItem* index = x->Next;
    TStackItem* base = index != nullptr ? index->Next : nullptr;
    if (!IsOperand(index) || !IsOperand(base)) Error(syntax);
    if (IsPointer(index->Who)) Error("Индекс массива не может иметь тип 'указатель'"_cp866);
    if (!IsPointer(base->Who)) Error("Опеpатоp '[]' pазpешен только дляуказателей"_cp866);
    count = 4;
    // With constant index 0 the base itself is the element's address, so it takes the pointer
    // path.
    if (IsConstant(index) && index->Value == 0) pointer = base;
  } else {
    Error(syntax);
  }

  // Reads the changed element back through `address` (or not, when
  // nobody reads it) and replaces the operator, the element and its
  // operands by the result.
  auto finish = [&](const TString& address, std::uint16_t who) {
    // When nobody reads the value, the items become a dummy word constant 0 instead of a load.
    if (readNeeded) {
      EmitLine("mov bx,", address);
      if (who == tCharPtr) EmitLine("xor bh,bh");
      return ReadResult(stack, op, count);
    }
    TStackItem* r = stack->ChangeItems(op, count);
    r->Who = tWord;
    r->Kind = kWord;
    r->Where = TPlace::Constant;
    r->Value = 0;
    return r;
  };

  if (pointer != nullptr) {
    const std::uint16_t who = pointer->Who;
    const TString size = who == tCharPtr ? " Byte Ptr " : " Word Ptr ";
    // BX carries the address when the pointer is already there or DI is taken; otherwise DI
    // carries it and BX is left alone.
    if (Expr().DIBusy || pointer->Where == TPlace::InBX) {
      if (pointer->Where != TPlace::InBX) {
        SaveBX(stack, x);
        MoveToBX(pointer);
      }
      EmitLine(m, size, "[bx]");
      Expr().BXBusy = 0;
      return finish("[bx]", who);
    }
    MoveToDI(pointer);
    pointer->Where = TPlace::None;  // the address is in DI, not in BX
    EmitLine(m, size, "[di]");
    Expr().DIBusy = 0;
    // BX is saved only when the read will load into it.
    if (readNeeded) SaveBX(stack, x);
    return finish("[di]", who);
  }

  TStackItem* index = x->Next;
  TStackItem* base = index->Next;
  const std::uint16_t who = base->Who;
  const TString size = who == tCharPtr ? " Byte Ptr " : " Word Ptr ";
  SaveAX(stack, x);
  SaveBX(stack, x);
  // Moves the base out of BX so the index can be formed there.
  ValueOutOfBX(base, index);
  if (!IsConstant(index)) {
    if (index->Where != TPlace::InBX) {
      SaveBX(stack, x);
      MoveToBX(index);
    }
    if (who == tWordPtr) EmitLine("shl bx,1");
    AddToBX(base);
    EmitLine(m, size, "[bx]");
    Expr().BXBusy = 0;
    return finish("[bx]", who);
  }
  // Constant nonzero index: BX holds the index and DI the base, with a DI value in use kept in SI
  // meanwhile; index 3 through an int pointer gives bx=6, so [bx+di] is base+6.
  const bool siSaved = Expr().DIBusy != 0;
  if (siSaved) EmitLine("mov si,di");
  if (index->Where != TPlace::InBX) {
    SaveBX(stack, x);
    MoveToBX(index);
  }
  MoveToDI(base);
  base->Where = TPlace::None;
  if (who == tWordPtr) EmitLine("shl bx,1");
  EmitLine(m, size, "[bx+di]");
  Expr().BXBusy = 0;
  TStackItem* r = finish("[bx+di]", who);
  Expr().DIBusy = 0;
  if (siSaved) {
    EmitLine("mov di,si");
    Expr().DIBusy = 1;
  }
  return r;
}
