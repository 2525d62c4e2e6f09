/*
 * Writes the frame of the assembler file around the program's code. WritePrologue emits the
 * directives and segment lines and enters the predeclared run-time functions in the variable
 * table. ProcessProgram then reads top-level declarations until the end of input. WriteEpilogue
 * walks the final variable and string tables, emitting storage for globals and string constants,
 * the BSS arrays, and the public and extrn lines. The _DATA segment opened at the end of the
 * prologue is closed by the epilogue after the string constants.
 */
#include "stmt/layout.h"

#include "stmt/attach.h"
#include "decl/constants.h"
#include "decl/listing.h"
#include "decl/symbols.h"
#include "stmt/vardef.h"
#include "base/cp866.h"
#include "base/asmout.h"
#include "base/diag.h"
#include "base/options.h"
#include "frontend/tables.h"
#include "decl/reader.h"
#include "decl/state.h"
#include "stmt/state.h"
#include "frontend/state.h"


namespace {

// Each predeclared function takes one parameter of paramType and returns retType; isExtern decides
// whether the epilogue writes an extrn line for intName.
struct Predeclared {
  const char* name;
  const char* intName;
  std::uint16_t paramType, retType;
  bool isExtern;
};

// The run-time functions every program may call, in the order they are
// entered (each goes to the head of the table).
const Predeclared kPredeclared[] = {
    {"new", "_operator_new", tWord, tCharPtr, true},
    {"newi", "_operator_newi", tWord, tWordPtr, true},
    {"newc", "_operator_new", tWord, tCharPtr, true},
    {"delete", "_operator_delete", tCharPtr, tNone, true},
    {"exit", "_exit", tWord, tNone, true},
    {"iptr", "iptr", tWord, tWordPtr, false},
    {"cptr", "cptr", tWord, tCharPtr, false},
};

// A string constant as assembler data: printable runs quoted, every other
// character (a control character or the apostrophe) by its code.
void EmitStringData(std::string_view text) {
  // Example: "it's" becomes db 'it', then db 39D for the apostrophe, then db 's'.
  TString run;
  auto flush = [&run] {
    if (!run.Empty()) EmitLine("db '", run, "'");
    run = TString();
  };
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The comparison is unsigned, so bytes of 128 and above go into quoted runs with the printable
    // ASCII.
    if (c >= 32 && c != '\'') {
      // A line holds at most 255 characters: a long run goes out in parts.
      if (run.Length() == 250) flush();
      run += static_cast<char>(c);
    } else {
      flush();
      EmitLine("db ", NumStr(c), "D");
    }
  }
  flush();
}

}  // namespace

void WritePrologue() {
  EmitLine("");
  EmitLine("; **** Пpолог:"_cp866);
  EmitLine(".486p");
  EmitLine("JUMPS");
  EmitLine("LOCALS $$");
  if (!Options().OptNoTD) {
    EmitLine("\tifndef\t??version");
    EmitLine("?debug\tmacro");
    EmitLine("\tendm");
    EmitLine("publicdll macro name");
    EmitLine("\tpublic\tname");
    EmitLine("\tendm");
    EmitLine("\tendif");
    EmitLine("\t?debug\tV 300h");
    EmitLine("\t?debug\tS \"", Diag().SourceName, "\"");
    EmitLine("\t?debug\tC E9D065D12806544553542E43");
  }
  EmitLine("_BSS\tsegment word public use16 'BSS'");
  EmitLine("b@\tlabel\tbyte");
  EmitLine("b@w\tlabel\tword");
  EmitLine("_BSS\tends");
  EmitLine("_TEXT\tsegment byte public use16 'CODE'");
  EmitLine("_TEXT ends");
  EmitLine("DGROUP group _DATA");
  EmitLine("\tassume cs:_TEXT,ds:DGROUP");
  // Each entry is global (level 0) and both declared and defined, so the epilogue never reports it
  // as undefined, and none is public.
  for (const Predeclared& p : kPredeclared) {
    TVariable* v = AddVariable(std::string_view(p.name), tFunction, 0, false, true);
    v->Set(TVarFlag::Declared, true);
    v->Set(TVarFlag::Defined, true);
    v->Set(TVarFlag::Public, false);
    v->Set(TVarFlag::Extern, p.isExtern);
    v->Level = 0;
    v->IntName = p.intName;
    v->FuncInfo = NewFuncInfo();
    v->FuncInfo->ParamCount = 1;
    v->FuncInfo->ParamTypes[0] = p.paramType;
    v->FuncInfo->RetType = p.retType;
  }
  EmitLine("_DATA\tsegment word public use16 'DATA'");
  EmitLine(" @EmptyString label byte");
  EmitLine(" DB 0,0");
  EmitLine("");
  EmitLine("");
  EmitLine("; **** Пpогpамма:"_cp866);
}

