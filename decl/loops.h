// Open loops and switch statements: the targets of break and continue.
// Part of the procedure's frame: the scope modifier ':' of expressions
// counts the hidden blocks they open.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tstring.h"

struct TLoop {
  std::uint16_t LoopLevel = 0;  // CurLevel where the statement began
  TString ContinueLabel;        // "$$LoopCond" n
  TString BreakLabel;           // "$$LoopEnd" n
  bool IsSwitch = false;        // a switch: continue belongs to the loop around it
  TString StepLabel;            // a for with a step: "$$LoopStep" n, where continue goes
  bool ContinueUsed = false;    // a continue jumped to StepLabel
};

class TLoopStack {
 public:
  TLoop Current;
  std::vector<TLoop> Saved;
  std::uint16_t InLoop = 0;  // loops and switches open around the statement

  void BeginLoop(bool isSwitch = false);
  // The innermost open while or for (not a switch), or nullptr.
  TLoop* InnermostLoop();
  void EndLoop();
  void Reset();
};

