// Arithmetic, logic and comparison operators: type rules, constant folding
// and the register code for the places the operands are in.
#include "expr/arith.h"

#include <cstdint>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "expr/places.h"
#include "decl/blocks.h"
#include "frontend/tables.h"
#include "decl/state.h"

namespace {

// Used only on items whose place is TPlace::InVariable, whose Var is the variable; gives the name
// that the assembler text refers to.
std::string_view Name(const TStackItem* item) { return item->Var->IntName; }
// Text of an item's 16-bit Value, written as an immediate operand of an instruction.
TString Num(const TStackItem* item) { return NumStr(item->Value); }

// A foldable operand is a plain value (kWord) whose Value is known at compile time; an operator
// folds only when all its operands pass this test.
bool IsConstant(const TStackItem* item) { return item->Kind == kWord && item->Where == TPlace::Constant; }

// The operands of `op`: B right after it, A (binary only) after B.
struct Operands {
  // The left operand, the item after B; null for a unary operator.
  TStackItem* A;
  // The item right after the operator: the right operand of a binary operator, or the only operand
  // of a unary one.
  TStackItem* B;
};

// The messages name the routine as 'OStack::<proc><detail>'; they are put
// together only when they are needed.
[[noreturn]] void OperandError(const char* what, const char* proc, const char* detail, const char* close) {
  // For example, TakeOperands(op, true, "ProcessMulti:", "and ") with the default close gives what
  // + "'OStack::ProcessMulti:and '".
  Error(TString(what) + "'OStack::" + proc + detail + close);
}

// Operands follow their operator in the Next chain. Reports an internal error when too few items
// follow or when an operand is itself an operator. For a unary operator A comes back null.
Operands TakeOperands(TStackItem* op, bool binary, const char* proc, const char* detail = "",
                      const char* close = "'") {
  TStackItem* b = op->Next;
  TStackItem* a = b != nullptr ? b->Next : nullptr;
  if (b == nullptr || (binary && a == nullptr))
    OperandError("Internal error. Not enougth operands. ", proc, detail, close);
  // By now b exists, and a exists whenever binary is set, so a is dereferenced only in the binary
  // case.
  if (b->Kind == kOperator || (binary && a->Kind == kOperator))
    OperandError("Internal error. Invalid stack structure. ", proc, detail, close);
  return {binary ? a : nullptr, b};
}

// Two operands cannot both claim one register, so AX, BX and CX are each checked. Needs both A and
// B set, so it suits binary operators only.
void CheckRegisters(const Operands& o, const char* proc) {
  if (o.A->Where == TPlace::InCX && o.B->Where == TPlace::InCX) OperandError("Internal error. Both operands are in CX. ", proc, "", "'");
  if (o.A->Where == TPlace::InAX && o.B->Where == TPlace::InAX) OperandError("Internal error. Both operands are in AX. ", proc, "", "'");
  if (o.A->Where == TPlace::InBX && o.B->Where == TPlace::InBX) OperandError("Internal error. Both operands are in BX. ", proc, "", "'");
}

Operands BinaryOperands(TStackItem* op, const char* proc) {
  Operands o = TakeOperands(op, true, proc);
  CheckRegisters(o, proc);
  return o;
}

Operands UnaryOperand(TStackItem* op, const char* proc) { return TakeOperands(op, false, proc); }

// Replaces the operator and its operands by a result item.
TStackItem* Result(OStack* stack, TStackItem* op, int count, std::uint16_t who, TPlace where,
                   std::uint16_t value) {
  // count is 3 for a binary operator and 2 for a unary one: the operator plus its operands. Value
  // carries the folded constant, or 0 when the result is in a register.
  TStackItem* r = stack->ChangeItems(op, count);
  r->Who = who;
  r->Where = where;
  r->Kind = kWord;
  r->Value = value;
  return r;
}

// Steps shared by the two-operand emitters: brings the first operand P into
// a register (P and Q are A and B, exchanged when `exchange` allows it and
// only B is in a register).
void LoadFirst(OStack* stack, TStackItem* a, TStackItem* b, bool exchange, TStackItem*& p,
               TStackItem*& q, const char* placeError) {
  // When neither operand is in a register, SaveAX runs before the load below can take a register.
  if (!InRegister(a) && !InRegister(b)) SaveAX(stack, a);
  p = a;
  q = b;
  // The exchange is only for operators that may swap their operands: when B is already in a
  // register and A is not, B becomes the destination and no load is needed.
  if (exchange && !InRegister(a) && InRegister(b)) {
    p = b;
    q = a;
  }
  // P is loaded into whichever of AX and BX Q does not occupy: AX when Q is in BX, BX otherwise.
  if (!InRegister(p)) {
    if (q->Where == TPlace::InBX) {
      SaveAX(stack, a);
      MoveToAX(p);
    } else {
      SaveBX(stack, a);
      MoveToBX(p);
    }
  }
  if (!InRegister(p)) Error(placeError);
}

// Emits m + r + "," + Q's operand, with r P's register.  `releaseLoaded`:
// a Q that had to be loaded into BX is released afterwards as well.
void EmitWithSecond(OStack* stack, TStackItem* a, TStackItem* p, TStackItem* q, const char* m,
                    bool releaseLoaded, const char* placeError) {
  // r is P's register: the destination of m, and where the result stays.
  std::string_view r = RegName(p->Where);
  switch (q->Where) {
    case TPlace::InAX:
    case TPlace::InBX:
    // A register operand is released after use, so that register is free for later operators.
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(q->Where);
      EmitLine(m, r, ",", from.Name);
      Release(from);
      break;
    }
    // A value on the machine stack is popped into the work register that P does not use, and each
    // emitted pop is matched by Decl().Blocks.Pop().
    case TPlace::InStack:
      if (p->Where == TPlace::InBX) {
        SaveAX(stack, a);
        EmitLine("pop ax");
        Decl().Blocks.Pop();
        q->Where = TPlace::InAX;
        EmitLine(m, r, ",", "ax");
      } else {
        SaveBX(stack, a);
        EmitLine("pop bx");
        Decl().Blocks.Pop();
        q->Where = TPlace::InBX;
        EmitLine(m, r, ",", "bx");
      }
      break;
    // A word variable is used directly as a memory operand. A char variable is first loaded into
    // the register P does not use (AX when P is in BX, else BX).
    case TPlace::InVariable:
      if (q->Who != tChar) {
        EmitLine(m, r, ",", "Word Ptr ", Name(q));
      } else if (p->Where == TPlace::InBX) {
        SaveAX(stack, a);
        MoveToAX(q);
        EmitLine(m, r, ",", "ax");
      } else {
        SaveBX(stack, a);
        MoveToBX(q);
        EmitLine(m, r, ",", "bx");
      }
      break;
    case TPlace::Constant: EmitLine(m, r, ",", Num(q)); break;
    // A string operand stands for its address in DGROUP, found through StringLabel of its Value.
    case TPlace::InString: EmitLine(m, r, ",", "Offset DGROUP:", StringLabel(q->Value)); break;
    default: Error(placeError);
  }
  // With releaseLoaded, ReleasePlace is applied to Q's final place, which covers a register that Q
  // was popped or loaded into above. ProcessPlus passes false.
  if (releaseLoaded) ReleasePlace(q->Where);
}

