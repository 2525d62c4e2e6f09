/*
 * Compiles a switch as a chain of tests. The value in the parentheses is computed once into a
 * hidden word variable. Each case then gets a numbered label, compares its own value with that
 * variable and, on a mismatch, jumps to the label of the next entry. The switch is entered as a
 * loop record so that break reaches its end label. The enclosing switch's level, allocation and
 * header level are saved and put back around it.
 */
#include "stmt/switch.h"

#include <memory>
#include <utility>
#include <vector>

#include "decl/symbols.h"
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
#include "stmt/statement.h"
#include "decl/state.h"
#include "stmt/state.h"


namespace {

// The entry's statement is compiled inside a block of its own, opened just before it and closed
// just after it.
void EntryStatement() {
  Decl().Blocks.BeginBlock();
  ProcessStatement();
  Decl().Blocks.EndBlock();
}

// The register text of a generated case value.
TString CaseOperand(TStackItem* r) {
  // A value left on the machine stack is popped into ax, and the block is told of the pop. A value
  // already in bx or cx frees that register, since the compare reads it at once.
  switch (r->Where) {
    case TPlace::InStack:
      EmitLine("pop ax");
      Decl().Blocks.Pop();
      return "ax";
    case TPlace::InAX: return "ax";
    case TPlace::InBX: Expr().BXBusy = 0; return "bx";
    case TPlace::InCX: Expr().CXBusy = 0; return "cx";
    default: Error("Internal error. Wrong operand place 'ProcessSwitch'");
  }
}

// The expression must leave exactly one item after the stack's head. None means a missing value
// and is reported with the given message; more than one is a broken stack.
TStackItem* SingleResult(OStack* stack, const char* none) {
  TStackItem* r = stack->Head->Next;
  if (r == nullptr) Error(none);
  if (r->Next != nullptr) Error("Internal error. Wrong stack structure 'ProcessSwitch'");
  return r;
}

// A case whose value is a number tested before in the same switch: its
// statement can never run, which a listener hears.
void NoteCase(const OStack* value, std::vector<std::pair<std::uint16_t, std::uint16_t>>& seen) {
  const TStackItem* r = value->Head->Next;
  if (r == nullptr || r->Next != nullptr || r->Where != TPlace::Constant || r->Op != 0) return;
  for (const auto& [number, line] : seen) {
    if (number == r->Value) {
      ReportDecision(TSilentDecision::RepeatedCase, {}, {}, static_cast<std::int16_t>(number), line);
      return;
    }
  }
  seen.emplace_back(r->Value, Diag().LineNo);
}

}  // namespace

// Switches nest through ProcessStatement, so the outer switch's header level, level and allocation
// are saved here and put back after the closing ';'.
void ProcessSwitch() {
  std::uint16_t savedHeader = Decl().HeaderLevel;
  std::uint8_t savedLevel = Stmt().SwitchLevel;
  std::uint16_t savedAllocated = Stmt().SwitchAllocated;
  std::uint16_t k = 0;
  Stmt().SwitchAllocated = Decl().Blocks.Current.Allocated;
  Stmt().SwitchLevel = static_cast<std::uint8_t>(Decl().CurLevel);

  GetToken();
  if (!IsSymbol('(')) Error("пpопущена '(' в опpатоpе 'switch'"_cp866);
  GetToken();
  // The loop record gives break its BreakLabel target. Its ContinueLabel only marks where the
  // value's code starts.
  Decl().Loops.BeginLoop(true);
  // With the counter at 12, the prefix $$Switch12_ names the hidden variable $$Switch12_CondVar
  // and the entry labels $$Switch12_0, $$Switch12_1 and so on.
  TString prefix = "$$Switch" + NumStr(Decl().Blocks.LabelCounter++) + "_";
  TVariable* condVar = AddVariable((prefix + "CondVar").view(), tWord, 0, false, false);
  // Pending local space is allocated before the value's code and the store into the hidden
  // variable, so nothing is written below SP.
  Decl().Blocks.AllocPending();
  EmitLine(Decl().Loops.Current.ContinueLabel, ":");

  Decl().HeaderLevel = Decl().CurLevel;
  {
    std::unique_ptr<OStack> value(BuildEStack(')', 0));
    BuildCalcCode(value.get(), TCalc::Value);
    Decl().HeaderLevel = 0;
    // The one result is stored in the hidden variable, so every case compares with it without
    // recomputing the value.
    StoreInVar(SingleResult(value.get(), "Синтаксическая pшибка"_cp866), condVar);
  }
  // The constant case values so far and their lines, for a listener.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> constantCases;
  GetToken();
  if (!IsSymbol('{')) Error("Пpопущена '{' в опеpатоpе 'switch'"_cp866);
  GetToken();

  // Entries are read until '}'. A default must be the last entry, so it leaves the loop with '}'
  // as the current token.
  while (!IsSymbol('}')) {
    FlushAsmLines();  // the end of the entry before
    if (IsKeyword(kwCase)) {
      GetToken();
      // Label k starts entry k, and its jne goes to label k+1. With two cases, $$S_0 tests the
      // first and jumps to $$S_1 on a mismatch; $$S_1 tests the second and jumps to $$S_2, the
      // label written after the loop.
      EmitLine(prefix, NumStr(k++), ":");
      std::unique_ptr<OStack> value(BuildEStack(':', 0));
      // Constant values are only collected while a listener hears silent decisions.
      if (SilentDecisionsHeard()) NoteCase(value.get(), constantCases);
      BuildCalcCode(value.get(), TCalc::Value);
      TString operand = CaseOperand(SingleResult(value.get(), "Синтаксическая ошибка"_cp866));
      EmitLine("cmp ", condVar->IntName, ",", operand);
      EmitLine("jne ", prefix, NumStr(k));
      // Skips the ':' that ended the case expression.
      GetToken();
      EntryStatement();
    } else if (IsKeyword(kwDefault)) {
      GetToken();
      // default still takes the next label number, so the jne of the case before it lands here,
      // and it has no test of its own.
      EmitLine(prefix, NumStr(k++), ":");
      if (!IsSymbol(':')) Error(" Пpопущена ':' после ключевого слова 'default'"_cp866);
      GetToken();
      EntryStatement();
      if (!IsSymbol('}')) Error("'default:' должен завеpшать блок опеpатоpа 'switch'"_cp866);
      break;
    } else {
      Error("Синтаксическая ошибка в опеpатоpе 'switch'. Пpопущено 'case','default' или '}' is absent"_cp866);
    }
  }
  // Assembler lines held back behind the last entry are written before the end labels.
  FlushAsmLines();
  // This label is the target of the last case's jne when no default follows; break lands on the
  // label after it.
  EmitLine(prefix, NumStr(k), ":");
  EmitLine(Decl().Loops.Current.BreakLabel, ":");
  Decl().Blocks.EndBlock();
  // The switch's block is closed before its loop record is restored.
  Decl().Loops.EndLoop();
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена  ';' после блока опеpатоpа  'switch'"_cp866);
  GetToken();
  Decl().HeaderLevel = savedHeader;
  Stmt().SwitchLevel = savedLevel;
  Stmt().SwitchAllocated = savedAllocated;
}
