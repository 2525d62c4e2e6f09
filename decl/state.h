// What the declarations keep for one compilation: the variable table, the
// constants and the attached modules.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/compilation.h"
#include "base/nameindex.h"
#include "base/pool.h"
#include "base/tstring.h"
#include "decl/constants.h"
#include "decl/symbols.h"

constexpr int kAttachSlots = 32;

struct TDeclState {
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
  TVariable* Tail = nullptr;
  struct TChain {
    TVariable* first = nullptr;
    TVariable* last = nullptr;
  };
  std::vector<TChain> Chains;
  TRecordPool<TVariable> Records;
  TRecordPool<TFuncInfo> FuncInfos;
  // FrameOperand's texts by offset, below and above BP.
  std::vector<std::string_view> FrameBelow, FrameAbove;
  // Constants in declaration order, with an index by name number.
  std::vector<TConst> Constants;
  std::unordered_map<std::uint16_t, std::size_t> ConstIndex;
  TString AttachTable[kAttachSlots];

  TDeclState() = default;
  TDeclState(const TDeclState&) = delete;
  TDeclState& operator=(const TDeclState&) = delete;
  ~TDeclState();  // frees the records of the variable table
};

inline TDeclState& Decl() { return *CurrentCompilation->decl; }
