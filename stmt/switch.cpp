#include "stmt/switch.h"

#include <memory>

#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/diag.h"
#include "expr/ostack.h"
#include "stmt/reader.h"
#include "stmt/blocks.h"
#include "stmt/control.h"
#include "stmt/loops.h"
#include "stmt/statement.h"

std::uint8_t SwitchLevel = 0;
std::uint16_t SwitchAllocated = 0;

namespace {

void EntryStatement() {
  Blocks.BeginBlock();
  ProcessStatement();
  Blocks.EndBlock();
}

// The register text of a generated case value.
TString CaseOperand(TStackItem* r) {
  switch (r->Where) {
    case InStack:
      EmitLine("pop ax");
      Blocks.Pop();
      return "ax";
    case InAX: return "ax";
    case InBX: BXBusy = 0; return "bx";
    case InCX: CXBusy = 0; return "cx";
    default: Error("Internal error. Wrong operand place 'ProcessSwitch'");
  }
}

TStackItem* SingleResult(OStack* stack, const char* none) {
  TStackItem* r = stack->Head->Next;
  if (r == nullptr) Error(none);
  if (r->Next != nullptr) Error("Internal error. Wrong stack structure 'ProcessSwitch'");
  return r;
}

}  // namespace

void ProcessSwitch() {
  std::uint16_t savedHeader = HeaderLevel;
  std::uint8_t savedLevel = SwitchLevel;
  std::uint16_t savedAllocated = SwitchAllocated;
  std::uint16_t k = 0;
  SwitchAllocated = Blocks.Current.Allocated;
  SwitchLevel = static_cast<std::uint8_t>(CurLevel);

  GetToken();
  if (!IsSymbol('(')) Error("пpопущена '(' в опpатоpе 'switch'"_cp866);
  GetToken();
  Loops.BeginLoop(true);
  TString prefix = "$$Switch" + NumStr(Blocks.LabelCounter++) + "_";
  TVariable* condVar = AddVariable(prefix + "CondVar", tWord, 0, false, false);
  Blocks.AllocPending();
  EmitLine(Loops.Current.ContinueLabel + ":");

  HeaderLevel = CurLevel;
  {
    std::unique_ptr<OStack> value(BuildEStack(')', 0));
    BuildCalcCode(value.get(), 1, 0, 0);
    HeaderLevel = 0;
    StoreInVar(SingleResult(value.get(), "Синтаксическая pшибка"_cp866), condVar);
  }
  GetToken();
  if (!IsSymbol('{')) Error("Пpопущена '{' в опеpатоpе 'switch'"_cp866);
  GetToken();

  while (!IsSymbol('}')) {
    FlushAsmLines();  // the end of the entry before
    if (IsKeyword(kwCase)) {
      GetToken();
      EmitLine(prefix + NumStr(k++) + ":");
      std::unique_ptr<OStack> value(BuildEStack(':', 0));
      BuildCalcCode(value.get(), 1, 0, 0);
      TString operand = CaseOperand(SingleResult(value.get(), "Синтаксическая ошибка"_cp866));
      EmitLine("cmp " + condVar->IntName + "," + operand);
      EmitLine("jne " + prefix + NumStr(k));
      GetToken();
      EntryStatement();
    } else if (IsKeyword(kwDefault)) {
      GetToken();
      EmitLine(prefix + NumStr(k++) + ":");
      if (!IsSymbol(':')) Error(" Пpопущена ':' после ключевого слова 'default'"_cp866);
      GetToken();
      EntryStatement();
      if (!IsSymbol('}')) Error("'default:' должен завеpшать блок опеpатоpа 'switch'"_cp866);
      break;
    } else {
      Error("Синтаксическая ошибка в опеpатоpе 'switch'. Пpопущено 'case','default' или '}' is absent"_cp866);
    }
  }
  FlushAsmLines();
  EmitLine(prefix + NumStr(k) + ":");
  EmitLine(Loops.Current.BreakLabel + ":");
  Blocks.EndBlock();
  Loops.EndLoop();
  GetToken();
  if (!IsSymbol(';')) Error("Пpопущена  ';' после блока опеpатоpа  'switch'"_cp866);
  GetToken();
  HeaderLevel = savedHeader;
  SwitchLevel = savedLevel;
  SwitchAllocated = savedAllocated;
}
