// What the statement compiler keeps for one compilation: the token reader,
// the procedure's frame and blocks, open loops and switches, labels.
#pragma once

#include <cstdint>
#include <vector>

#include "base/compilation.h"
#include "base/tstring.h"
#include "frontend/token.h"
#include "stmt/blocks.h"
#include "stmt/labels.h"
#include "stmt/loops.h"

struct TStmtState {
  // The token reader: the current token, whether the last token was the
  // keyword const (the name after it stays a name), and the inline
  // assembler lines held back until the code before them is complete.
  TToken Token;
  bool AfterConst = false;
  std::vector<TString> PendingAsm;
  // The source line of each pending line that is inline assembler text (from
  // the front end's AsmTextLines), 0 for the others; the next of those.
  std::vector<std::uint16_t> PendingAsmSource;
  std::size_t NextAsmText = 0;

  TBlockStack Blocks;
  TLoopStack Loops;
  // Levels that the scope modifier ':' of expressions needs.
  std::uint16_t IfLevel = 0;
  std::uint16_t HeaderLevel = 0;
  // CurLevel and Allocated at the start of the innermost switch being
  // compiled; SwitchLevel is 0 outside any switch.
  std::uint8_t SwitchLevel = 0;
  std::uint16_t SwitchAllocated = 0;
  // Set while the module is a main program that must define main.
  std::uint16_t MainRequired = 1;
  int StatementNesting = 0;

  // The function's labels and gotos, numbered from 1; a counter holds the
  // next free number.
  TLabelEntry LabelTable[kMaxEntries + 1];
  TGotoEntry GotoTable[kMaxEntries + 1];
  std::uint16_t LabelCount = 1;
  std::uint16_t GotoCount = 1;

  TStmtState() {
    Blocks.Reset();
    Loops.Reset();
  }
};

inline TStmtState& Stmt() { return *CurrentCompilation->stmt; }
