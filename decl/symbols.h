// The variable table of pass 2: every object with storage or an entry
// point (globals, locals, statics, parameters, array blocks, functions),
// each with the assembler operand under which generated code addresses it.
#pragma once

#include <cstdint>
#include <string_view>
#include <memory>

#include "base/nameindex.h"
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

// The type of a pointer to `type` (int or char): each pointer's code follows
// its base type's.
constexpr std::uint16_t PointerTo(std::uint16_t type) { return static_cast<std::uint16_t>(type + 1); }

// Flag bits of TVariable::Flags.
enum class TVarFlag : std::uint8_t {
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

// The texts of a record are interned (see Intern): records that share a
// text share its one copy, and a record stays small.
struct TVariable {
  std::string_view IntName;  // assembler operand: a name, "[BP-n]", "[BP+n]"
  std::string_view Name;     // source name (mangled for hidden static records)
  std::string_view Value;    // initial value of global data, as assembler text
  std::uint16_t Type = tNone;
  std::uint16_t Size = 0;
  TFuncInfo* FuncInfo = nullptr;  // functions only; see NewFuncInfo
  std::uint8_t Level = 0;
  std::uint8_t Flags = 0;
  // The row of the -v listing last made for this global, plus 1 (see
  // TDeclState::ListedRows); 0: none yet.
  std::uint32_t ListedRow = 0;
  TVariable* Next = nullptr;  // next record from the head of the table
  TVariable* NextOfName = nullptr;  // next record of the same name, in table order
  TNameIndex::TEntry* Entry = nullptr;  // the name's entry, which leads to its chain

  bool Has(TVarFlag flag) const { return (Flags & static_cast<std::uint8_t>(flag)) != 0; }
  void Set(TVarFlag flag, bool on) {
    const auto bit = static_cast<std::uint8_t>(flag);
    Flags = static_cast<std::uint8_t>(on ? (Flags | bit) : (Flags & ~bit));
  }
};

// A listener to the variable table for a program built on the compiler
// (vktrun's debugger): Defined when a record enters the table, Final when
// it is complete and about to leave (a block's locals and parameters as
// the block closes, the globals and functions as the epilogue is
// written).  Between the two the compiler may still set a record's
// operand (a parameter's frame slot, a static's hidden label).  The
// compilation holds it (TDeclState::DebugObserver, from TMoxCall); null:
// nobody listens.
struct TDebugObserver {
  virtual void Defined(const TVariable& v) = 0;
  virtual void Final(const TVariable& v) = 0;

 protected:
  ~TDebugObserver() = default;
};

// The first record of the table (innermost locals first, then globals and
// functions newest first, then hidden static records oldest first).
TVariable* VariableTableHead();

// A function's description, kept for the whole compilation.
TFuncInfo* NewFuncInfo();

// The one stored copy of `text`, valid for the whole compilation.
std::string_view Intern(std::string_view text);
// The operand of a frame slot, "[BP-n]" (below BP) or "[BP+n]", interned;
// every function reuses the same few.
std::string_view FrameOperand(char sign, std::uint16_t offset);

TVariable* AddVariable(std::string_view name, std::uint16_t type, std::uint16_t size, bool isStatic,
                       bool noAlloc);
// The first record from the head named `name` with Level <= maxLevel.
TVariable* FindVariable(std::string_view name, int maxLevel);
// The same for the name of name number `nameNumber` (a token's value).
TVariable* FindVariable(std::uint16_t nameNumber, int maxLevel);
// The first record from the head named `name` with Level >= minLevel.
TVariable* FindInScope(std::string_view name, int minLevel);

// The same for names held as TStrings.
inline std::string_view Intern(const TString& text) { return Intern(text.view()); }
inline std::string_view Intern(const char* text) { return Intern(std::string_view(text)); }
inline TVariable* FindVariable(const char* name, int maxLevel) { return FindVariable(std::string_view(name), maxLevel); }
inline TVariable* AddVariable(const TString& name, std::uint16_t type, std::uint16_t size, bool isStatic,
                              bool noAlloc) {
  return AddVariable(name.view(), type, size, isStatic, noAlloc);
}
inline TVariable* FindVariable(const TString& name, int maxLevel) { return FindVariable(name.view(), maxLevel); }
inline TVariable* FindInScope(const TString& name, int minLevel) { return FindInScope(name.view(), minLevel); }
// The records FindVariable and FindInScope have looked at in this compilation, a
// measure of their work that does not depend on the machine's load.
std::uint64_t VariableLookupSteps();
// Removes records from the head while their Level >= level.
void DropVariables(int level);
// True for a word that the assembler reads as a register, an operator or a
// directive (any letter case).
bool IsAsmReservedWord(std::string_view name);
// Stops with an error when `name`, written into the assembler file as it
// stands, would be read as such a word.
void RefuseAsmReservedName(std::string_view name);
