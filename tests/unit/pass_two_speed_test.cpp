// Pass 2 stays linear in the size of the program: a function costs no more
// among 20 000 others than among 1 000.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/unit/mox_run.h"

namespace {

TEST(PassTwoSpeed, FunctionsDoNotSlowEachOtherDown) {
  auto perFunction = [](int functions, int runs) {
    ScratchDir dir;
    std::string s;
    for (int i = 0; i < functions; ++i)
      s += "int f" + std::to_string(i) + "(int a) { int b; b = a; return f" + std::to_string(i / 2) +
           "(b); }\r\n";
    s += "main() { }\r\n";
    dir.Write("p.vkt", s);
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
      auto start = std::chrono::steady_clock::now();
      MoxResult r = RunMoxInProcess(dir, {"-p", "p.vkt"});
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(r.status, 0) << r.out;
      best = std::min(best, took.count());
    }
    return best / functions;
  };
  double small = perFunction(1000, 5);
  double large = perFunction(20000, 2);
  // A walk of the variable table per lookup would make the large program
  // about twenty times slower per function; the bound leaves room for noise.
  EXPECT_LT(large, small * 4) << "per function: " << small * 1e6 << " us vs " << large * 1e6 << " us";
}

}  // namespace