// Doubles the second operand of an int-pointer sum or difference, in place
// or after loading it into the register the first operand leaves free.
void ScaleSecond(OStack* stack, TStackItem* a, TStackItem* first, TStackItem* second) {
  // A second operand already in a register is doubled where it is. Otherwise it is loaded into the
  // register that first does not hold and doubled there. For example, int pointer p + 3 adds 6.
  if (InRegister(second)) {
    EmitLine("shl ", RegName(second->Where), ",1");
  } else if (first->Where == TPlace::InBX) {
    SaveAX(stack, a);
    MoveToAX(second);
    EmitLine("shl ax,1");
  } else {
    SaveBX(stack, a);
    MoveToBX(second);
    EmitLine("shl bx,1");
  }
}

// Loads the operand of a unary operator into a work register.
void LoadUnary(OStack* stack, TStackItem* b) {
  // BXBusy tells whether BX is taken: the operand goes into BX when BX is free, which marks it
  // busy, and into AX otherwise.
  if (Expr().BXBusy == 0) {
    SaveBX(stack, b);
    MoveToBX(b);
    Expr().BXBusy = 1;
  } else {
    SaveAX(stack, b);
    MoveToAX(b);
  }
}

// Keeps the low 16 bits, the width of a word: 40000 * 2 = 80000 wraps to 14464.
std::uint16_t Wrap(long v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
// Reads a word as two's complement: 0xFFFF gives -1 and 0x8000 gives -32768.
long Signed(std::uint16_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

// Shared emitter for two-operand register instructions such as and, or, xor and cmp; the detail in
// any error message is m itself. A and B may swap only for '&', '|' and '^'. Any other operator,
// cmp included, keeps the left operand as the destination.
TStackItem* ProcessMulti(OStack* stack, TStackItem* op, const char* m) {
  Operands o = TakeOperands(op, true, "ProcessMulti:", m);
  CheckRegisters(o, "ProcessMulti");
  const bool exchange = op->Op == '&' || op->Op == '|' || op->Op == '^';
  TStackItem *p, *q;
  LoadFirst(stack, o.A, o.B, exchange, p, q,
            "Internal error. Invalid first operand place.'OStack::ProcessMulti (1)'");
  EmitWithSecond(stack, o.A, p, q, m, true,
                 "Internal error. Invalid first operand place.'OStack::ProcessMulti'");
  // The three items (operator, A and B) become one int item in P's register.
  return Result(stack, op, 3, tWord, p->Where, 0);
}

TStackItem* ProcessLogic(OStack* stack, TStackItem* op) {
  Operands o = TakeOperands(op, true, "ProcessLogic");
  // A pointer may meet an integer in '&', '|' or '^', but not another pointer.
  if (IsPointer(o.A->Who) && IsPointer(o.B->Who))
    Error("Оба опpеpанда - указатели в опеpации '"_cp866 + TString(op->Op) + "'");
  const char* m = op->Op == '&' ? "and " : op->Op == '|' ? "or " : op->Op == '^' ? "xor " : nullptr;
  if (m == nullptr) Error("Internal error. Undefined logical operation ProcessLogic");
  // Two constants fold with no code emitted: 0x0F & 0x3C gives 0x0C.
  if (IsConstant(o.A) && IsConstant(o.B)) {
    const std::uint16_t a = o.A->Value, b = o.B->Value;
    const std::uint16_t v = op->Op == '&' ? a & b : op->Op == '|' ? a | b : a ^ b;
    return Result(stack, op, 3, tWord, TPlace::Constant, v);
  }
  return ProcessMulti(stack, op, m);
}

// An int pointer (tWordPtr) plus an integer adds twice the integer, since ints take two bytes; a
// char pointer adds the integer as is. Because two pointers are refused, the result type is that
// of the pointer operand, or int.
TStackItem* ProcessPlus(OStack* stack, TStackItem* op) {
  Operands o = BinaryOperands(op, "ProcessPlus");
  TStackItem *a = o.A, *b = o.B;
  if (IsPointer(a->Who) && IsPointer(b->Who)) Error("Hельзя складывать указатели"_cp866);
  std::uint16_t type = tWord;
  if (a->Who == tWordPtr || b->Who == tWordPtr) type = tWordPtr;
  if (a->Who == tCharPtr || b->Who == tCharPtr) type = tCharPtr;
  if (IsConstant(a) && IsConstant(b)) {
    std::uint16_t av = a->Value, bv = b->Value;
    // Folding scales the integer side: int pointer 0x100 + 3 gives 0x106.
    if (a->Who == tWordPtr && !IsPointer(b->Who)) bv = Wrap(bv * 2L);
    if (b->Who == tWordPtr && !IsPointer(a->Who)) av = Wrap(av * 2L);
    return Result(stack, op, 3, type, TPlace::Constant, Wrap(long(av) + bv));
  }
  TStackItem *p, *q;
  LoadFirst(stack, a, b, true, p, q, "Internal error. Invalid first operand place.'OStack::ProcessPlus (1)'");
  // When Q is the int pointer and P the integer, P is already in a register and is doubled in
  // place. In the opposite case Q is scaled through ScaleSecond.
  if (q->Who == tWordPtr && !IsPointer(p->Who)) {
    EmitLine("shl ", RegName(p->Where), ",1");
  } else if (p->Who == tWordPtr && !IsPointer(q->Who)) {
    ScaleSecond(stack, a, p, q);
  }
  EmitWithSecond(stack, a, p, q, "add ", false,
                 "Internal error. Invalid first operand place.'OStack::ProcessPlus'");
  return Result(stack, op, 3, type, p->Where, 0);
}

// A pointer on the right needs the same pointer type on the left, and the difference is an int. A
// pointer minus an integer keeps the pointer type, and a char left operand gives int.
TStackItem* ProcessMinus(OStack* stack, TStackItem* op) {
  Operands o = BinaryOperands(op, "ProcessMinus");
  TStackItem *a = o.A, *b = o.B;
  std::uint16_t type;
  if (IsPointer(b->Who)) {
    if (a->Who != b->Who) Error("Hельзя использовать опеpацию '-' для указателей на pазные типы"_cp866);
    type = tWord;
  } else {
    type = a->Who == tChar ? std::uint16_t(tWord) : a->Who;
  }
  const bool halve = a->Who == tWordPtr && b->Who == tWordPtr;
  if (IsConstant(a) && IsConstant(b)) {
    std::uint16_t bv = b->Value;
    if (a->Who == tWordPtr && !IsPointer(b->Who)) bv = Wrap(bv * 2L);
    // The subtraction is done before halving, on the signed value: int pointers 0x100 - 0x106 give
    // -6, then -3, rather than a large positive word. Likewise 0x10A - 0x100 gives 10 bytes, then
    // 5 elements.
    long v = Signed(Wrap(long(a->Value) - bv));
    if (halve) v /= 2;  // toward zero
    return Result(stack, op, 3, type, TPlace::Constant, Wrap(v));
  }
  // '-' has no exchange: A must hold the difference, so A is loaded into BX when B holds AX, and
  // into AX otherwise.
  if (!InRegister(a) && !InRegister(b)) SaveAX(stack, a);
  if (!InRegister(a)) {
    if (b->Where == TPlace::InAX) {
      SaveBX(stack, a);
      MoveToBX(a);
    } else {
      SaveAX(stack, a);
      MoveToAX(a);
    }
  }
  if (!InRegister(a)) Error("Internal error. Invalid first operand place.'OStack::ProcessPlus (1)'");
  // An int pointer minus an integer subtracts twice the integer, just as in ProcessPlus.
  if (a->Who == tWordPtr && !IsPointer(b->Who)) ScaleSecond(stack, a, a, b);
  EmitWithSecond(stack, a, a, b, "sub ", true,
                 "Internal error. Invalid first operand place.'OStack::ProcessPlus'");
  // The difference of two int pointers counts elements; "sar" keeps a
  // negative difference negative.
  if (halve) EmitLine("sar ", RegName(a->Where), ",1");
  return Result(stack, op, 3, type, a->Where, 0);
}

// Pointers are refused. One-operand imul multiplies by AX, so B becomes the AX operand when it is
// already there; otherwise A is loaded into AX. The product is left in AX as an int, and imul also
// writes DX.
TStackItem* ProcessMul(OStack* stack, TStackItem* op) {
  Operands o = BinaryOperands(op, "ProcessMul");
  TStackItem *a = o.A, *b = o.B;
  if (IsPointer(a->Who) || IsPointer(b->Who)) Error("Hельзя умножать указатели"_cp866);
  // Folding keeps the low 16 bits: 300 * 300 = 90000 gives 24464.
  if (IsConstant(a) && IsConstant(b))
    return Result(stack, op, 3, tWord, TPlace::Constant, Wrap(long(a->Value) * long(b->Value)));
  TStackItem *p = a, *q = b;
  if (a->Where != TPlace::InAX && b->Where == TPlace::InAX) {
    p = b;
    q = a;
  }
  if (p->Where != TPlace::InAX) {
    SaveAX(stack, a);
    MoveToAX(p);
  }
  switch (q->Where) {
    case TPlace::InBX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(q->Where);
      EmitLine("imul ", from.Name);
      Release(from);
      break;
    }
    case TPlace::InStack:
      SaveBX(stack, a);
      EmitLine("pop bx");
      Decl().Blocks.Pop();
      q->Where = TPlace::InBX;
      EmitLine("imul bx");
      break;
    case TPlace::InVariable:
      if (q->Who != tChar) {
        EmitLine("imul Word Ptr ", Name(q));
      } else {
        SaveBX(stack, a);
        MoveToBX(q);
        EmitLine("imul bx");
      }
      break;
    case TPlace::Constant:
      // A constant 0 just clears AX. A nonzero constant, like a string address, goes through BX,
      // since one-operand imul has no immediate form.
      if (q->Value == 0) {
        EmitLine("xor ax,ax");
        break;
      }
      [[fallthrough]];
    case TPlace::InString:
      SaveBX(stack, a);
      MoveToBX(q);
      EmitLine("imul bx");
      break;
    default: Error("Internal error. Invalid first operand place.'OStack::ProcessMul'");
  }
  // Q's place is released whatever it ended as, including BX after a pop or a load.
  ReleasePlace(q->Where);
  return Result(stack, op, 3, tWord, TPlace::InAX, 0);
}

// Signed division: the dividend is brought into AX and the divisor kept out of it. Folding
// truncates toward zero, as idiv does: -7 / 2 gives -3 (0xFFFD). A zero divisor is reported only
// when the division folds.
TStackItem* ProcessDiv(OStack* stack, TStackItem* op) {
  Operands o = BinaryOperands(op, "ProcessDiv");
  TStackItem *a = o.A, *b = o.B;
  if (IsPointer(a->Who)) Error("Hельзя делить указатели"_cp866);
  if (IsPointer(b->Who)) Error("Hельза делить указатели"_cp866);
  if (IsConstant(a) && IsConstant(b)) {
    if (b->Value == 0) Error("Деление на ноль"_cp866);
    return Result(stack, op, 3, tWord, TPlace::Constant, Wrap(Signed(a->Value) / Signed(b->Value)));
  }
  // AX is saved unconditionally, because the dividend is about to be loaded there.
  SaveAX(stack, a);
  // A divisor already in AX is moved to BX first. It is swapped with a dividend in BX, or copied
  // after SaveBX, and BX is then marked busy.
  if (b->Where == TPlace::InAX) {
    if (a->Where == TPlace::InBX) {
      EmitLine("xchg ax,bx");
      a->Where = TPlace::InAX;
    } else {
      // BX may hold a value still waiting for its operator.
      SaveBX(stack, a);
      EmitLine("mov bx,ax");
    }
    b->Where = TPlace::InBX;
    Expr().BXBusy = 1;
  }
  // A variable dividend is loaded with its source name in an assembler comment; the first text is
  // the byte form for a char.
  if (a->Where == TPlace::InVariable) {
    // The load of a variable dividend names it in a comment.
    LoadVariableFrom(Register(rAX), a, " Byte Ptr " + Name(a) + "\t; AL='" + a->Var->Name + "'",
                     Name(a) + "\t; AX='" + a->Var->Name + "'");
    a->Where = TPlace::InAX;
  } else {
    LoadRegister(Register(rAX), a, "Internal error. Invalid first operand place. 'OStack::ProcessDiv'");
  }
  // idiv divides DX:AX: DX must hold the sign of the dividend.
  switch (b->Where) {
    case TPlace::InBX:
    case TPlace::InCX: {
      const TRegister& from = *RegisterAt(b->Where);
      EmitLine("cwd");
      EmitLine("idiv ", from.Name);
      Release(from);
      break;
    }
    // A divisor on the machine stack is popped into BX; in this case BXBusy is cleared straight
    // after the idiv.
    case TPlace::InStack:
      SaveBX(stack, a);
      EmitLine("pop bx");
      Decl().Blocks.Pop();
      b->Where = TPlace::InBX;
      EmitLine("cwd");
      EmitLine("idiv bx");
      Expr().BXBusy = 0;
      break;
    case TPlace::InVariable:
      if (b->Who == tChar) {
        SaveBX(stack, a);
        MoveToBX(b);
        EmitLine("cwd");
        EmitLine("idiv bx");
      } else {
        EmitLine("cwd");
        EmitLine("idiv Word Ptr ", Name(b));
      }
      break;
    // A constant divisor goes through BX, because idiv takes no immediate.
    case TPlace::Constant:
      SaveBX(stack, a);
      MoveToBX(b);
      EmitLine("cwd");
      EmitLine("idiv bx");
      break;
    default: Error("Internal error. Invalid second operand place.'OStack::ProcessDiv'");
  }
  ReleasePlace(b->Where);
  // The quotient in AX is the int result; the remainder that idiv leaves in DX is not kept.
  return Result(stack, op, 3, tWord, TPlace::InAX, 0);
}

namespace {

// Unary minus and bitwise not share everything but the mnemonic and texts.
TStackItem* NegOrNot2(OStack* stack, TStackItem* op, bool neg) {
  // Only int and char operands are allowed. A constant folds: -1 gives 0xFFFF and ~0x00FF gives
  // 0xFF00. A stack or variable operand is first loaded into a register, then negated or inverted
  // in place there.
  Operands o = UnaryOperand(op, neg ? "ProcessNeg" : "ProcessNot2");
  TStackItem* b = o.B;
  if (b->Who != tWord && b->Who != tChar)
    Error(neg ? "Унаpный '-' pазpешен только для типов 'int' и 'char'"_cp866
              : "Унаpный '~' pазpешен только для типов 'int' и 'char'"_cp866);
  if (IsConstant(b)) {
    const std::uint16_t v = neg ? Wrap(-long(b->Value)) : static_cast<std::uint16_t>(~b->Value);
    return Result(stack, op, 2, tWord, TPlace::Constant, v);
  }
  if (b->Where == TPlace::InStack || b->Where == TPlace::InVariable) LoadUnary(stack, b);
  if (!InRegister(b))
    Error(neg ? "Internal error. Wrong operand place 'OStack::ProcessNeg'"
              : "Internal error. Wrong operand place 'OStack::ProcessNot2'");
  EmitLine(TString(neg ? "neg " : "not "), RegName(b->Where));
  return Result(stack, op, 2, tWord, b->Where, b->Value);
}

// '!' and '!!': a test of the operand, then either a 0/1 value or, as the
// last operator of a condition, the flags.
TStackItem* NotOrNotNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere, bool twice) {
  Operands o = UnaryOperand(op, twice ? "ProcessNotNot" : "ProcessNot");
  TStackItem* b = o.B;
  // !x folds to 1 when x is 0, and !!x to 1 when x is nonzero.
  if (IsConstant(b)) return Result(stack, op, 2, tWord, TPlace::Constant, (b->Value != 0) == twice ? 1 : 0);
  // A string's address counts as nonzero, so !"s" folds to 0 and !!"s" to 1.
  if (b->Where == TPlace::InString) return Result(stack, op, 2, tWord, TPlace::Constant, twice ? 1 : 0);
  if (b->Where == TPlace::InStack || b->Where == TPlace::InVariable) LoadUnary(stack, b);
  if (!InRegister(b)) Error("Internal error. Wrong operand place 'OStack::ProcessNot'");
  std::string_view r = RegName(b->Where);
  // Or-ing the register with itself sets ZF from the operand without changing it.
  EmitLine("or ", r, ",", r);
  // As a condition, the register is freed and the item becomes a kCondition in the flags; Value 1
  // for '!' and 2 for '!!' tells the two apart.
  if (conditionHere) {
    FreePlace(b);
    TStackItem* c = Result(stack, op, 2, tNone, TPlace::InFlags, twice ? 2 : 1);
    c->Kind = kCondition;
    return c;
  }
  // Otherwise setz or setnz writes 0 or 1 into the low byte and the high byte is cleared, leaving
  // a 0/1 word in the same register.
  const TRegister& reg = *RegisterAt(b->Where);
  EmitLine(TString(twice ? "setnz " : "setz "), reg.Low);
  EmitLine("xor ", reg.High, ",", reg.High);
  return Result(stack, op, 2, tWord, b->Where, b->Value);
}

}  // namespace

