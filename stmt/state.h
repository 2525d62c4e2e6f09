// What the statement compiler keeps for one compilation: the switch being
// compiled, whether main is required, the function's labels and gotos, the
// attached modules.
#pragma once

#include <cstdint>

#include "base/compilation.h"
#include "base/tstring.h"
#include "stmt/labels.h"

constexpr int kAttachSlots = 32;

struct TStmtState {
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
  // The modules named by attach, in order of first appearance.
  TString AttachTable[kAttachSlots];
};

inline TStmtState& Stmt() { return *CurrentCompilation->stmt; }