void ProcessProgram() {
  for (;;) {
    GetToken();
    // Every top-level item starts at level 0, and inline assembler lines still pending are written
    // before the next item is parsed.
    Decl().CurLevel = 0;
    FlushAsmLines();
    if (Decl().Token.TokenType == ttEnd) break;
    if (Decl().Token.TokenType == ttKeyword) {
      std::uint16_t isPublic = 0, isExtern = 0;
      switch (Decl().Token.TokenValue) {
        case kwConst:
          ProcessConst();
          continue;
        case kwAttach:
          ProcessAttach();
          continue;
        // `library;` clears MainRequired, so neither "public main" nor the ##main line is written.
        case kwLibrary:
          GetToken();
          if (!IsSymbol(';')) Error("Пpопущена ';'"_cp866);
          Stmt().MainRequired = 0;
          continue;
        case kwDeclare:
          GetToken();
          // `declare public` and plain `declare` pass isDeclare; `declare extern` passes only
          // isExtern.
          if (IsKeyword(kwPublic)) {
            GetToken();
            ProcessVarDef({.isPublic = 1, .isDeclare = 1});
          } else if (IsKeyword(kwExtern)) {
            GetToken();
            ProcessVarDef({.isExtern = 1});
          } else {
            ProcessVarDef({.isDeclare = 1});
          }
          continue;
        default:
          break;
      }
      // The public and extern prefixes apply to a following name or to int or char; any other
      // keyword falls through to the syntax error.
      if (IsKeyword(kwPublic)) {
        isPublic = 1;
        GetToken();
      }
      if (IsKeyword(kwExtern)) {
        isExtern = 1;
        GetToken();
      }
      if (Decl().Token.TokenType != ttKeyword) {
        if (Decl().Token.TokenType != ttName) Error("Синтаксическая ошибка"_cp866);
        ProcessVarDef({.isExtern = isExtern, .isPublic = isPublic});
        continue;
      }
      if (IsKeyword(kwInt) || IsKeyword(kwChar)) {
        ProcessVarDef({.isExtern = isExtern, .isPublic = isPublic});
        continue;
      }
      // Any other keyword is no declaration.
    }
    // An empty ';' at top level is skipped.
    if (IsSymbol(';')) continue;
    if (Decl().Token.TokenType == ttName) {
      ProcessVarDef({});
      continue;
    }
    Error("Синтаксическая ошибка"_cp866);
  }
  if (Options().OptVarInfo) ListVariables();
}

void WriteEpilogue() {
  // The observer sees every variable in its final state before any storage is written.
  if (TDebugObserver* observer = Decl().DebugObserver; observer != nullptr)
    for (TVariable* v = VariableTableHead(); v != nullptr; v = v->Next) observer->Final(*v);
  EmitLine("");
  EmitLine("; *** Эпилог:"_cp866);
  EmitLine(";    *** Глобальные пеpеменные:"_cp866);
  for (TVariable* v = VariableTableHead(); v != nullptr; v = v->Next) {
    if (v->Type == tFunction) continue;
    if (v->Level != 0) Error("Internal error. Local variable allocated as global");
    if (!v->Has(TVarFlag::Declared)) Error("Internal error. Variable isn't declared");
    if (v->Type == tData) continue;
    // A variable of another module gets no storage here, only its name.
    if (v->Has(TVarFlag::Extern)) continue;
    // A char static has a two-byte slot but is read and written as a byte.
    bool byte = v->Size == 1 || v->Type == tChar;
    EmitLine(v->IntName, (byte ? " label byte" : " label word"));
    EmitLine((byte ? "DB " : "DW "), v->Value);
  }
  EmitLine(";    *** Стpоковые константы:"_cp866);
  for (std::size_t k = 0; k < Frontend().StringTable.size(); ++k) {
    const TStringConst& s = Frontend().StringTable[k];
    // Strings used as module names by attach get no data.
    if (s.UsedAsName) continue;
    EmitLine(StringLabel(static_cast<std::uint16_t>(k)), " label byte");
    EmitStringData(s.Text);
    EmitLine("db 0");
  }
  EmitLine("_DATA ends");
  EmitLine(";    *** Hеинициализиpованные массивы:"_cp866);
  EmitLine("_BSS\tsegment word public use16 'BSS'");
  for (TVariable* v = VariableTableHead(); v != nullptr; v = v->Next) {
    // Arrays go to BSS as Size uninitialized bytes; an extern array gets no storage here.
    if (v->Type != tData || v->Has(TVarFlag::Extern)) continue;
    EmitLine(v->IntName, (v->Size == 1 ? " label byte" : " label word"));
    EmitLine("DB ", NumStr(v->Size), " dup (?)");
  }
  EmitLine("_BSS\tends");
  EmitLine(";    *** Объявления:"_cp866);
  if (Stmt().MainRequired) {
    EmitLine("public main");
    EmitLine("extrn __setargv__:far");
  }
  for (TVariable* v = VariableTableHead(); v != nullptr; v = v->Next) {
    if (v->Type == tFunction) {
      if (v->Level != 0) Error("Internal error. Local function allocated as global");
      if (!v->Has(TVarFlag::Declared)) Error("Internal error. Function isn't declared");
      // A function that is declared but neither defined nor extern stops the compilation here.
      if (!v->Has(TVarFlag::Defined) && !v->Has(TVarFlag::Extern))
        Error("Функция '"_cp866 + v->Name + " ' объявлена но не опpеделена"_cp866);
      if (v->Has(TVarFlag::Public)) EmitLine("public ", v->IntName);
      if (v->Has(TVarFlag::Extern)) EmitLine("extrn ", v->IntName, ":near");
    } else if (v->Type != tData && v->Level == 0) {
      // Global variables shared with other modules.
      if (v->Has(TVarFlag::Public)) EmitLine("public ", v->IntName);
      // An extern global is declared with the width its size implies: ":byte" for size 1,
      // otherwise ":word".
      if (v->Has(TVarFlag::Extern)) EmitLine("extrn ", v->IntName, (v->Size == 1 ? ":byte" : ":word"));
    }
  }
  EmitLine("end");
}

