// What the expression compiler keeps for one compilation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/compilation.h"
#include "base/pool.h"
#include "expr/ostack.h"

// A call the compilation wrote: the assembler name called and the source
// file and line of the call, as messages name them.
struct TCallSite {
  std::string name;
  std::string file;
  std::uint16_t line = 0;
};

struct TExprState {
  // Registers holding a live value of the expression being compiled.
  std::uint16_t BXBusy = 0, CXBusy = 0, DIBusy = 0, SIBusy = 0;
  // Brackets, calls and ',' open around the expression being parsed.
  int Nesting = 0;
  // Every call written, in order (vktrun names the line of a call to a
  // function that no module defines).
  // Kept only when the caller of the compilation asks for them (MoxMain
  // with a result): mox itself has no use for them.
  bool RecordCallSites = false;
  std::vector<TCallSite> CallSites;
  // Scratch room of MarkConsumers.
  std::vector<TStackItem*> Values;
  // The memory of the operand stacks and their items, reused from one
  // expression to the next (see ostack.cpp).
  TSlab<sizeof(TStackItem), alignof(TStackItem)> ItemSlab;
  TSlab<sizeof(OStack), alignof(OStack)> StackSlab;
};

inline TExprState& Expr() { return *CurrentCompilation->expr; }
