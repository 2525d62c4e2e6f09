// libFuzzer target: one run of asmmsg (FUZZ_ASMMSG) or lnkmsg over the input
// as its standard input.  The exit status must be 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "filters/filterio.h"

namespace {
std::FILE* Console = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Rewritten lines are not what is checked: standard output and the
  // console go nowhere.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  Console = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr) std::abort();
  std::fwrite(data, 1, size, in);
  std::rewind(in);
  filterio::ResetOutput(Console);
#ifdef FUZZ_ASMMSG
  int status = RunAsmmsg(in);
#else
  int status = RunLnkmsg(in);
#endif
  std::fclose(in);
  if (status != 0) std::abort();
  return 0;
}
