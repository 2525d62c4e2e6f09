// vktrun's warnings: the compiler tells a listener where it took a decision
// without a word that the program's writer may not have meant (a symbol
// skipped before an operand, a number cut to 16 bits, ...), and vktrun
// says so on standard error.  mox itself says nothing of them.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/compilation.h"
#include "run/build/compilermsg.h"

namespace vktrun {

// -Wall (the default), -Wno-NAME, -WNAME, -Werror.
struct WarningOptions {
  std::set<std::string> off;  // the names turned off
  bool error = false;         // a warning fails the build (status 1)
};

// The warnings' names, as -Wno-NAME takes them.
const std::vector<std::string_view>& WarningNames();

// Reads one -W option into `w`; false when `arg` names no warning.
bool ParseWarningOption(std::string_view arg, WarningOptions& w);

// Collects the compiler's silent decisions while it runs.
class WarningListener final : public TDecisionObserver {
 public:
  void Decided(const TDecision& d) override;

  // The warnings that `w` leaves on, by file (in the order the files were
  // first named) and line, as lines of text; `count` receives how many.
  std::string Text(const WarningOptions& w, const MessageStyle& style, int& count) const;

  // A decision as the listener keeps it: its texts copied, as the
  // compiler's go with the compilation.
  struct Entry {
    TSilentDecision what;
    std::string file;
    int line;
    std::string subject, detail;
    int number;
    int otherLine;
  };

 private:
  std::vector<Entry> entries_;
};

}  // namespace vktrun
