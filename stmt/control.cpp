#include "stmt/control.h"

#include <memory>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/diag.h"
#include "expr/state.h"
#include "expr/codegen.h"
#include "expr/ostack.h"
#include "expr/parser.h"
#include "frontend/tables.h"
#include "stmt/reader.h"
#include "stmt/blocks.h"
#include "stmt/loops.h"
#include "stmt/statement.h"
#include "stmt/switch.h"
#include "decl/state.h"
#include "stmt/state.h"
#include "frontend/state.h"

namespace {

// Internal error texts of the statement that owns a condition.
struct Owner {
  const char* stackError;
  const char* placeError;
};
const Owner kIf{"Internal error. Wrong stack structure 'ProcessIF'",
                "Internal error. Wrong operant place 'ProcessIF'"};
const Owner kWhile{"Internal error. Wrong stack structure 'ProcessWhile'",
                   "Internal error. Wrong operant place 'ProcessWhile'"};
const Owner kFor{"Internal error. Wrong stack structure 'ProcessFOR'",
                 "Internal error. Wrong operant place 'ProcessFOR'"};

// The single result of a generated stack, with the statement's errors for
// none or more than one.
TStackItem* SingleResult(OStack* stack, const char* none, const char* many) {
  TStackItem* r = stack->Head->Next;
  if (r == nullptr) Error(none);
  if (r->Next != nullptr) Error(many);
  return r;
}

// Writes the jump to `target` taken when the condition is false.
void ConditionalJump(OStack* stack, const TString& target, const Owner& owner) {
  TStackItem* r = SingleResult(stack, "Синтаксическая ошибка"_cp866, owner.stackError);
  if (r->Kind == kCondition) {
    EmitLine("j", ConditionSuffix(r->Value, 1), target);
    return;
  }
  if (r->Where == Constant) {
    if (r->Value == 0) EmitLine("jmp ", target);
    return;
  }
  TString operand;
  bool isRegister = true;
  switch (r->Where) {
    case InStack:
      EmitLine("pop ax");
      Stmt().Blocks.Pop();
      r->Where = InAX;
      operand = "ax";
      break;
    case InVariable:
      operand = (r->Var->Type == tChar ? "Byte Ptr " : "Word Ptr ") + r->Var->IntName;
      isRegister = false;
      break;
    case InAX: operand = "ax"; break;
    case InBX:
      operand = "bx";
      Expr().BXBusy = 0;
      break;
    case InCX:
      operand = "cx";
      Expr().CXBusy = 0;
      break;
    case InString:
      EmitLine("mov ax,Offset DGROUP:", StringLabel(r->Value));
      r->Where = InAX;
      operand = "ax";
      break;
    default: Error(owner.placeError);
  }
  EmitLine("or ", operand, (isRegister ? "," + operand : TString(",0")));
  EmitLine("jz ", target);
}

// A statement inside a block of its own.
void BlockStatement() {
  Stmt().Blocks.BeginBlock();
  ProcessStatement();
  Stmt().Blocks.EndBlock();
}

// The end of a while or for: the jump back to the test, the end label, the
// loop's own block closed.
void CloseLoop(std::uint16_t savedHeader) {
  EmitLine("jmp ", Stmt().Loops.Current.ContinueLabel);
  EmitLine(Stmt().Loops.Current.BreakLabel, ":");
  Stmt().Blocks.EndBlock();
  Stmt().Loops.EndLoop();
  Stmt().HeaderLevel = savedHeader;
}

void IfBranch() {
  std::uint16_t savedIfLevel = Stmt().IfLevel;
  Stmt().Blocks.BeginBlock();
  Stmt().IfLevel = Decl().CurLevel;
  ProcessStatement();
  Stmt().Blocks.EndBlock();
  Stmt().IfLevel = savedIfLevel;
}

}  // namespace

void ProcessIF() {
  TString endLabel = "$$EndIFLabel" + NumStr(Stmt().Blocks.LabelCounter++);
  TString elseLabel = "$$ElseIFLabel" + NumStr(Stmt().Blocks.LabelCounter++);
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'if'"_cp866);
  GetToken();
  std::unique_ptr<OStack> cond(BuildEStack(')', 0));
  // The test is written before the token after ')' is read: reading it may
  // already write the branch's inline assembler lines.
  BuildCalcCode(cond.get(), 1, 1, 0);
  ConditionalJump(cond.get(), elseLabel, kIf);
  GetToken();
  IfBranch();
  if (Stmt().Token.TokenType == ttKeyword && Stmt().Token.TokenValue == kwElse) {
    FlushAsmLines();  // written before the else: part of the then-branch
    EmitLine("jmp ", endLabel);
    EmitLine(elseLabel, ":");
    GetToken();
    IfBranch();
  } else {
    EmitLine(elseLabel, ":");
  }
  EmitLine(endLabel, ":");
}

void ProcessWhile() {
  std::uint16_t savedHeader = Stmt().HeaderLevel;
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'while'"_cp866);
  GetToken();
  Stmt().Loops.BeginLoop();
  EmitLine(Stmt().Loops.Current.ContinueLabel, ":");
  Stmt().HeaderLevel = Decl().CurLevel;
  std::unique_ptr<OStack> cond(BuildEStack(')', 0));
  BuildCalcCode(cond.get(), 1, 1, 0);
  Stmt().HeaderLevel = 0;
  ConditionalJump(cond.get(), Stmt().Loops.Current.BreakLabel, kWhile);
  GetToken();
  BlockStatement();
  cond.reset();
  CloseLoop(savedHeader);
}

void ProcessFOR() {
  std::uint16_t savedHeader = Stmt().HeaderLevel;
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '('в опpеатоpе 'for'"_cp866);
  GetToken();
  Stmt().Loops.BeginLoop();
  Stmt().HeaderLevel = Decl().CurLevel;
  ProcessStatement();
  std::unique_ptr<OStack> cond(BuildEStack(';', 0));
  GetToken();
  std::unique_ptr<OStack> step;
  if (!IsSymbol(')')) {
    step.reset(BuildEStack(')', 0));
    // A continue in the body runs the step before the next test.
    TString number(Stmt().Loops.Current.ContinueLabel.c_str() + 10);  // after "$$LoopCond"
    Stmt().Loops.Current.StepLabel = "$$LoopStep" + number;
  }
  Stmt().Blocks.AllocPending();
  EmitLine(Stmt().Loops.Current.ContinueLabel, ":");
  BuildCalcCode(cond.get(), 1, 1, 0);
  Stmt().HeaderLevel = 0;
  ConditionalJump(cond.get(), Stmt().Loops.Current.BreakLabel, kFor);
  GetToken();
  BlockStatement();
  if (step) {
    if (Stmt().Loops.Current.ContinueUsed) EmitLine(Stmt().Loops.Current.StepLabel, ":");
    std::uint16_t where = BuildCalcCode(step.get(), 0, 0, 0);
    if (where == InBX) Expr().BXBusy = 0;
    if (where == InCX) Expr().CXBusy = 0;
  }
  step.reset();
  cond.reset();
  CloseLoop(savedHeader);
}
