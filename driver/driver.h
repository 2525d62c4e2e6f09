// The compiler driver: command line, file names, the order of the passes,
// the summary and the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/compilation.h"
#include "decl/symbols.h"
#include "expr/state.h"

// What a caller may want to know of a compilation after it ended.
struct TMoxResult {
  // main returns a value (it has a result type, or there is no main).
  bool mainReturnsValue = true;
  // Every call the compilation wrote, in order.
  std::vector<TCallSite> callSites;
  // The modules that `attach` named, in order of first appearance.
  std::vector<std::string> attachedModules;
  // The host path of every included file that was opened, in order.
  std::vector<std::string> includedFiles;
  // The compilation's count of its work (base/work.h) and of the records
  // its variable lookups looked at: measures of its cost that do not
  // depend on the machine's load.
  std::uint64_t workSteps = 0;
  std::uint64_t variableLookups = 0;
};

// What a caller gives a compilation besides its command line.
struct TMoxCall {
  // The arguments after the program name.
  std::span<const char* const> args{};
  // A directory ending in a separator that receives the .asm, the token
  // file and attach.lst in place of the source's directory; vktrun
  // compiles into a scratch directory this way.
  const char* outputDir = nullptr;
  // A host directory ending in a separator where an included file is
  // looked for when it is not found next to the main source file; vktrun
  // puts the run-time library's header (vkt.h) there.
  const char* includeDir = nullptr;
  // Where the compiler's console output goes: standard output when null.
  std::FILE* console = nullptr;
  // Told of every assembler line written (vktrun's line map).
  TLineObserver lineObserver{};
  // Told of every variable record as it enters the table and once it is
  // complete (vktrun's debug record).
  TDebugObserver* debugObserver = nullptr;
  // Told of every decision the compiler takes without a word where the
  // program may not mean it (vktrun's warnings).
  TDecisionObserver* decisionObserver = nullptr;
  // Receives what the caller may ask of the compilation after it ended.
  TMoxResult* result = nullptr;
};

// The entry of the compiler: the exit status (0 or 1).  Every call is a
// compilation of its own, with all its state in its compilation object, so
// that compilations can run one after the other or side by side on several
// threads.
int MoxMain(const TMoxCall& call);

// Pass 1 of the current compilation: the source file (Frontend().SourceFile)
// to the token file (Diag().TokenFile), both open; closes the source and
// the includes.  False when it failed; Diag().PassOneMessage says why.
bool PassOne();

// A fresh compilation, installed for this thread while the object lives:
// MoxMain makes one, and so do tests that drive a single pass.
class TCompilationScope {
 public:
  TCompilationScope();
  ~TCompilationScope();
  TCompilationScope(const TCompilationScope&) = delete;
  TCompilationScope& operator=(const TCompilationScope&) = delete;

 private:
  std::unique_ptr<TFrontendState> frontend_;
  std::unique_ptr<TExprState> expr_;
  std::unique_ptr<TStmtState> stmt_;
  std::unique_ptr<TDeclState> decl_;
  TCompilation compilation_;
  TCompilation* previous_;
};
