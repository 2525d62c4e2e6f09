// The state of one compilation.
//
// MoxMain creates a TCompilation and installs it for its thread; every
// routine reaches the state of its own subsystem through it: Diag() and
// Options() here, Frontend(), Expr(), Stmt() and Decl() in the state header
// of each subsystem.  One thread-local pointer rather than a parameter on
// every routine: the routines keep the names and signatures by which they
// are known, the lower layers need not know the upper ones' state, and two
// threads compile side by side, each with a compilation of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/tstring.h"

// Called after every line EmitLine writes, with the observer's context, the
// line, and where the compiler took it from: the source file, its line and
// the procedure being compiled ("" outside one).  A program built on the
// compiler (vktrun) maps the program's code back to its source with it.
using TEmitLineObserver = void (*)(void* context, std::string_view line, std::string_view file,
                                   std::uint16_t sourceLine, std::string_view procedure);
struct TLineObserver {
  TEmitLineObserver call = nullptr;  // null: nobody listens
  void* context = nullptr;
};

// The places where the language gives a program a meaning its writer may
// not have meant and the compiler goes on without a word: mox says nothing
// of them, and its output does not depend on them; a program built on the
// compiler (vktrun) may warn.
enum class TSilentDecision : std::uint8_t {
  StraySymbol,      // a symbol where an operand belongs was skipped: subject
                    // the symbol, detail the operand taken in its place
  NumberCut,        // a number beyond 16 bits kept its low 16: subject its
                    // text as written, number the value kept
  CharCut,          // a char's initializer kept its low byte: subject the
                    // variable, number the value given
  ArrayInitDropped, // an array's initializer is not used: subject the array
  AssignCondition,  // the condition of if, while or for is an assignment:
                    // subject the statement's keyword
  RepeatedCase,     // a case value tested before in the same switch:
                    // number the value, otherLine where it was first
  AndAddress,       // '&' directly followed by a prefix '&' (a && b): an and
                    // with the next operand's address
};

struct TDecision {
  TSilentDecision what{};
  std::string_view file;  // the file and line where it was taken
  std::uint16_t line = 0;
  std::string_view subject, detail;  // CP866 bytes
  std::int32_t number = 0;
  std::uint16_t otherLine = 0;
};

// Told of each silent decision as it is taken.  The compilation holds it
// (TDiagState::Decisions, from TMoxCall); null: nobody listens, and the
// compiler looks for nothing.
struct TDecisionObserver {
  virtual void Decided(const TDecision& d) = 0;

 protected:
  ~TDecisionObserver() = default;
};

// Diagnostics: where messages go, where a message points, pass 1's stored failure, the open
// files that an error closes, and which files are read and written.
struct TDiagState {
  // Where console output goes: standard output when null, or a capture
  // (tests, vktrun).
  std::FILE* Console = nullptr;
  TLineObserver LineObserver;
  // The name of the procedure being compiled (the block stack's), which
  // the line observer is told; null when nobody listens.
  const TString* ProcName = nullptr;
  TDecisionObserver* Decisions = nullptr;
  TString SourceName;  // file name that diagnostics print
  std::uint16_t LineNo = 0;
  TString PassOneMessage;
  std::uint16_t PassOneFailed = 0;  // 255 once pass 1 has failed
  std::FILE* AsmFile = nullptr;     // nullptr when closed
  TOutputPlace AsmPlace;            // where AsmFile goes when closed
  // Assembler lines not yet written to AsmFile (see EmitLine): the bytes
  // from AsmBuffer.get() to AsmEnd, room up to AsmLimit.
  std::unique_ptr<char[]> AsmBuffer;
  char* AsmEnd = nullptr;
  char* AsmLimit = nullptr;
  std::FILE* TokenFile = nullptr;
  std::string TokenFileName;
  // The source line of the line being written when it is not LineNo (held-
  // back inline assembler text); 0 otherwise.
  std::uint16_t EmitSourceLine = 0;
  // The files read, the source and then each include: no file that the
  // compilation writes may be one of them.
  std::vector<TFileId> ReadFiles;
};

// Option flags (0 = off, 1 = on), fixed once the command line is read, and
// the working copy of -d that pass 1 switches off inside header files.
struct TOptions {
  std::uint16_t OptDebug = 0;        // -d: source-line comments
  std::uint16_t OptNoTD = 0;         // -g: no Turbo Debugger records
  std::uint16_t OptBreakpoints = 0;  // -t: breakpoint at the entry of main
  std::uint16_t OptVarInfo = 0;      // -v: variable tables in the .asm
  std::uint16_t OptBatch = 0;        // -p: batch mode, attach.lst
  std::uint16_t DebugLines = 0;
};

struct TFrontendState;
struct TExprState;
struct TStmtState;
struct TDeclState;

// The subsystems' states are created by the driver, which knows them all.
struct TCompilation {
  TDiagState diag;
  TOptions options;
  TFrontendState* frontend = nullptr;
  TExprState* expr = nullptr;
  TStmtState* stmt = nullptr;
  TDeclState* decl = nullptr;
  // The count of the compilation's work (see base/work.h).
  std::uint64_t workSteps = 0;
};

// The compilation that runs on this thread (nullptr between compilations).
extern constinit thread_local TCompilation* CurrentCompilation;

inline TDiagState& Diag() { return CurrentCompilation->diag; }
inline TOptions& Options() { return CurrentCompilation->options; }
