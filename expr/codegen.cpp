// The code generation driver and the register moves that every operator
// processor shares.
#include "expr/codegen.h"

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/diag.h"
#include "stmt/blocks.h"

#include "frontend/tables.h"

TString NameText(std::uint16_t number) { return NameTable[number]; }
TString StringLabel(std::uint16_t number) { return StringTable[number].Label; }

namespace {

TString Name(const TStackItem* item) { return item->Var->IntName; }
TString Num(const TStackItem* item) { return NumStr(item->Value); }
TString Label(const TStackItem* item) { return StringLabel(item->Value); }
TString LowByte(const TStackItem* item) { return NumStr(item->Value & 0xFF); }

void PopTemporary(const char* line) {
  EmitLine(line);
  Blocks.Pop();
}

void CharToInt(TStackItem* item) {
  if (item->Who == tChar) item->Who = tWord;
}

}  // namespace

const char* RegName(std::uint16_t where) {
  switch (where) {
    case InAX: return "ax";
    case InBX: return "bx";
    case InCX: return "cx";
    default: return "";
  }
}

std::uint8_t IsStoreTarget(TStackItem* item, std::uint8_t direct) {
  int counter = 0;
  // The walk stops at the head, the only item without a predecessor.
  for (TStackItem* it = item->Prev; it != nullptr && it->Prev != nullptr; it = it->Prev) {
    if (it->Kind != kOperator) {
      ++counter;
    } else if (it->Op != ',') {
      counter -= it->OpCount - 1;
    }
    if (counter > 0) continue;
    if (direct) {
      if (counter < 0) return 0;
      if (it->Op == '=' || it->Op == 'I' || it->Op == 'D') return 1;
      if (it->Op == ',') return 0;
    } else {
      if (counter < 0) counter = 0;
      if (it->Op == ',') return 0;
      if (it->Op == '=' || it->Op == 'I' || it->Op == 'D') return 1;
    }
  }
  return 0;
}

void MoveToAX(TStackItem* item) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case InStack: PopTemporary("pop ax"); break;
    case InVariable:
      if (item->Who == tChar) {
        EmitLine("mov al,Byte Ptr " + Name(item));
        EmitLine("xor ah,ah");
      } else {
        EmitLine("mov ax,Word Ptr " + Name(item));
      }
      break;
    case Constant: EmitLine("mov ax," + Num(item)); break;
    case InAX: break;
    case InBX: EmitLine("mov ax,bx"); BXBusy = 0; break;
    case InCX: EmitLine("mov ax,cx"); CXBusy = 0; break;
    case InString: EmitLine("mov ax, Offset DGROUP:" + Label(item)); break;
    default: Error("Internal error. Wrong result place 'MoveToAX'");
  }
  item->Where = InAX;
  CharToInt(item);
}

void MoveToBX(TStackItem* item) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case InStack: PopTemporary("pop bx"); break;
    case InVariable:
      if (item->Who == tChar) {
        EmitLine("mov bl,Byte Ptr " + Name(item));
        EmitLine("xor bh,bh");
      } else {
        EmitLine("mov bx,Word Ptr " + Name(item));
      }
      break;
    case Constant: EmitLine("mov bx," + Num(item)); break;
    case InAX: EmitLine("mov bx,ax"); break;
    case InBX: break;
    case InCX: EmitLine("mov bx,cx"); CXBusy = 0; break;
    case InString: EmitLine("mov bx, Offset DGROUP:" + Label(item)); break;
    default: Error("Internal error. Wrong result place 'MoveToAX'");
  }
  item->Where = InBX;
  BXBusy = 1;
  CharToInt(item);
}

void MoveToDI(TStackItem* item) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case InStack: PopTemporary("pop di"); break;
    case InVariable:
      if (item->Who == tChar) Error("Указатель не может иметь тип 'char'"_cp866);
      EmitLine("mov di,Word Ptr " + Name(item));
      break;
    case Constant: EmitLine("mov di," + Num(item)); break;
    case InAX: EmitLine("mov di,ax"); break;
    case InBX: EmitLine("mov di,bx"); BXBusy = 0; break;
    case InCX: EmitLine("mov di,cx"); CXBusy = 0; break;
    case InString: EmitLine("mov di, Offset DGROUP:" + Label(item)); break;
    default: Error("Internal error. Wrong result place 'MoveToDI'");
  }
  CharToInt(item);
  item->Where = InBX;
  DIBusy = 1;
}

void AddToBX(TStackItem* item) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case InBX: Error("Internal error. Array is in BX too 'AddToBX'");
    case InAX: EmitLine("add bx,ax"); break;
    case InCX: EmitLine("add bx,cx"); CXBusy = 0; break;
    case Constant: EmitLine("add bx," + Num(item)); break;
    case InVariable:
      if (item->Who == tChar) {
        EmitLine("mov al,Byte Ptr " + Name(item));
        EmitLine("xor ah,ah");
        EmitLine("add bx,ax");
      } else {
        EmitLine("add bx," + Name(item));
      }
      break;
    case InString: EmitLine("add bx, Offset DGROUP:" + Label(item)); break;
    case InStack:
      PopTemporary("pop ax");
      EmitLine("add bx,ax");
      break;
    default: Error("Internal error. Wrong result place 'AddToBX'");
  }
  BXBusy = 1;
}

