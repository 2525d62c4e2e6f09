// What a compilation tells its caller of main's result type, which decides
// under vktrun whether main's AX is the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/diag.h"
#include "driver/driver.h"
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
  std::string source = dir.path() + "/p.vkt";
  const char* args[] = {"-p", source.c_str()};
  std::string out = dir.path() + "/";
  TMoxResult result;
  std::FILE* console = std::tmpfile();
  ConsoleOut = console;
  int status = MoxMain(2, args, out.c_str(), &result);
  ConsoleOut = nullptr;
  std::fclose(console);
  ASSERT_EQ(status, 0) << GetParam().source;
  EXPECT_EQ(result.mainReturnsValue, GetParam().hasResult) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MainResultTest,
    ::testing::Values(MainCase{"int main() { return 0; }", true}, MainCase{"char main()\n{}", true},
                      MainCase{"int *main() {}", true}, MainCase{"public int main(int argc, int *argv) {}", true},
                      MainCase{"main() { }", false}, MainCase{"int x;\nmain() {}", false},
                      MainCase{"char *s = \"int main(\";\nmain() {}", false},
                      MainCase{"declare main();\nint main() {}", false},
                      MainCase{"declare int main();\nmain() {}", true}));

}  // namespace

#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

struct CommandCase {
  std::vector<std::string> args;
  int status;
  const char* stdoutHas;  // UTF-8, compared as CP866
};

class VktrunCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(VktrunCommandTest, ExitsCleanly) {
  ScratchDir dir;
  MoxResult r = RunProgram(VKTRUN_EXE, GetParam().args, "", dir.path());
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_NE(r.out.find(cp866::FromUtf8(GetParam().stdoutHas)), std::string::npos) << cp866::ToUtf8(r.out);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, VktrunCommandTest,
    ::testing::Values(
        // A compile error is mox's message on standard output and status 1.
        CommandCase{{"nothere.vkt"}, 1, "Hевозможно откpыть входной файл 'nothere.vkt'"},
        CommandCase{{"-x", "nothere.vkt"}, 1, "Hевеpный паpаметp коммандной стpоки x"},
        // vktrun's own mistakes: status 2, the text on standard error.
        CommandCase{{}, 2, ""}, CommandCase{{"--limit=0", "a.vkt"}, 2, ""},
        CommandCase{{"--limit", "a.vkt"}, 2, ""}, CommandCase{{"--frob", "a.vkt"}, 2, ""},
        CommandCase{{"--asm", "missing.asm"}, 2, ""}, CommandCase{{"--help"}, 0, "usage: vktrun"}));

}  // namespace
