// The frame of the procedure being compiled: bytes on the machine stack
// below BP, locals declared but not yet allocated, and the nesting of blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tstring.h"

struct TBlock {
  std::uint16_t Allocated = 0;  // bytes below BP now: locals and pushed temporaries
  std::uint16_t Pending = 0;    // bytes of locals with slots but no "sub sp," yet
  std::uint8_t Level = 0;       // nesting level of this block (1 = the body)
};

class TBlockStack {
 public:
  TBlock Current;                  // the innermost open block
  std::vector<TBlock> Saved;       // enclosing blocks, outermost first
  std::uint16_t LabelCounter = 0;  // next number of the procedure's "$$" labels
  TString ProcName;
  std::uint16_t ResultType = 0;
  std::uint16_t NeedExit = 0;

  void BeginProcedure(const TString& name, std::uint16_t resultType);
  void BeginBlock();
  void EndBlock();
  void AllocPending();
  // Releases what the blocks deeper than `level` allocated, for a jump out
  // of them; the bookkeeping stays as it is.
  void Unwind(std::uint16_t level);
  void Push();  // the expression code pushed one word
  void Pop();   // ... and took one back
  void Reset();

 private:
  void Save();
  void Restore();
};

