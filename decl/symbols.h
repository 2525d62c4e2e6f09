// The variable table of pass 2: every object with storage or an entry
// point (globals, locals, statics, parameters, array blocks, functions),
// each with the assembler operand under which generated code addresses it.
#pragma once

#include <cstdint>
#include <string_view>
#include <memory>

#include "base/tstring.h"

// Type codes, shared with the operand stack.
enum : std::uint16_t {
  tNone = 0,
  tFunction = 1,
  tWord = 3,
  tWordPtr = 4,
  tChar = 5,
  tCharPtr = 6,
  tData = 7,
};

// Flag bits of TVariable::Flags.
enum : std::uint8_t {
  Extern = 1,
  Public = 2,
  Defined = 4,
  Declared = 8,
  Static = 16,
};

struct TFuncInfo {
  std::uint8_t ParamCount = 0;
  std::uint8_t VarArgs = 0;  // 0xFF when the parameter list ends with "..."
  std::uint16_t ParamTypes[16] = {};
  std::uint16_t RetType = tNone;
};

struct TVariable {
  TString IntName;  // assembler operand: a name, "[BP-n]", "[BP+n]"
  TString Name;     // source name (mangled for hidden static records)
  TString Value;    // initial value of global data, as assembler text
  std::uint16_t Type = tNone;
  std::uint16_t Size = 0;
  std::unique_ptr<TFuncInfo> FuncInfo;
  std::uint8_t Level = 0;
  std::uint8_t Flags = 0;
  TVariable* Next = nullptr;  // next record from the head of the table

  bool Has(std::uint8_t flag) const { return (Flags & flag) != 0; }
  void Set(std::uint8_t flag, bool on) { Flags = on ? (Flags | flag) : (Flags & ~flag); }
};

// The first record of the table (innermost locals first, then globals and
// functions newest first, then hidden static records oldest first).
TVariable* VariableTableHead();

TVariable* AddVariable(const TString& name, std::uint16_t type, std::uint16_t size, bool isStatic,
                       bool noAlloc);
// The first record from the head named `name` with Level <= maxLevel.
TVariable* FindVariable(const TString& name, int maxLevel);
// The first record from the head named `name` with Level >= minLevel.
TVariable* FindInScope(const TString& name, int minLevel);
// The records FindVariable and FindInScope have looked at on this thread, a
// measure of their work that does not depend on the machine's load.
std::uint64_t VariableLookupSteps();
// Removes records from the head while their Level >= level.
void DropVariables(int level);
// True for a word that the assembler reads as a register, an operator or a
// directive (any letter case).
bool IsAsmReservedWord(std::string_view name);
// Stops with an error when `name`, written into the assembler file as it
// stands, would be read as such a word.
void RefuseAsmReservedName(const TString& name);
