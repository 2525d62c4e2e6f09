// libFuzzer target: one compilation through the compiler's entry point.
//
//   FUZZ_INCLUDE unset: the input is one source file, compiled with the
//                       options of FUZZ_OPTIONS ("-p", or "-p -d -v -t").
//   FUZZ_INCLUDE set:   the input is a main file and, after the first line
//                       "%%", a second file written as inc.vkt and inc.h.
//
// Files go to a private temporary directory.  A status other than 0 or 1
// is a failure; a crash, a hang or a sanitizer report is found by libFuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/diag.h"
#include "driver/driver.h"

namespace {

std::string Dir;
std::FILE* Console = nullptr;

void WriteFile(const std::string& name, std::string_view bytes) {
  std::FILE* f = std::fopen((Dir + name).c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vkt-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  Dir = std::string(pattern) + "/";
  // The compiler's console output is not what is checked.
  Console = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_INCLUDE
  constexpr std::string_view kSplit = "\n%%\n";
  std::size_t split = input.find(kSplit);
  std::string_view second = split == std::string_view::npos ? "" : input.substr(split + kSplit.size());
  WriteFile("prog.vkt", input.substr(0, split));
  WriteFile("inc.vkt", second);
  WriteFile("inc.h", second);
#else
  WriteFile("prog.vkt", input);
#endif
  std::string source = Dir + "prog.vkt";
  std::vector<const char*> args = {FUZZ_OPTIONS};
  args.push_back(source.c_str());
  int status = MoxMain({.args = args, .outputDir = Dir.c_str(), .console = Console});
  if (status != 0 && status != 1) {
    std::fprintf(stderr, "mox ended with status %d\n", status);
    std::abort();
  }
  return 0;
}
