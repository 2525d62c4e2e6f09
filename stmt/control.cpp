#include "stmt/control.h"

#include <memory>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "expr/state.h"
#include "expr/codegen.h"
#include "expr/places.h"
#include "expr/ostack.h"
#include "expr/parser.h"
#include "frontend/tables.h"
#include "decl/reader.h"
#include "decl/blocks.h"
#include "decl/loops.h"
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
  if (r->Where == TPlace::Constant) {
    if (r->Value == 0) EmitLine("jmp ", target);
    return;
  }
  TString operand;
  bool isRegister = true;
  switch (r->Where) {
    case TPlace::InStack:
      EmitLine("pop ax");
      Decl().Blocks.Pop();
      r->Where = TPlace::InAX;
      operand = "ax";
      break;
    case TPlace::InVariable:
      operand = (r->Var->Type == tChar ? "Byte Ptr " : "Word Ptr ") + r->Var->IntName;
      isRegister = false;
      break;
    case TPlace::InAX: operand = "ax"; break;
    case TPlace::InBX:
      operand = "bx";
      Expr().BXBusy = 0;
      break;
    case TPlace::InCX:
      operand = "cx";
      Expr().CXBusy = 0;
      break;
    case TPlace::InString:
      EmitLine("mov ax,Offset DGROUP:", StringLabel(r->Value));
      r->Where = TPlace::InAX;
      operand = "ax";
      break;
    default: Error(owner.placeError);
  }
  EmitLine("or ", operand, (isRegister ? "," + operand : TString(",0")));
  EmitLine("jz ", target);
}

// `if (x = 0)`: the value assigned is the condition, which a listener hears.
void NoteAssignment(const OStack* cond, const char* keyword) {
  if (SilentDecisionsHeard() && cond->Head->Next != nullptr && cond->Head->Next->Op == '=')
    ReportDecision(TSilentDecision::AssignCondition, keyword);
}

// A statement inside a block of its own.
void BlockStatement() {
  Decl().Blocks.BeginBlock();
  ProcessStatement();
  Decl().Blocks.EndBlock();
}

// The end of a while or for: the jump back to the test, the end label, the
// loop's own block closed.
// The jump back to the test belongs to the loop's header line (headerLine),
// not to whatever line the token after the body stands on: a breakpoint
// or a count on that later line must not fall inside the loop.
void CloseLoop(std::uint16_t savedHeader, std::uint16_t headerLine) {
  Diag().EmitSourceLine = headerLine;
  EmitLine("jmp ", Decl().Loops.Current.ContinueLabel);
  Diag().EmitSourceLine = 0;
  EmitLine(Decl().Loops.Current.BreakLabel, ":");
  Decl().Blocks.EndBlock();
  Decl().Loops.EndLoop();
  Decl().HeaderLevel = savedHeader;
}

void IfBranch() {
  std::uint16_t savedIfLevel = Decl().IfLevel;
  Decl().Blocks.BeginBlock();
  Decl().IfLevel = Decl().CurLevel;
  ProcessStatement();
  Decl().Blocks.EndBlock();
  Decl().IfLevel = savedIfLevel;
}

}  // namespace

void ProcessIF() {
  TString endLabel = "$$EndIFLabel" + NumStr(Decl().Blocks.LabelCounter++);
  TString elseLabel = "$$ElseIFLabel" + NumStr(Decl().Blocks.LabelCounter++);
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'if'"_cp866);
  GetToken();
  std::unique_ptr<OStack> cond(BuildEStack(')', 0));
  NoteAssignment(cond.get(), "if");
  // The test is written before the token after ')' is read: reading it may
  // already write the branch's inline assembler lines.
  BuildCalcCode(cond.get(), TCalc::Condition);
  ConditionalJump(cond.get(), elseLabel, kIf);
  GetToken();
  IfBranch();
  if (Decl().Token.TokenType == ttKeyword && Decl().Token.TokenValue == kwElse) {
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
  std::uint16_t savedHeader = Decl().HeaderLevel;
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '(' в опеpатоpе 'while'"_cp866);
  GetToken();
  Decl().Loops.BeginLoop();
  EmitLine(Decl().Loops.Current.ContinueLabel, ":");
  Decl().HeaderLevel = Decl().CurLevel;
  std::unique_ptr<OStack> cond(BuildEStack(')', 0));
  const std::uint16_t headerLine = Diag().LineNo;
  NoteAssignment(cond.get(), "while");
  BuildCalcCode(cond.get(), TCalc::Condition);
  Decl().HeaderLevel = 0;
  ConditionalJump(cond.get(), Decl().Loops.Current.BreakLabel, kWhile);
  GetToken();
  BlockStatement();
  cond.reset();
  CloseLoop(savedHeader, headerLine);
}

void ProcessFOR() {
  std::uint16_t savedHeader = Decl().HeaderLevel;
  GetToken();
  if (!IsSymbol('(')) Error("Пpопущена '('в опpеатоpе 'for'"_cp866);
  GetToken();
  Decl().Loops.BeginLoop();
  Decl().HeaderLevel = Decl().CurLevel;
  ProcessStatement();
  std::unique_ptr<OStack> cond(BuildEStack(';', 0));
  NoteAssignment(cond.get(), "for");
  GetToken();
  std::unique_ptr<OStack> step;
  std::uint16_t headerLine = Diag().LineNo;
  if (!IsSymbol(')')) {
    step.reset(BuildEStack(')', 0));
    headerLine = Diag().LineNo;
    // A continue in the body runs the step before the next test.
    TString number(Decl().Loops.Current.ContinueLabel.c_str() + 10);  // after "$$LoopCond"
    Decl().Loops.Current.StepLabel = "$$LoopStep" + number;
  }
  Decl().Blocks.AllocPending();
  EmitLine(Decl().Loops.Current.ContinueLabel, ":");
  BuildCalcCode(cond.get(), TCalc::Condition);
  Decl().HeaderLevel = 0;
  ConditionalJump(cond.get(), Decl().Loops.Current.BreakLabel, kFor);
  GetToken();
  BlockStatement();
  if (step) {
    // The step's code is the header's, as the jump back is.
    Diag().EmitSourceLine = headerLine;
    if (Decl().Loops.Current.ContinueUsed) EmitLine(Decl().Loops.Current.StepLabel, ":");
    TPlace where = BuildCalcCode(step.get(), TCalc::Effect);
    if (where == TPlace::InBX) Expr().BXBusy = 0;
    if (where == TPlace::InCX) Expr().CXBusy = 0;
    Diag().EmitSourceLine = 0;
  }
  step.reset();
  cond.reset();
  CloseLoop(savedHeader, headerLine);
}
