// Pass 2 stays linear in the size of the program: a function costs no more
// work among 20 000 others than among 1 000.  The work is counted (records
// the variable lookups look at), not timed, so a loaded machine cannot fail
// the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/unit/mox_run.h"

namespace {

TEST(PassTwoSpeed, FunctionsDoNotSlowEachOtherDown) {
  auto perFunction = [](int functions) {
    ScratchDir dir;
    std::string s;
    for (int i = 0; i < functions; ++i)
      s += "int f" + std::to_string(i) + "(int a) { int b; b = a; return f" + std::to_string(i / 2) +
           "(b); }\r\n";
    s += "main() { }\r\n";
    dir.Write("p.vkt", s);
    MoxResult r = RunMoxInProcess(dir, {"-p", "p.vkt"});
    EXPECT_EQ(r.status, 0) << r.out;
    return static_cast<double>(r.variableLookups) / functions;
  };
  double small = perFunction(1000);
  double large = perFunction(20000);
  ASSERT_GT(small, 1.0) << "the lookups are not counted";
  // A walk of the variable table per lookup would make each function of the
  // large program look at thousands of records.
  EXPECT_LT(large, small * 1.5) << "records looked at per function: " << small << " vs " << large;
}

}  // namespace
