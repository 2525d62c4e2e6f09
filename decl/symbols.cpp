#include "decl/symbols.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "driver/cp866.h"
#include "driver/diag.h"
#include "driver/driver.h"
#include "stmt/blocks.h"

std::uint16_t CurLevel = 0;
std::uint16_t StaticCount = 0;

namespace {

// The table is a list from the head (as the listings and the epilogue walk
// it); beside it every name has a chain of its records in the same order,
// so that a lookup costs the records of one name, not the whole table.
TVariable* Head = nullptr;
TVariable* Tail = nullptr;
std::unordered_map<std::string, std::deque<TVariable*>> Chains;

std::string Key(const TString& name) { return std::string(name.view()); }

std::uint16_t DefaultSize(std::uint16_t type) {
  switch (type) {
    case tFunction: return 0;
    case tWord:
    case tWordPtr:
    case tCharPtr: return 2;
    case tChar: return 1;
    default: Error("Hеподдеpживаемый тип"_cp866);
  }
}

// Words the assembler reads as registers, operators or directives, in any
// letter case.  A global, a function or an extern is written into the
// assembler file under its own name, where such a word would mean the
// register or the operator (`int cx[4]` read register CX); locals and
// statics get operands of their own and may bear them.  The 486 registers
// are there because the file selects that processor.
constexpr std::string_view kAsmReservedWords[] = {
    "ax", "bx", "cx", "dx", "si", "di", "bp", "sp", "al", "ah", "bl", "bh", "cl", "ch", "dl",
    "dh", "cs", "ds", "es", "ss", "fs", "gs", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp",
    "esp", "cr0", "cr2", "cr3", "dr0", "dr1", "dr2", "dr3", "dr6", "dr7", "tr3", "tr4", "tr5",
    "tr6", "tr7",
    // Operators and directives of the lines the compiler writes.
    "ptr", "offset", "byte", "word", "dword", "near", "far", "short", "seg", "label", "proc",
    "endp", "segment", "ends", "end", "group", "assume", "public", "extrn", "dup", "db", "dw",
    "dd", "length", "size", "type", "macro", "endm", "ifndef", "endif", "publicdll", "locals",
    "jumps", "use16", "dgroup", "_text", "_data", "_bss"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsAsmReservedWord(std::string_view name) {
  for (std::string_view word : kAsmReservedWords)
    if (EqualsIgnoringCase(name, word)) return true;
  return false;
}

void RefuseAsmReservedName(const TString& name) {
  if (IsAsmReservedWord(name.view()))
    Error("Имя '"_cp866 + name + "' зарезервировано ассемблером"_cp866);
}

TVariable* VariableTableHead() { return Head; }

TVariable* AddVariable(const TString& name, std::uint16_t type, std::uint16_t size, bool isStatic,
                       bool noAlloc) {
  if (!isStatic && FindInScope(name, CurLevel) != nullptr)
    Error("Повтоpяющееся имя пеpеменной"_cp866);
  if (CurLevel == 0 && !isStatic) RefuseAsmReservedName(name);
  // Held by a unique_ptr until it is linked in: Error may unwind first.
  auto owned = std::make_unique<TVariable>();
  TVariable* v = owned.get();
  v->Name = isStatic ? "_Static@" + Blocks.ProcName + "@" + name + "@" + NumStr(StaticCount) : name;
  v->Type = type;
  v->Size = size != 0 ? size : DefaultSize(type);
  v->Level = isStatic ? 0 : static_cast<std::uint8_t>(CurLevel);
  v->Set(Static, isStatic);
  if (CurLevel == 0) v->IntName = v->Name;
  if (CurLevel > 0) {
    if (v->Size & 1) {
      if (v->Size == 0xFFFF) Error("Слишком большой массив"_cp866);
      ++v->Size;
    }
    if (!isStatic && !noAlloc) {
      // Frame offsets are 16-bit: a frame beyond that would wrap around.
      if (Blocks.Current.Allocated + Blocks.Current.Pending + v->Size > 0xFFFF)
        Error("Слишком большой массив"_cp866);
      Blocks.Current.Pending += v->Size;
      std::uint16_t n = Blocks.Current.Allocated + Blocks.Current.Pending;
      v->IntName = "[BP-" + NumStr(n) + "]";
      if (DebugLines) EmitLine("  ; '" + v->Name + "'=" + v->IntName);
    } else {
      v->IntName = v->Name;
    }
    if (isStatic)
      EmitLine("  ; static variable '" + v->Name + "' will be allocated on global level");
    if (noAlloc) EmitLine("  ; '" + v->Name + "'= defination without allocation");
  }
  owned.release();  // the table owns it from here on
  auto& chain = Chains[Key(v->Name)];
  if (isStatic) {
    if (Tail != nullptr) Tail->Next = v;
    else Head = v;
    Tail = v;
    chain.push_back(v);
    v->IntName = v->Name;
    ++StaticCount;
  } else {
    v->Next = Head;
    Head = v;
    if (Tail == nullptr) Tail = v;
    chain.push_front(v);
  }
  v->Set(Declared, true);
  v->Set(Defined, true);
  v->Set(Extern, false);
  v->Set(Public, false);
  return v;
}

namespace {
thread_local std::uint64_t LookupSteps = 0;
}  // namespace

std::uint64_t VariableLookupSteps() { return LookupSteps; }

TVariable* FindVariable(const TString& name, int maxLevel) {
  ++LookupSteps;
  auto it = Chains.find(Key(name));
  if (it == Chains.end()) return nullptr;
  for (TVariable* v : it->second) {
    ++LookupSteps;
    if (v->Level <= maxLevel) return v;
  }
  return nullptr;
}

TVariable* FindInScope(const TString& name, int minLevel) {
  ++LookupSteps;
  auto it = Chains.find(Key(name));
  if (it == Chains.end()) return nullptr;
  for (TVariable* v : it->second) {
    ++LookupSteps;
    if (v->Level >= minLevel) return v;
  }
  return nullptr;
}

void DropVariables(int level) {
  while (Head != nullptr && Head->Level >= level && !Head->Has(Static)) {
    TVariable* v = Head;
    Head = v->Next;
    if (Tail == v) Tail = nullptr;
    auto it = Chains.find(Key(v->Name));
    it->second.pop_front();  // the dropped record is the newest of its name
    if (it->second.empty()) Chains.erase(it);
    delete v;
  }
}

void ResetSymbolTable() {
  while (Head != nullptr) {
    TVariable* v = Head;
    Head = v->Next;
    delete v;
  }
  Tail = nullptr;
  Chains.clear();
  CurLevel = 0;
  StaticCount = 0;
}
