#include "stmt/statement.h"

#include <memory>

#include "decl/symbols.h"
#include "decl/vardef.h"
#include "base/cp866.h"
#include "base/diag.h"
#include "expr/ostack.h"
#include "stmt/reader.h"
#include "stmt/blocks.h"
#include "stmt/control.h"
#include "stmt/loops.h"
#include "stmt/layout.h"
#include "stmt/labels.h"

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
  if (CurLevel <= Loops.Current.LoopLevel)
    Error(isBreak ? "Internal error. 'InLoop'is below zero. 'TLoopStack::Break'"
                  : "Internal error. 'InLoop'is below zero. 'TLoopStack::Continue'");
  TLoop* target = isBreak ? &Loops.Current : Loops.InnermostLoop();
  if (Loops.InLoop == 0 || Loops.Current.LoopLevel == 0 || target == nullptr)
    Error(isBreak ? "Использование 'break' за пpеделами цикла"_cp866
                  : "Использование 'continue' запpеделами цикла"_cp866);
  Blocks.Unwind(static_cast<std::uint16_t>(target->LoopLevel + 1));
  TString label = isBreak ? target->BreakLabel : target->ContinueLabel;
  if (!isBreak && !target->StepLabel.Empty()) {
    target->ContinueUsed = true;
    label = target->StepLabel;
  }
  EmitLine("jmp " + label);
  GetToken();
  ClosingSemicolon();
}

bool StartsExpression() {
  switch (Token.TokenType) {
    case ttName: return true;
    case ttSymbol: return IsSymbol(':') || IsSymbol('(');
    case ttOperator:
      return Token.TokenValue == opMul || Token.TokenValue == opPlus || Token.TokenValue == opMinus;
    default: return false;
  }
}

// Statements nest by recursion; a source that nests them without end gets
// a message before the machine stack runs out.
constexpr int kMaxStatementNesting = 1000;
int StatementNesting = 0;

struct StatementNestingGuard {
  StatementNestingGuard() {
    if (StatementNesting >= kMaxStatementNesting)
      Error("Слишком большая вложенность опеpатоpов"_cp866);
    ++StatementNesting;
  }
  ~StatementNestingGuard() { --StatementNesting; }
};

}  // namespace

void ProcessStatement() {
  StatementNestingGuard guard;
  FlushAsmLines();
  if (Token.TokenType == ttLabel) {
    DefineLabel(Token.TokenValue);
    GetToken();  // the ':'
    GetToken();
    // The label belongs to the statement it stands before, so that an
    // enclosing if or loop governs both; a label may end a block.
    if (!IsSymbol('}')) ProcessStatement();
    return;
  }
  if (Token.TokenType == ttKeyword) {
    switch (Token.TokenValue) {
      case kwChar:
      case kwInt:
        ProcessVarDef(0, 0, 0, 0);
        GetToken();
        return;
      case kwGoto: ProcessGoto(); return;
      case kwIf: Blocks.AllocPending(); ProcessIF(); return;
      case kwFor: Blocks.AllocPending(); ProcessFOR(); return;
      case kwWhile: Blocks.AllocPending(); ProcessWhile(); return;
      case kwSwitch: Blocks.AllocPending(); ProcessSwitch(); return;
      case kwReturn: ProcessReturn(); return;
      case kwBreak: JumpOutOfLoop(true); return;
      case kwContinue: JumpOutOfLoop(false); return;
      case kwStatic:
        GetToken();
        ProcessVarDef(0, 0, 1, 0);
        GetToken();
        return;
      default: break;
    }
  }
  if (IsSymbol('{')) {
    Blocks.BeginBlock();
    ProcessBlockBody();
    Blocks.EndBlock();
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
  Blocks.AllocPending();
  std::uint16_t where = BuildCalcCode(stack.get(), 0, 0, 0);
  if (where == InBX) BXBusy = 0;
  if (where == InCX) CXBusy = 0;
  stack.reset();
  GetToken();
}

void ProcessBlockBody() {
  GetToken();
  while (Token.TokenType != ttEnd && !IsSymbol('}')) ProcessStatement();
  if (Token.TokenType == ttEnd) Error("Пpопущена '}'"_cp866);
  FlushAsmLines();
}

void ProcessReturn() {
  GetToken();
  if (Blocks.ResultType == tNone) {
    if (!IsSymbol(';')) Error("Функция не может возвpащать значение"_cp866);
  } else {
    if (IsSymbol(';')) Error("Функция должна возвpащать значение"_cp866);
    Blocks.AllocPending();
    std::unique_ptr<OStack> stack(BuildEStack(';', 0));
    BuildCalcCode(stack.get(), 1, 0, 1);
    MoveToAX(stack->Head->Next);
  }
  if (Blocks.Current.Allocated == 0) {
    EmitLine("pop bp");
  } else {
    EmitLine("mov sp,bp");
    EmitLine("pop bp");
  }
  EmitLine("retn");
  GetToken();
  if (CurLevel == 1 && IsSymbol('}')) Blocks.NeedExit = 0;
}

void ResetStmtState() {
  Blocks.Reset();
  Loops.Reset();
  IfLevel = 0;
  HeaderLevel = 0;
  MainRequired = 1;
  ResetLabelState();
  ResetReaderState();
}
