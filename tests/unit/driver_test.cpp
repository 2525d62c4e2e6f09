// The command line, the file names and the files left behind, through the
// compiler's entry point and through the real mox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cp866.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

namespace {

using Runner = MoxResult (*)(const ScratchDir&, const std::vector<std::string>&);

class Driver : public ::testing::TestWithParam<Runner> {};

std::string U(const char* utf8) { return cp866::FromUtf8(utf8); }

const char kMissingFile[] =
    "Ошибка: Hеуказано имя входного файла.\n\n  Введите mox /? для получения спpавки.\n";

TEST_P(Driver, CommandLine) {
  struct Row {
    std::vector<std::string> args;
    std::string out;  // exact console output; empty: the usage screen
  } rows[] = {
      {{}, ""},
      {{"/?"}, ""},
      {{"-?"}, ""},
      {{"-h"}, ""},
      {{"x.vkt", "-h"}, ""},
      {{"-v"}, U(kMissingFile)},
      {{"-H"}, U("Hевеpный паpаметp коммандной стpоки H")},
      {{"-dv"}, U("Hевеpный паpаметp коммандной стpоки dv")},
      {{"/"}, U("Hевеpный паpаметp коммандной стpоки ")},
      {{"prog.x"}, U(" Компилиpуется prog.x\nHевозможно откpыть входной файл 'prog.x'\n")},
      {{"prog"}, U(" Компилиpуется prog.vkt\nHевозможно откpыть входной файл 'prog.vkt'\n")},
      {{"prog."}, U(" Компилиpуется prog.\nHевозможно откpыть входной файл 'prog.'\n")},
      {{"a.b.c"}, U(" Компилиpуется a.b.c\nHевозможно откpыть входной файл 'a.b.c'\n")},
      {{"a.vkt", "b.vkt"}, U(" Компилиpуется b.vkt\nHевозможно откpыть входной файл 'b.vkt'\n")},
      {{"-p", "prog"}, U("Hевозможно откpыть входной файл 'prog.vkt'\n")},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write("a.vkt", "");
    MoxResult res = GetParam()(dir, r.args);
    std::string args;
    for (auto& a : r.args) args += a + " ";
    EXPECT_EQ(res.status, 1) << args;
    if (r.out.empty()) {
      EXPECT_NE(res.out.find(U(" Использование:\n  mox.exe [-d] [-t] [-v] <имя файла>\n")), std::string::npos)
          << args;
      EXPECT_NE(res.out.find(U("  -p Пакетный pежим\n")), std::string::npos) << args;
    } else {
      EXPECT_EQ(cp866::ToUtf8(res.out), cp866::ToUtf8(r.out)) << args;
    }
  }
}

// Where the .asm and .tmp go for each form of the argument.
TEST_P(Driver, FileNamesFollowTheArgument) {
  struct Row {
    std::string source, arg, asmName;
  } rows[] = {
      {"prog.vkt", "prog", "prog.asm"},
      {"prog.x", "prog.x", "prog.asm"},
      {"prog.", "prog.", "prog.asm"},
      {"src/prog.vkt", "src\\prog.vkt", "src/prog.asm"},
      {"src/prog.vkt", "./src/prog.vkt", "src/prog.asm"},
      {"a.b.c", "a.b.c", "a.asm"},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write(r.source, "");
    MoxResult res = GetParam()(dir, {r.arg});
    EXPECT_TRUE(dir.Exists(r.asmName)) << r.arg << "\n" << res.out;
    std::string tmp = r.asmName.substr(0, r.asmName.size() - 3) + "tmp";
    EXPECT_FALSE(dir.Exists(tmp)) << r.arg;  // deleted by the failing check for main
  }
}

TEST_P(Driver, FilesThatCannotBeCreated) {
  {
    ScratchDir dir;
    dir.Write("prog.vkt", "");
    dir.Write("prog.tmp/x", "");  // a directory where the token file would go
    MoxResult res = GetParam()(dir, {"prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, U(" Компилиpуется prog.vkt\nHевозможно создать вpеменный файл 'prog.tmp'\n"));
  }
  {
    ScratchDir dir;
    dir.Write("prog.vkt", "");
    dir.Write("prog.asm/x", "");
    MoxResult res = GetParam()(dir, {"prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, U(" Компилиpуется prog.vkt\nHевозможно создать выохдной файл 'prog.asm'\n"));
    EXPECT_TRUE(dir.Exists("prog.tmp"));  // left behind, empty
    EXPECT_EQ(dir.Read("prog.tmp"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(InProcess, Driver, ::testing::Values(&RunMoxInProcess));
INSTANTIATE_TEST_SUITE_P(Program, Driver, ::testing::Values(&RunMoxExe));

TEST(SplitFileName, ExtensionStartsInTheLastComponent) {
  struct Row {
    const char *arg, *dir, *base, *ext;
  } rows[] = {
      {"prog", "", "prog", "vkt"},         {"prog.", "", "prog", ""},
      {"./prog.vkt", "./", "prog", "vkt"}, {"src\\prog.vkt", "src\\", "prog", "vkt"},
      {"a.b.c", "", "a", "b.c"},           {"../x/y.z", "../x/", "y", "z"},
  };
  for (const Row& r : rows) {
    TFileParts p = SplitFileName(r.arg, "vkt");
    EXPECT_EQ(p.dir, r.dir) << r.arg;
    EXPECT_EQ(p.base, r.base) << r.arg;
    EXPECT_EQ(p.ext, r.ext) << r.arg;
  }
}

}  // namespace