void AddToDI(TStackItem* item) {
  if (item->Kind == kOperator) return;
  switch (item->Where) {
    case InBX: Error("Internal error. Array is in DI too 'AddToDI'");
    case InAX: EmitLine("add di,ax"); break;
    case InCX: EmitLine("add di,cx"); CXBusy = 0; break;
    case Constant: EmitLine("add di," + Num(item)); break;
    case InVariable:
      if (item->Who == tChar) {
        EmitLine("mov al,Byte Ptr " + Name(item));
        EmitLine("xor ah,ah");
        EmitLine("add di,ax");
      } else {
        EmitLine("add di," + Name(item));
      }
      break;
    case InString: EmitLine("add di, Offset DGROUP:" + Label(item)); break;
    case InStack:
      PopTemporary("pop ax");
      EmitLine("add di,ax");
      break;
    default: Error("Internal error. Wrong result place 'AddToDI'");
  }
}

void MoveTo(TStackItem* target, TStackItem* value, std::uint8_t viaPointer) {
  if (target->Where == InAX && value->Where == InAX) Error("Internal error. Both operands are in AX 'MoveTo'");
  if (target->Where == InBX && value->Where == InBX) Error("Internal error. Both operands are in BX 'MoveTo'");
  if (target->Where == InCX && value->Where == InCX) Error("Internal error. Both operands are in CX 'MoveTo'");
  if (target->Where == InVariable && !viaPointer) {
    StoreInVar(value, target->Var);
    return;
  }
  if (!viaPointer || target->Who == tChar) Error("Тpебуется пpомежуточная пеpеменная"_cp866);
  if (value->Where == InBX) {
    if (target->Where == InAX) {
      EmitLine("xchg ax,bx");
      target->Where = InBX;
      BXBusy = 1;
    } else {
      EmitLine("mov ax,bx");
      BXBusy = 0;
    }
    value->Where = InAX;
  }
  switch (target->Where) {
    case InStack: PopTemporary("pop bx"); break;
    case InVariable:
      if (target->Who == tChar) {
        EmitLine("mov bl, Byte Ptr " + Name(target));
        EmitLine("xor bh,bh");
      } else {
        EmitLine("mov bx, Word Ptr " + Name(target));
      }
      break;
    case Constant: EmitLine("mov bx," + Num(target)); break;
    case InAX: EmitLine("mov bx,ax"); break;
    case InBX: break;
    case InCX: EmitLine("mov bx,cx"); CXBusy = 0; break;
    case InString: EmitLine("mov bx,Offset DGROUP:" + Label(target)); break;
    default: Error("Internal error. Wrong operand place 'MoveTo'");
  }
  target->Where = InBX;
  BXBusy = 1;
  const bool byte = target->Who == tCharPtr;
  switch (value->Where) {
    case InStack:
      PopTemporary("pop ax");
      value->Where = InAX;
      break;
    case InVariable:
      if (value->Who == tChar) {
        EmitLine("mov al,Byte Ptr " + Name(value));
        EmitLine("xor ah,ah");
      } else {
        EmitLine("mov ax,Word Ptr " + Name(value));
      }
      value->Where = InAX;
      break;
    default: break;
  }
  switch (value->Where) {
    case InAX: EmitLine(byte ? "mov [bx],al" : "mov [bx],ax"); break;
    case InCX:
      EmitLine(byte ? "mov [bx],cl" : "mov [bx],cx");
      CXBusy = 0;
      break;
    case Constant:
      EmitLine(byte ? "mov Byte Ptr [bx]," + LowByte(value) : "mov Word Ptr [bx]," + Num(value));
      break;
    case InString:
      EmitLine((byte ? "mov Byte Ptr [bx], Offset DGROUP:" : "mov Word Ptr [bx], Offset DGROUP:") +
               Label(value));
      break;
    default: Error("Internal error. Wrong arg. place 'MoveTo (2)'");
  }
  BXBusy = 0;
}

void StoreInVar(TStackItem* value, TVariable* variable) {
  const bool byte = variable->Type == tChar;
  const TString name = variable->IntName;
  // A variable passes through AX but stays the value's place: the value of
  // x = y is still y.
  std::uint16_t where = value->Where;
  if (where == InVariable) {
    if (value->Who == tChar) {
      EmitLine("mov al," + Name(value));
      EmitLine("xor ah,ah");
    } else {
      EmitLine("mov ax," + Name(value));
    }
    where = InAX;
  } else if (where == InStack) {
    PopTemporary("pop ax");
    value->Where = where = InAX;
  }
  const TString prefix = (byte ? "mov Byte Ptr " : "mov Word Ptr ") + name + ",";
  switch (where) {
    case InAX: EmitLine(prefix + (byte ? "al" : "ax")); break;
    case InBX:
      EmitLine(prefix + (byte ? "bl" : "bx"));
      BXBusy = 0;
      break;
    case InCX:
      EmitLine(prefix + (byte ? "cl" : "cx"));
      CXBusy = 0;
      break;
    case Constant: EmitLine(prefix + (byte ? LowByte(value) : Num(value))); break;
    case InString: EmitLine(prefix + " Offset DGROUP:" + Label(value)); break;
    default: Error("Internal error. Wrong result place 'StoreInVar'");
  }
}

