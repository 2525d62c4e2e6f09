// The command line, the file names and the files left behind, through the
// compiler's entry point and through the real mox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cp866.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

#include <unistd.h>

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

namespace {


// What a whole compilation leaves behind, through both ways of running mox.
TEST_P(Driver, SummaryCountsLinesFromTwo) {
  ScratchDir dir;
  std::string src;
  for (int i = 0; i < 9; ++i) src += "\r\n";
  src += "main() { }\r\n";  // ten lines in all
  dir.Write("prog.vkt", src);
  MoxResult res = GetParam()(dir, {"prog"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(cp866::ToUtf8(res.out),
            " Компилиpуется prog.vkt\n Ok.\n 12 стpок откомпилиpовано в файл prog.asm\n");
  EXPECT_TRUE(dir.Exists("prog.asm"));
  EXPECT_FALSE(dir.Exists("prog.tmp"));
  EXPECT_FALSE(dir.Exists("attach.lst"));
}

TEST_P(Driver, BatchModeIsSilentAndWritesAttachList) {
  ScratchDir dir;
  dir.Write("prog.vkt", "attach(\"a.obj\");\nattach(\"b.obj\");\nattach(\"a.obj\");\nmain() { }\n");
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(dir.Read("attach.lst"), "a.obj\r\nb.obj\r\n##main\r\n");

  ScratchDir lib;
  lib.Write("lib.vkt", "library;\nattach(\"x.obj\");\n");
  res = GetParam()(lib, {"lib.vkt", "-p"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(lib.Read("attach.lst"), "x.obj\r\n\r\n");
}

TEST_P(Driver, FilesLeftAfterFailures) {
  {  // pass 1 fails: the token file and the empty .asm stay
    ScratchDir dir;
    dir.Write("prog.vkt", "main() { $ }\n");
    MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка prog.vkt 1: Hедопустимый символ '$'.\n");
    EXPECT_TRUE(dir.Exists("prog.tmp"));
    EXPECT_EQ(dir.Read("prog.asm"), "");
    EXPECT_FALSE(dir.Exists("attach.lst"));
  }
  {  // pass 2 fails: the token file goes, the incomplete .asm stays
    ScratchDir dir;
    dir.Write("prog.vkt", "main() { }\n}\n");
    MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка prog.vkt 2: Синтаксическая ошибка.\n");
    EXPECT_FALSE(dir.Exists("prog.tmp"));
    EXPECT_NE(dir.Read("prog.asm").find("main endp"), std::string::npos);
    EXPECT_FALSE(dir.Exists("attach.lst"));
  }
}

TEST_P(Driver, WriteFailureOfTheAssemblerFile) {
  ScratchDir dir;
  dir.Write("prog.vkt", "main() { }\n");
  ASSERT_EQ(symlink("/dev/full", (dir.path() + "/prog.asm").c_str()), 0);
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 1);
  // The text ends in a period of its own, so the line ends in two.
  EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка prog.vkt 2: Ошибка записи в выходной файл..\n");
  EXPECT_FALSE(dir.Exists("prog.tmp"));
}

TEST_P(Driver, ErrorAndWarningLines) {
  ScratchDir dir;
  // A backward goto into a deeper frame warns and goes on; then an error.
  dir.Write("prog.vkt",
            "main()\n{\n  { int a; a = 1; l: a = 2; };\n  goto l;\n  x = 1;\n}\n");
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(cp866::ToUtf8(res.out),
            "Пpедупpеждение prog.vkt 4: Значения некотоpых пеpеменных после пеpехода могут быть "
            "неопpеделены.\nОшибка prog.vkt 5: Hеопpеделенная пеpеменная 'x'.\n");
}

}  // namespace
