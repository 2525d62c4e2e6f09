// Function calls inside expressions, the iptr/cptr casts and the sequence
// operator ','.
#include "expr/calls.h"

#include <memory>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/work.h"
#include "expr/codegen.h"
#include "expr/places.h"
#include "expr/state.h"
#include "decl/blocks.h"
#include "frontend/tables.h"
#include "decl/state.h"

namespace {

// Takes the last argument off the call's list; the caller owns it.
std::unique_ptr<OStack> TakeLastArgument(TStackItem* call) {
  std::unique_ptr<OStack> arg(call->Args->Stacks.back());
  call->Args->Stacks.pop_back();
  return arg;
}

TStackItem* ArgumentResult(OStack* arg) {
  TStackItem* r = arg->Head->Next;
  if (r == nullptr) Error("Синтаксическая ошибка в выpажении"_cp866);
  return r;
}

void FreeArgs(TStackItem* call) {
  delete call->Args;
  call->Args = nullptr;
}

// iptr(x) and cptr(x): x with the type of an int or char pointer, no code.
TStackItem* ProcessCast(OStack* stack, TStackItem* call) {
  SaveAX(stack, call);
  if (call->Args == nullptr || call->Args->Stacks.empty()) Error("Синтаксическая ошибка в выpажении"_cp866);
  std::unique_ptr<OStack> arg = TakeLastArgument(call);
  BuildCalcCode(arg.get(), TCalc::InPlace);
  TStackItem* r = ArgumentResult(arg.get());
  const bool toChar = call->Var->Name == "cptr";
  call->Var = nullptr;
  call->Value = 0;
  switch (r->Where) {
    case TPlace::InVariable: call->Var = r->Var; break;
    case TPlace::Constant:
    case TPlace::InString: call->Value = r->Value; break;
    default: ClaimPlace(r->Where); break;
  }
  call->Kind = kWord;
  call->Op = 0;
  call->OpCount = 0;
  call->Where = r->Where;
  call->Who = toChar ? tCharPtr : tWordPtr;
  FreeArgs(call);
  return call;
}

}  // namespace

TStackItem* ProcessFunction(OStack* stack, TStackItem* call) {
  TVariable* function = call->Var;
  if (function->Name == "iptr" || function->Name == "cptr") return ProcessCast(stack, call);
  SaveAX(stack, call);
  // The called function may use every register: those holding values of
  // the enclosing evaluation are pushed around the call.
  static constexpr TRegisterId kKept[] = {rBX, rCX, rSI, rDI};
  bool pushed[4] = {};
  for (int i = 0; i < 4; ++i) {
    const TRegister& r = Register(kKept[i]);
    pushed[i] = Expr().*r.Busy != 0;
    if (!pushed[i]) continue;
    EmitLine("push ", r.Name);
    Release(r);
  }
  unsigned bytes = 0;
  while (call->Args != nullptr && !call->Args->Stacks.empty()) {
    std::unique_ptr<OStack> arg = TakeLastArgument(call);
    BuildCalcCode(arg.get(), TCalc::InPlace);
    TStackItem* r = ArgumentResult(arg.get());
    switch (r->Where) {
      case TPlace::InAX:
      case TPlace::InBX:
      case TPlace::InCX: {
        const TRegister& from = *RegisterAt(r->Where);
        EmitLine("push ", from.Name);
        Release(from);
        break;
      }
      case TPlace::InStack:
        // Already pushed as a temporary; from here on it is an argument,
        // which the "add sp," after the call removes.
        Decl().Blocks.Pop();
        break;
      case TPlace::InVariable:
        if (r->Who == tChar) {
          LoadVariable(Register(rAX), r, "Byte Ptr ", "");
          EmitLine("push ax");
        } else {
          EmitLine("push Word Ptr ", r->Var->IntName);
        }
        break;
      case TPlace::Constant: EmitLine("push ", NumStr(r->Value)); break;
      case TPlace::InString: EmitLine("push Offset DGROUP:", StringLabel(r->Value)); break;
      default: Error("Internal error. Wrong result place 'OStack::ProcessFunction'");
    }
    bytes += 2;
  }
  EmitLine("call ", function->IntName);
  if (Expr().RecordCallSites)
    Expr().CallSites.push_back(
        {std::string(function->IntName), std::string(Diag().SourceName.view()), Diag().LineNo});
  if (bytes != 0) EmitLine("add sp,", NumStr(static_cast<std::uint16_t>(bytes)));
  for (int i = 3; i >= 0; --i) {
    if (!pushed[i]) continue;
    const TRegister& r = Register(kKept[i]);
    EmitLine("pop ", r.Name);
    Expr().*r.Busy = 1;
  }
  FreeArgs(call);
  const std::uint16_t t = function->FuncInfo ? function->FuncInfo->RetType : std::uint16_t(tNone);
  call->Op = 0;
  call->OpCount = 0;
  call->Kind = kWord;
  call->Var = nullptr;
  call->Value = 0;
  call->Who = (t == tNone || t == tChar) ? std::uint16_t(tWord) : t;
  call->Where = t != tNone ? TPlace::InAX : TPlace::Constant;
  if (t == tNone && call->Prev != stack->Head && call->Prev->Op != ',')
    Error("Используется значение функции не возвpащающей значения '"_cp866 + function->Name + "'");
  return call;
}

TStackItem* ProcessSemi(OStack* stack, TStackItem* comma, std::uint8_t valueNeeded) {
  OStack* right = comma->Sub;
  if (right == nullptr || right->IsEmpty()) Error("Internal error.Var field is empty 'OStack::ProcessSemi'");
  TStackItem* left = comma->Next;
  if (left != nullptr) {
    switch (left->Where) {
      case TPlace::InStack: {
        // Taken off before anything else is pushed; into AX unless AX
        // holds a value still waiting for its operator.
        bool axLive = false;
        for (TStackItem* it = stack->Tail; it != left && it != stack->Head; it = it->Prev) {
          CountWork();
          axLive = axLive || (it->Kind != kOperator && it->Where == TPlace::InAX);
        }
        EmitLine(axLive ? "add sp,2" : "pop ax");
        Decl().Blocks.Pop();
        break;
      }
      default: ReleasePlace(left->Where); break;
    }
    left->Where = TPlace::None;
  }
  // A value still waiting in AX for its operator survives the right side.
  SaveAX(stack, left);
  BuildCalcCode(right, valueNeeded ? TCalc::Value : TCalc::Effect);
  TStackItem* r = right->Head->Next;
  if (r->Next != nullptr) Error("Internal error.Stack isn't empty 'OStack::ProcessSemi'");
  const TStackItem copy = *r;
  TStackItem* item = stack->ChangeItems(comma, left != nullptr ? 2 : 1);
  item->Kind = copy.Kind;
  item->Who = copy.Who;
  item->Where = copy.Where;
  item->Op = copy.Op;
  item->Var = copy.Var;
  item->Value = copy.Value;
  item->OpCount = copy.OpCount;
  return item;
}