namespace {

// The operator that takes the value of `item`, or null when the value is
// the expression's result.
TStackItem* Consumer(TStackItem* item) {
  int counter = 0;
  for (TStackItem* it = item->Prev; it != nullptr && it->Prev != nullptr; it = it->Prev) {
    if (it->Kind != kOperator) {
      ++counter;
      continue;
    }
    int take = it->Op == ',' ? 1 : it->OpCount;
    if (counter < take) return it;
    counter -= take - 1;
  }
  return nullptr;
}

}  // namespace

std::uint16_t BuildCalcCode(OStack* stack, std::uint8_t valueNeeded, std::uint8_t conditionMode,
                            std::uint8_t keepPlace) {
  Blocks.AllocPending();
  bool diPushed = false;
  if (DIBusy) {
    EmitLine("push di");
    DIBusy = 0;
    diPushed = true;
  }
  enum { kKept, kPushed, kInDI } bxSaved = kKept, cxSaved = kKept;
  const bool twoItems = stack->Head->Next != nullptr && stack->Head->Next->Next != nullptr;
  if (twoItems) {
    if (BXBusy) {
      if (DIBusy) {
        EmitLine("push bx");
        Blocks.Push();
        bxSaved = kPushed;
      } else {
        EmitLine("mov di,bx");
        DIBusy = 1;
        bxSaved = kInDI;
      }
      BXBusy = 0;
    }
    if (CXBusy) {
      if (DIBusy) {
        EmitLine("push cx");
        Blocks.Push();
        cxSaved = kPushed;
      } else {
        EmitLine("mov di,cx");
        DIBusy = 1;
        cxSaved = kInDI;
      }
      CXBusy = 0;
    }
  }

  for (TStackItem* item = stack->Tail; item != nullptr && item != stack->Head; item = item->Prev) {
    if (item->Kind != kOperator) continue;
    const char op = item->Op;
    if (!valueNeeded && op != ',' && op != '=' && op != 'I' && op != 'D' && op != 'F' &&
        !IsStoreTarget(item, 0)) {
      TStackItem* operand = item->Next;
      for (int i = 0; i < item->OpCount && operand != nullptr; ++i, operand = operand->Next)
        FreePlace(operand);
      TStackItem* dropped = stack->ChangeItems(item, 1 + item->OpCount);
      dropped->Who = tWord;
      dropped->Where = Constant;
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
      case 'N': item = ProcessNeg(stack, item); break;
      case '~': item = ProcessNot2(stack, item); break;
      case '!': item = ProcessNot(stack, item, conditionHere); break;
      case 'n': item = ProcessNotNot(stack, item, conditionHere); break;
      case 'C': item = ProcessComparation(stack, item, conditionHere); break;
      case '@': item = ProcessAddr(stack, item); break;
      case 'V': item = ProcessPointer(stack, item); break;
      case '[': item = ProcessArray(stack, item); break;
      case '=': item = ProcessAssign(stack, item); break;
      case 'I': case 'D': {
        const TStackItem* consumer = Consumer(item);
        const bool read = (valueNeeded || IsStoreTarget(item, 0)) &&
                          (consumer == nullptr || consumer->Op != ',');
        item = ProcessIncDec(stack, item, read);
        break;
      }
      case 'F': item = ProcessFunction(stack, item); break;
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
    if (result->Where == InCX) {
      result->Where = None;
      CXBusy = 0;
    } else if (result->Where == InBX) {
      result->Where = None;
      BXBusy = 0;
    }
  }
  if (valueNeeded && !conditionMode && !keepPlace && !InRegister(result) && result->Where != InStack) {
    if (bxSaved != kPushed && BXBusy == 0) {
      MoveToBX(result);
    } else {
      MoveToAX(result);
    }
  }
  if (cxSaved != kKept) {
    if (result->Where == InCX) MoveToAX(result);
    if (cxSaved == kPushed) {
      EmitLine("pop cx");
      Blocks.Pop();
    } else {
      EmitLine("mov cx,di");
      DIBusy = 0;
    }
    CXBusy = 1;
  }
  if (bxSaved != kKept) {
    if (result->Where == InBX) MoveToAX(result);
    if (bxSaved == kPushed) {
      EmitLine("pop bx");
      Blocks.Pop();
    } else {
      EmitLine("mov bx,di");
      DIBusy = 0;
    }
    BXBusy = 1;
  }
  if (diPushed) {
    EmitLine("pop di");
    DIBusy = 1;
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

void ResetExprState() { BXBusy = CXBusy = DIBusy = SIBusy = 0; }
