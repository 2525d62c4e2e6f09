// What pass 2's ground keeps for one compilation: the token reader, the
// frame of the procedure being compiled, the variable table and the constants.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/compilation.h"
#include "base/nameindex.h"
#include "base/pool.h"
#include "base/tstring.h"
#include "frontend/token.h"
#include "decl/blocks.h"
#include "decl/constants.h"
#include "decl/loops.h"
#include "decl/symbols.h"

struct TDeclState {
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

  // The procedure's frame: its blocks and the loops and switches open in it.
  TBlockStack Blocks;
  TLoopStack Loops;
  // Levels that the scope modifier ':' of expressions needs: the hidden
  // block of an if, and of a loop's or switch's header.
  std::uint16_t IfLevel = 0;
  std::uint16_t HeaderLevel = 0;

  // Current nesting level: 0 outside functions, 1 in a function's body.
  std::uint16_t CurLevel = 0;
  // Numbers the hidden static records of the whole compilation.
  std::uint16_t StaticCount = 0;
  // The variable table is a list from the head (as the listings and the
  // epilogue walk it); beside it every name has a chain of its records in
  // the same order, so that a lookup costs the records of one name.  The
  // texts of the records are entered in the name index (frontend/tables.h);
  // the entry of a name that records bear holds its chain's number in link.
  TVariable* Head = nullptr;
  // Told of each variable record (vktrun's debug record); null: nobody.
  TDebugObserver* DebugObserver = nullptr;
  TVariable* Tail = nullptr;
  struct TChain {
    TVariable* first = nullptr;
    TVariable* last = nullptr;
  };
  std::vector<TChain> Chains;
  TRecordPool<TVariable> Records;
  // The records FindVariable and FindInScope have looked at (see
  // VariableLookupSteps).
  std::uint64_t LookupSteps = 0;
  TRecordPool<TFuncInfo> FuncInfos;
  // The -v listing's rows of the globals, which every function's listing
  // repeats: each with what it was made from (interned texts never change,
  // so their places and lengths stand for them), kept in ListedText.
  struct TListedRow {
    std::string_view name, intName, value;
    std::uint16_t type = 0, size = 0;
    std::uint8_t level = 0, flags = 0;
    std::string_view row;
    bool From(const TVariable& v) const {
      return name.data() == v.Name.data() && name.size() == v.Name.size() && intName.data() == v.IntName.data() &&
             intName.size() == v.IntName.size() && value.data() == v.Value.data() &&
             value.size() == v.Value.size() && type == v.Type && size == v.Size && level == v.Level &&
             flags == v.Flags;
    }
  };
  std::vector<TListedRow> ListedRows;
  TTextPool ListedText;
  // FrameOperand's texts by offset, below and above BP.
  std::vector<std::string_view> FrameBelow, FrameAbove;
  // Constants in declaration order, with an index by name number.
  std::vector<TConst> Constants;
  std::unordered_map<std::uint16_t, std::size_t> ConstIndex;

  TDeclState() {
    Blocks.Reset();
    Loops.Reset();
  }
  TDeclState(const TDeclState&) = delete;
  TDeclState& operator=(const TDeclState&) = delete;
  ~TDeclState();  // frees the records of the variable table
};

inline TDeclState& Decl() { return *CurrentCompilation->decl; }
