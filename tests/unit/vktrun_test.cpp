// vktrun's reading of main's result type, which decides whether main's AX
// is the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/vktrun.h"
#include "tests/unit/mox_run.h"

namespace {

struct MainCase {
  const char* source;
  bool hasResult;
};

class MainResultTest : public ::testing::TestWithParam<MainCase> {};

// main's record after the compilation decides, as the compiler saw it.
TEST_P(MainResultTest, ComesFromTheCompiledProgram) {
  ScratchDir dir;
  dir.Write("p.vkt", GetParam().source);
  ASSERT_EQ(RunMoxInProcess(dir, {"p.vkt"}).status, 0) << GetParam().source;
  EXPECT_EQ(vktrun::MainHasResult(), GetParam().hasResult) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MainResultTest,
    ::testing::Values(MainCase{"int main() { return 0; }", true}, MainCase{"char main()\n{}", true},
                      MainCase{"int *main() {}", true}, MainCase{"public int main(int argc, int *argv) {}", true},
                      MainCase{"main() { }", false}, MainCase{"int x;\nmain() {}", false},
                      MainCase{"char *s = \"int main(\";\nmain() {}", false},
                      MainCase{"declare main();\nint main() {}", false},
                      MainCase{"declare int main();\nmain() {}", true}));

// vktrun compiles with -d so that its map from addresses to source lines
// has the compiler's source-line comments: they must not change a single
// instruction of the programs that it runs.
std::string WithoutComments(const std::string& asmText) {
  std::istringstream in(asmText);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';' || line.rfind("?debug\tL ", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

TEST(DebugLines, ChangeNoInstructionOfTheRunPrograms) {
  namespace fs = std::filesystem;
  int compared = 0;
  for (const char* sub : {"tests/run", "examples"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VKT_SOURCE_DIR) / sub)) {
      if (entry.path().extension() != ".vkt") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream source;
      source << in.rdbuf();
      ScratchDir dir;
      dir.Write("p.vkt", source.str());
      if (fs::exists(entry.path().parent_path() / "inputs"))
        fs::copy(entry.path().parent_path() / "inputs", fs::path(dir.path()) / "inputs", fs::copy_options::recursive);
      MoxResult plain = RunMoxInProcess(dir, {"p.vkt"});
      std::string plainAsm = dir.Read("p.asm");
      MoxResult debug = RunMoxInProcess(dir, {"-d", "p.vkt"});
      std::string debugAsm = dir.Read("p.asm");
      EXPECT_EQ(plain.status, debug.status) << entry.path();
      if (plain.status != 0) continue;
      EXPECT_NE(plainAsm, debugAsm) << entry.path() << ": -d wrote no comments";
      EXPECT_EQ(WithoutComments(plainAsm), WithoutComments(debugAsm)) << entry.path();
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
