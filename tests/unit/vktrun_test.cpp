// vktrun's reading of main's result type, which decides whether main's AX
// is the exit status.
#include <gtest/gtest.h>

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

}  // namespace

#include <string>
#include <vector>

#include "driver/cp866.h"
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
        CommandCase{{"--asm", "missing.asm"}, 2, ""}, CommandCase{{"--help"}, 0, "usage: vktrun"},
        // -o needs a file name and takes no program arguments.
        CommandCase{{"-o"}, 2, ""}, CommandCase{{"-o", ""}, 2, ""},
        CommandCase{{"-o", "p.com", "a.vkt", "arg"}, 2, ""}));

// -o writes the .COM image instead of running it: nothing of the program
// runs, the file starts with the start-up's jump, and a failed build or an
// unwritable name leaves no file behind.
TEST(VktrunOutput, WritesTheProgramWithoutRunningIt) {
  ScratchDir dir;
  dir.Write("p.vkt", "extern int puts(char *s);\nint main() { puts(\"ran\"); return 3; }\n");
  MoxResult r = RunProgram(VKTRUN_EXE, {"-o", "p.com", "p.vkt"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string image = dir.Read("p.com");
  ASSERT_GT(image.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(image[0]), 0xE9);

  // The file is replaced whole.
  dir.Write("p.vkt", "int main() { return 0; }\n");
  EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "p.com", "p.vkt"}, "", dir.path()).status, 0);
  EXPECT_NE(dir.Read("p.com"), image);
}

TEST(VktrunOutput, FailureLeavesNoFile) {
  ScratchDir dir;
  dir.Write("bad.vkt", "int main() { return 0 }\n");
  EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "bad.com", "bad.vkt"}, "", dir.path()).status, 1);
  EXPECT_FALSE(dir.Exists("bad.com"));
  dir.Write("p.vkt", "int main() { return 0; }\n");
  EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "no/such/dir/p.com", "p.vkt"}, "", dir.path()).status, 2);
  EXPECT_FALSE(dir.Exists("no"));
}

}  // namespace
