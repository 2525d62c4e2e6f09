/*
 * Tracks nested loops. BeginLoop saves the enclosing loop's record and opens a block with fresh
 * labels; EndLoop checks the level and restores the saved record.
 */
#include "stmt/loops.h"

#include "decl/symbols.h"
#include "driver/diag.h"
#include "stmt/blocks.h"

TLoopStack Loops;
std::uint16_t IfLevel = 0;
std::uint16_t HeaderLevel = 0;

void TLoopStack::BeginLoop() {
  Saved.push_back(Current);
  ++InLoop;
  Current.LoopLevel = CurLevel;
  // With the counter at 7, the labels become $$LoopCond7 and $$LoopEnd8, so no two loops share a
  // label.
  Current.ContinueLabel = "$$LoopCond" + NumStr(Blocks.LabelCounter++);
  Current.BreakLabel = "$$LoopEnd" + NumStr(Blocks.LabelCounter++);
  Blocks.BeginBlock();
}

void TLoopStack::EndLoop() {
  if (Current.LoopLevel != CurLevel) Error("Internal error. LoopLevel!=InFunction 'TLoopStack::End'");
  if (!Saved.empty()) {
    Current = Saved.back();
    Saved.pop_back();
  }
  --InLoop;
}

void TLoopStack::Reset() {
  Current = TLoop{};
  Saved.clear();
  InLoop = 0;
}
