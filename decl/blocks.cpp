/*
 * Tracks the machine-stack frame of the procedure being compiled and emits its prologue, stack
 * adjustments and epilogue. BeginProcedure and BeginBlock push the current TBlock onto Saved and
 * raise Decl().CurLevel; EndBlock pops it again, releasing a nested block's bytes with "add sp,"
 * or, at level 1, writing the return sequence and endp. Locals wait in Pending until AllocPending
 * emits one "sub sp," for them; Push and Pop count the words the expression code pushes.
 */
#include "decl/blocks.h"

#include "decl/listing.h"
#include "decl/symbols.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/options.h"
#include "decl/state.h"


void TBlockStack::Save() { Saved.push_back(Current); }

void TBlockStack::Restore() {
  // An empty Saved leaves Current as it is.
  if (Saved.empty()) return;
  Current = Saved.back();
  Saved.pop_back();
}

void TBlockStack::BeginProcedure(const TString& name, std::uint16_t resultType) {
  Save();
  ++Decl().CurLevel;
  Current = TBlock{0, 0, static_cast<std::uint8_t>(Decl().CurLevel)};
  ProcName = name;
  NeedExit = 1;
  ResultType = resultType;
  LabelCounter = 0;
  EmitLine("");
  EmitLine("; ***** Hачало пpоцедуpы "_cp866, name);
  EmitLine("_TEXT\tsegment byte public use16 'CODE'");
  EmitLine(name, " proc near");
  if (Options().OptBreakpoints && name == "main") EmitLine("int 3\t; Точка останова дебаггеpа"_cp866);
  EmitLine("push bp \t; Создание локального стека."_cp866);
  EmitLine("mov bp,sp");
}

void TBlockStack::AllocPending() {
  // Pending locals of 2 and 4 bytes give a single "sub sp,6", and Allocated grows by 6.
  if (Current.Pending == 0) return;
  EmitLine("sub sp,", NumStr(Current.Pending));
  Current.Allocated += Current.Pending;
  Current.Pending = 0;
}

void TBlockStack::BeginBlock() {
  // The outer block's pending locals are allocated before it is saved, so the saved Allocated
  // counts them and the inner block's later release leaves them alone.
  AllocPending();
  Save();
  ++Decl().CurLevel;
  Current.Level = static_cast<std::uint8_t>(Decl().CurLevel);
}

void TBlockStack::EndBlock() {
  // Level 0 means no procedure body is open, so there is nothing for this brace to close.
  if (Current.Level == 0) Error("Синтаксическая ошибка. Лишняя '}'"_cp866);
  std::uint16_t closing = Decl().CurLevel;
  if (Current.Level == 1) {
    if (NeedExit) {
      // A procedure with a result that runs off its end returns 0 in AX.
      if (ResultType != tNone) EmitLine("xor ax,ax");
      // With nothing allocated, SP already equals BP, so "mov sp,bp" is left out.
      if (Current.Allocated == 0) {
        EmitLine("pop bp");
      } else {
        EmitLine("mov sp,bp\t; Удаление локального стека."_cp866);
        EmitLine("pop bp");
      }
      EmitLine("retn\t   \t; Возвpат из пpоцедуpы."_cp866);
    }
    if (Options().OptVarInfo) ListVariables();
    EmitLine(ProcName, " endp");
    EmitLine("_TEXT ends\t;");
    EmitLine("");
    Restore();
  } else {
    std::uint16_t allocated = Current.Allocated;
    Restore();
    // The bytes released are the inner block's Allocated minus the outer one's: 10 inside and 4
    // outside emit "add sp,6".
    std::uint16_t released = static_cast<std::uint16_t>(allocated - Current.Allocated);
    if (released != 0) EmitLine("add sp,", NumStr(released));
  }
  --Decl().CurLevel;
  // The level being closed is captured before CurLevel falls, so its variables are dropped.
  DropVariables(closing);
}

void TBlockStack::Unwind(std::uint16_t level) {
  std::uint16_t n = 0;
  if (Decl().CurLevel > level) {
    // Searches Saved from the innermost block for the one at `level` and releases everything
    // allocated since; Current and Saved stay as they are.
    for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
      if (it->Level == level) {
        n = static_cast<std::uint16_t>(Current.Allocated - it->Allocated);
        break;
      }
    }
  }
  if (n != 0) EmitLine("add sp,", NumStr(n));
}

void TBlockStack::Push() { Current.Allocated += 2; }

void TBlockStack::Pop() {
  if (Current.Allocated < 2) Error("Internal error. (Globals.h TBlockStack::Pop) Stack is empty");
  Current.Allocated -= 2;
}

void TBlockStack::Reset() {
  Current = TBlock{};
  // Saved restarts holding one default block beneath any block saved later.
  Saved.assign(1, TBlock{});
  LabelCounter = 0;
  ProcName = TString();
  ResultType = 0;
  NeedExit = 0;
}
