#include "decl/symbols.h"

#include <memory>
#include <string_view>
#include <unordered_set>

#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/options.h"
#include "base/work.h"
#include "decl/constants.h"
#include "frontend/tables.h"
#include "decl/blocks.h"
#include "decl/state.h"


namespace {

// The table is a list from the head (as the listings and the epilogue walk
// it); beside it every name has a chain of its records in the same order,
// so that a lookup costs the records of one name, not the whole table.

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

}  // namespace

bool IsAsmReservedWord(std::string_view name) {
  // Every word is two to nine letters long: a longer or shorter name is
  // none; another is looked up in lower case.
  if (name.size() < 2 || name.size() > 9) return false;
  static const std::unordered_set<std::string_view> kWords(std::begin(kAsmReservedWords),
                                                           std::end(kAsmReservedWords));
  char lower[9];
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return kWords.count(std::string_view(lower, name.size())) != 0;
}

void RefuseAsmReservedName(std::string_view name) {
  if (IsAsmReservedWord(name))
    Error("Имя '"_cp866 + name + "' зарезервировано ассемблером"_cp866);
}

TVariable* VariableTableHead() { return Decl().Head; }

std::string_view Intern(std::string_view text) { return EnterText(text)->text; }

TFuncInfo* NewFuncInfo() { return Decl().FuncInfos.New(); }

std::string_view FrameOperand(char sign, std::uint16_t offset) {
  std::vector<std::string_view>& known = sign == '-' ? Decl().FrameBelow : Decl().FrameAbove;
  if (offset >= known.size()) known.resize(offset + 1u);
  if (known[offset].empty()) known[offset] = Intern(("[BP" + TString(sign) + NumStr(offset) + "]").view());
  return known[offset];
}

namespace {

TDeclState::TChain* ChainOf(const TNameEntry* e) {
  if (e == nullptr || e->link < 0) return nullptr;
  return &Decl().Chains[static_cast<std::size_t>(e->link)];
}

// The chain of the records named `name`, or null when none is.
TDeclState::TChain* ChainOf(std::string_view name) { return ChainOf(FindText(name)); }

// The chain of the entry, made when it has none.
TDeclState::TChain& MakeChain(TNameEntry* e) {
  if (e->link < 0) {
    // Room for many names at once: the chain heads seldom move.
    if (Decl().Chains.empty()) Decl().Chains.reserve(1 << 16);
    e->link = static_cast<std::int32_t>(Decl().Chains.size());
    Decl().Chains.emplace_back();
  }
  return Decl().Chains[static_cast<std::size_t>(e->link)];
}

// The first record of the chain whose level passes `fits`.
template <typename Fits>
TVariable* FindIn(TDeclState::TChain* chain, Fits fits) {
  for (TVariable* v = chain != nullptr ? chain->first : nullptr; v != nullptr; v = v->NextOfName) {
    ++Decl().LookupSteps;
    CountWork();
    if (fits(v->Level)) return v;
  }
  return nullptr;
}

TVariable* FindFrom(TDeclState::TChain* chain, int maxLevel) {
  return FindIn(chain, [maxLevel](int level) { return level <= maxLevel; });
}

TVariable* FindInScopeFrom(TDeclState::TChain* chain, int minLevel) {
  return FindIn(chain, [minLevel](int level) { return level >= minLevel; });
}

}  // namespace

