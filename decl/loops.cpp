/*
 * Tracks the loops and switches open around the current statement. BeginLoop saves the current
 * entry on Saved, starts a fresh one with two new labels and opens a block. EndLoop restores the
 * saved entry. InnermostLoop finds the loop that continue targets, skipping switches.
 */
#include "decl/loops.h"

#include "decl/symbols.h"
#include "base/diag.h"
#include "decl/blocks.h"
#include "decl/state.h"


void TLoopStack::BeginLoop(bool isSwitch) {
  Saved.push_back(Current);
  ++InLoop;
  Current = TLoop{};
  Current.IsSwitch = isSwitch;
  Current.LoopLevel = Decl().CurLevel;
  Current.ContinueLabel = "$$LoopCond" + NumStr(Decl().Blocks.LabelCounter++);
  Current.BreakLabel = "$$LoopEnd" + NumStr(Decl().Blocks.LabelCounter++);
  Decl().Blocks.BeginBlock();
}

void TLoopStack::EndLoop() {
  if (Current.LoopLevel != Decl().CurLevel) Error("Internal error. LoopLevel!=InFunction 'TLoopStack::End'");
  // With Saved empty, Current stays as it is, but InLoop still drops.
  if (!Saved.empty()) {
    Current = Saved.back();
    Saved.pop_back();
  }
  --InLoop;
}

TLoop* TLoopStack::InnermostLoop() {
  if (InLoop == 0) return nullptr;
  if (!Current.IsSwitch) return &Current;
  // Saved holds the entries of the enclosing statements, innermost last;
  // its first entry is the one of "outside any loop".
  for (std::size_t i = Saved.size(); i-- > 1;)
    if (!Saved[i].IsSwitch) return &Saved[i];
  return nullptr;
}

void TLoopStack::Reset() {
  Current = TLoop{};
  Saved.clear();
  InLoop = 0;
}
