// The compiler driver: command line, file names, the order of the passes,
// the summary and the exit status.
#pragma once

#include <string>

#include <memory>
#include <vector>

#include "base/compilation.h"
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
};

// The entry of the compiler: the arguments after the program name, in, the
// exit status (0 or 1) out.  Every call is a compilation of its own, with
// its own state, so that compilations can run one after the other or side
// by side on several threads.  `outputDir` (a directory ending in a
// separator) receives the .asm, the token file and attach.lst in place of
// the source's directory; vktrun compiles into a scratch directory this
// way.  `result`, when given, receives what the caller may ask of the
// compilation after a success.  `includeDir` (a host directory ending in a
// separator) is where an included file is looked for when it is not found
// next to the main source file; vktrun puts the run-time library's header
// (vkt.h) there.
int MoxMain(int argc, const char* const* argv, const char* outputDir = nullptr,
            TMoxResult* result = nullptr, const char* includeDir = nullptr);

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
