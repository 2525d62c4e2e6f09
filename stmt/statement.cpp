#include "stmt/statement.h"

#include <memory>

#include "decl/symbols.h"
#include "stmt/vardef.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "expr/state.h"
#include "expr/codegen.h"
#include "expr/places.h"
#include "expr/ostack.h"
#include "expr/parser.h"
#include "decl/reader.h"
#include "decl/blocks.h"
#include "stmt/control.h"
#include "decl/loops.h"
#include "stmt/layout.h"
#include "stmt/labels.h"
#include "decl/state.h"
#include "stmt/state.h"

namespace {

// The ';' after break, continue and a nested block.
void ClosingSemicolon() {
  if (!IsSymbol(';')) Error("Пpопущена ';'"_cp866);
  GetToken();
}

// break and continue: release the stack of the blocks inside the loop's own
// block, then jump.  break leaves the innermost loop or switch; continue
// goes on with the innermost while or for (a switch has no next round), at
// the step of a for when it has one.
void JumpOutOfLoop(bool isBreak) {
  if (Decl().CurLevel <= Decl().Loops.Current.LoopLevel)
    Error(isBreak ? "Internal error. 'InLoop'is below zero. 'TLoopStack::Break'"
                  : "Internal error. 'InLoop'is below zero. 'TLoopStack::Continue'");
  TLoop* target = isBreak ? &Decl().Loops.Current : Decl().Loops.InnermostLoop();
  if (Decl().Loops.InLoop == 0 || Decl().Loops.Current.LoopLevel == 0 || target == nullptr)
    Error(isBreak ? "Использование 'break' за пpеделами цикла"_cp866
                  : "Использование 'continue' запpеделами цикла"_cp866);
  Decl().Blocks.Unwind(static_cast<std::uint16_t>(target->LoopLevel + 1));
  TString label = isBreak ? target->BreakLabel : target->ContinueLabel;
  if (!isBreak && !target->StepLabel.Empty()) {
    target->ContinueUsed = true;
    label = target->StepLabel;
  }
  EmitLine("jmp ", label);
  GetToken();
  ClosingSemicolon();
}

bool StartsExpression() {
  switch (Decl().Token.TokenType) {
    case ttName: return true;
    case ttSymbol: return IsSymbol(':') || IsSymbol('(');
    case ttOperator:
      return Decl().Token.TokenValue == opMul || Decl().Token.TokenValue == opPlus || Decl().Token.TokenValue == opMinus;
    default: return false;
  }
}

// Statements nest by recursion; a source that nests them without end gets
// a message before the machine stack runs out.
constexpr int kMaxStatementNesting = 1000;

struct StatementNestingGuard {
  StatementNestingGuard() {
    if (Stmt().StatementNesting >= kMaxStatementNesting)
      Error("Слишком большая вложенность опеpатоpов"_cp866);
    ++Stmt().StatementNesting;
  }
  ~StatementNestingGuard() { --Stmt().StatementNesting; }
};

}  // namespace

void ProcessStatement() {
  StatementNestingGuard guard;
  FlushAsmLines();
  if (Decl().Token.TokenType == ttLabel) {
    DefineLabel(Decl().Token.TokenValue);
    GetToken();  // the ':'
    GetToken();
    // The label belongs to the statement it stands before, so that an
    // enclosing if or loop governs both; a label may end a block.
    if (!IsSymbol('}')) ProcessStatement();
    return;
  }
  if (Decl().Token.TokenType == ttKeyword) {
    switch (Decl().Token.TokenValue) {
      case kwChar:
      case kwInt:
        ProcessVarDef({});
        GetToken();
        return;
      case kwGoto: ProcessGoto(); return;
      case kwIf: Decl().Blocks.AllocPending(); ProcessIF(); return;
      case kwFor: Decl().Blocks.AllocPending(); ProcessFOR(); return;
      case kwWhile: Decl().Blocks.AllocPending(); ProcessWhile(); return;
      case kwSwitch: Decl().Blocks.AllocPending(); ProcessSwitch(); return;
      case kwReturn: ProcessReturn(); return;
      case kwBreak: JumpOutOfLoop(true); return;
      case kwContinue: JumpOutOfLoop(false); return;
      case kwStatic:
        GetToken();
        ProcessVarDef({.isStatic = 1});
        GetToken();
        return;
      default: break;
    }
  }
  if (IsSymbol('{')) {
    Decl().Blocks.BeginBlock();
    ProcessBlockBody();
    Decl().Blocks.EndBlock();
    GetToken();
    ClosingSemicolon();
    return;
  }
  if (IsSymbol(';')) {
    GetToken();
    return;
  }
  if (!StartsExpression()) Error("Синтаксическая ошибка"_cp866);
  std::unique_ptr<OStack> stack(BuildEStack(';', 0));
  Decl().Blocks.AllocPending();
  TPlace where = BuildCalcCode(stack.get(), TCalc::Effect);
  if (where == TPlace::InBX) Expr().BXBusy = 0;
  if (where == TPlace::InCX) Expr().CXBusy = 0;
  stack.reset();
  GetToken();
}

void ProcessBlockBody() {
  GetToken();
  while (Decl().Token.TokenType != ttEnd && !IsSymbol('}')) ProcessStatement();
  if (Decl().Token.TokenType == ttEnd) Error("Пpопущена '}'"_cp866);
  FlushAsmLines();
}

void ProcessReturn() {
  GetToken();
  if (Decl().Blocks.ResultType == tNone) {
    if (!IsSymbol(';')) Error("Функция не может возвpащать значение"_cp866);
  } else {
    if (IsSymbol(';')) Error("Функция должна возвpащать значение"_cp866);
    Decl().Blocks.AllocPending();
    std::unique_ptr<OStack> stack(BuildEStack(';', 0));
    BuildCalcCode(stack.get(), TCalc::InPlace);
    MoveToAX(stack->Head->Next);
  }
  if (Decl().Blocks.Current.Allocated == 0) {
    EmitLine("pop bp");
  } else {
    EmitLine("mov sp,bp");
    EmitLine("pop bp");
  }
  EmitLine("retn");
  GetToken();
  if (Decl().CurLevel == 1 && IsSymbol('}')) Decl().Blocks.NeedExit = 0;
}