TStackItem* ProcessNeg(OStack* stack, TStackItem* op) { return NegOrNot2(stack, op, true); }
TStackItem* ProcessNot2(OStack* stack, TStackItem* op) { return NegOrNot2(stack, op, false); }
TStackItem* ProcessNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere) {
  return NotOrNotNot(stack, op, conditionHere, false);
}
TStackItem* ProcessNotNot(OStack* stack, TStackItem* op, std::uint8_t conditionHere) {
  return NotOrNotNot(stack, op, conditionHere, true);
}

TStackItem* ProcessComparation(OStack* stack, TStackItem* op, std::uint8_t conditionHere) {
  // These two messages have never had their closing quote.
  Operands o = TakeOperands(op, true, "ProcessComparation", "", "");
  CheckRegisters(o, "ProcessComparation");
  // op->Value is the comparison's condition code, shifted by 6 when either operand is a pointer.
  // The cmp itself comes from ProcessMulti, which leaves its item in the left operand's register.
  std::uint16_t code = op->Value;
  if (IsPointer(o.A->Who) || IsPointer(o.B->Who)) code += 6;
  TStackItem* r = ProcessMulti(stack, op, "cmp ");
  // As a condition, the register is freed and the item becomes a flags condition carrying the
  // code.
  if (conditionHere) {
    FreePlace(r);
    r = stack->ChangeItems(r, 1);
    r->Kind = kCondition;
    r->Where = TPlace::InFlags;
    r->Who = tNone;
    r->Value = code;
    return r;
  }
  // Otherwise the code chooses the set suffix, which writes 0 or 1 into the low byte of the cmp's
  // register, and the high byte is cleared. ClaimPlace then holds that register for the int
  // result.
  const TString s = ConditionSuffix(code, 0);
  const TRegister* reg = RegisterAt(r->Where);
  if (reg == nullptr) Error("Internal error. Wrong operand place. 'OStack::ProcessComparation'");
  EmitLine("set", s, reg->Low);
  EmitLine("xor ", reg->High, ",", reg->High);
  ClaimPlace(r->Where);
  r->Who = tWord;
  r->Kind = kWord;
  r->Value = 0;
  return r;
}