TVariable* AddVariable(std::string_view name, std::uint16_t type, std::uint16_t size, bool isStatic,
                       bool noAlloc) {
  // Names are cut to 255 characters, like every text.
  TNameEntry* entry = EnterText(name.substr(0, TString::kMax));
  if (!isStatic) {
    ++Decl().LookupSteps;
    if (FindInScopeFrom(ChainOf(entry), Decl().CurLevel) != nullptr) Error("Повтоpяющееся имя пеpеменной"_cp866);
  }
  if (Decl().CurLevel == 0 && !isStatic) RefuseAsmReservedName(name);
  TVariable record;
  TVariable* v = &record;
  if (isStatic)
    entry = EnterText(("_Static@" + Decl().Blocks.ProcName + "@" + name + "@" + NumStr(Decl().StaticCount)).view());
  v->Name = entry->text;
  v->Entry = entry;
  v->Type = type;
  v->Size = size != 0 ? size : DefaultSize(type);
  v->Level = isStatic ? 0 : static_cast<std::uint8_t>(Decl().CurLevel);
  v->Set(TVarFlag::Static, isStatic);
  if (Decl().CurLevel == 0) v->IntName = v->Name;
  if (Decl().CurLevel > 0) {
    if (v->Size & 1) {
      if (v->Size == 0xFFFF) Error("Слишком большой массив"_cp866);
      ++v->Size;
    }
    if (!isStatic && !noAlloc) {
      // Frame offsets are 16-bit: a frame beyond that would wrap around.
      if (Decl().Blocks.Current.Allocated + Decl().Blocks.Current.Pending + v->Size > 0xFFFF)
        Error("Слишком большой массив"_cp866);
      Decl().Blocks.Current.Pending += v->Size;
      std::uint16_t n = Decl().Blocks.Current.Allocated + Decl().Blocks.Current.Pending;
      v->IntName = FrameOperand('-', n);
      if (Options().DebugLines) EmitLine("  ; '", v->Name, "'=", v->IntName);
    } else {
      v->IntName = v->Name;
    }
    if (isStatic)
      EmitLine("  ; static variable '", v->Name, "' will be allocated on global level");
    if (noAlloc) EmitLine("  ; '", v->Name, "'= defination without allocation");
  }
  // Built on the stack first: Error may unwind before the table owns it.
  v = Decl().Records.New(std::move(record));
  TDeclState::TChain& chain = MakeChain(entry);
  if (isStatic) {
    if (Decl().Tail != nullptr) Decl().Tail->Next = v;
    else Decl().Head = v;
    Decl().Tail = v;
    if (chain.last != nullptr) chain.last->NextOfName = v;
    else chain.first = v;
    chain.last = v;
    v->IntName = v->Name;
    ++Decl().StaticCount;
  } else {
    v->Next = Decl().Head;
    Decl().Head = v;
    if (Decl().Tail == nullptr) Decl().Tail = v;
    v->NextOfName = chain.first;
    chain.first = v;
    if (chain.last == nullptr) chain.last = v;
  }
  v->Set(TVarFlag::Declared, true);
  v->Set(TVarFlag::Defined, true);
  v->Set(TVarFlag::Extern, false);
  v->Set(TVarFlag::Public, false);
  if (Decl().DebugObserver != nullptr) Decl().DebugObserver->Defined(*v);
  return v;
}

std::uint64_t VariableLookupSteps() { return Decl().LookupSteps; }

TVariable* FindVariable(std::string_view name, int maxLevel) {
  ++Decl().LookupSteps;
  return FindFrom(ChainOf(name), maxLevel);
}

TVariable* FindVariable(std::uint16_t nameNumber, int maxLevel) {
  ++Decl().LookupSteps;
  return FindFrom(ChainOf(NameEntry(nameNumber)), maxLevel);
}

TVariable* FindInScope(std::string_view name, int minLevel) {
  ++Decl().LookupSteps;
  return FindInScopeFrom(ChainOf(name), minLevel);
}

void DropVariables(int level) {
  while (Decl().Head != nullptr && Decl().Head->Level >= level && !Decl().Head->Has(TVarFlag::Static)) {
    TVariable* v = Decl().Head;
    Decl().Head = v->Next;
    if (Decl().Tail == v) Decl().Tail = nullptr;
    // The dropped record is the newest of its name: the first of its chain.
    TDeclState::TChain* chain = ChainOf(v->Entry);
    chain->first = v->NextOfName;
    if (chain->last == v) chain->last = nullptr;
    if (Decl().DebugObserver != nullptr) Decl().DebugObserver->Final(*v);
    Decl().Records.Delete(v);
  }
}

TDeclState::~TDeclState() {
  while (Head != nullptr) {
    TVariable* v = Head;
    Head = v->Next;
    Records.Delete(v);
  }
}
