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

#include <filesystem>

#include "base/diag.h"
#include "driver/driver.h"

namespace {

// What vktrun asks of the compiler: an include found in the library's
// directory when it is not next to the program (the program's own file
// first), and the source line of every call.
TEST(VktrunCompile, FindsTheLibraryHeaderAndRecordsCalls) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() + "/lib");
  dir.Write("lib/vkt.h", "extern int puts(char *s);\n");
  dir.Write("lib/own.h", "extern int wrong();\n");
  dir.Write("own.h", "extern int mine(int n);\n");
  dir.Write("p.vkt",
            "include(vkt.h)\ninclude(own.h)\nint main()\n{\n  puts(\"x\");\n  return mine(\n  2);\n}\n");
  std::string lib = dir.path() + "/lib/";
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::FILE* quiet = std::tmpfile();
  std::FILE* saved = ConsoleOut;
  ConsoleOut = quiet;
  const char* args[] = {"p.vkt"};
  TMoxResult result;
  int status = MoxMain(1, args, nullptr, &result, lib.c_str());
  ConsoleOut = saved;
  std::fclose(quiet);
  std::filesystem::current_path(old);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(result.callSites.size(), 2u);
  EXPECT_EQ(result.callSites[0].name, "puts");
  EXPECT_EQ(result.callSites[0].file, "p.vkt");
  EXPECT_EQ(result.callSites[0].line, 5);
  EXPECT_EQ(result.callSites[1].name, "mine");
  EXPECT_EQ(result.callSites[1].line, 7);

  // mox alone has no library directory.
  std::filesystem::current_path(dir.path());
  quiet = std::tmpfile();
  ConsoleOut = quiet;
  status = MoxMain(1, args);
  ConsoleOut = saved;
  std::fclose(quiet);
  std::filesystem::current_path(old);
  EXPECT_EQ(status, 1);
}

}  // namespace
