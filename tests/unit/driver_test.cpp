// The command line, the file names and the files left behind, through the
// compiler's entry point and through the real mox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/files.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

using Runner = MoxResult (*)(const ScratchDir&, const std::vector<std::string>&);

class Driver : public ::testing::TestWithParam<Runner> {};

// Test names say how mox ran: the same in every build, where the address
// of the runner is not.
std::string RunnerName(const ::testing::TestParamInfo<Runner>& info) {
  return info.param == &RunMoxInProcess ? "InProcess" : "Program";
}

std::string U(const char* utf8) { return cp866::FromUtf8(utf8); }

// The names in a directory, sorted.
std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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

// No spelling of the source's own name as an output, and no length of
// path, makes mox write over the source or delete it.
TEST_P(Driver, NeverWritesOverTheSource) {
  const std::string program = "main() { }\r\n";
  const std::string asmIsSource = U("Выходной файл 'prog.asm' является входным файлом\n");
  struct Row {
    std::vector<std::string> args;
    std::string source, out;
    void (*prepare)(const ScratchDir&);  // makes prog.vkt's outputs other names of it
  } rows[] = {
      {{"prog.asm"}, "prog.asm", U(" Компилиpуется prog.asm\n") + asmIsSource, nullptr},
      {{"./prog.asm"}, "prog.asm",
       U(" Компилиpуется ./prog.asm\nВыходной файл './prog.asm' является входным файлом\n"), nullptr},
      {{"prog.tmp"}, "prog.tmp", U(" Компилиpуется prog.tmp\nВременный файл 'prog.tmp' является входным файлом\n"),
       nullptr},
      {{"-p", "attach.lst"}, "attach.lst", U("Выходной файл 'attach.lst' является входным файлом\n"), nullptr},
      {{"prog.vkt"}, "prog.vkt", U(" Компилиpуется prog.vkt\n") + asmIsSource,
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/prog.vkt").c_str(), (d.path() + "/prog.asm").c_str()), 0); }},
      {{"prog.vkt"}, "prog.vkt", U(" Компилиpуется prog.vkt\n") + asmIsSource,
       [](const ScratchDir& d) { ASSERT_EQ(symlink("prog.vkt", (d.path() + "/prog.asm").c_str()), 0); }},
      {{"prog.vkt"}, "prog.vkt", U(" Компилиpуется prog.vkt\nВыходной файл 'prog.asm' является временным файлом\n"),
       [](const ScratchDir& d) { ASSERT_EQ(symlink("prog.tmp", (d.path() + "/prog.asm").c_str()), 0); }},
      {{"-p", "prog.vkt"}, "prog.vkt", U("Выходной файл 'attach.lst' является входным файлом\n"),
       [](const ScratchDir& d) { ASSERT_EQ(symlink("prog.vkt", (d.path() + "/attach.lst").c_str()), 0); }},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write(r.source, program);
    if (r.prepare != nullptr) r.prepare(dir);
    MoxResult res = GetParam()(dir, r.args);
    EXPECT_EQ(res.status, 1) << r.args.back();
    EXPECT_EQ(cp866::ToUtf8(res.out), cp866::ToUtf8(r.out)) << r.args.back();
    EXPECT_EQ(dir.Read(r.source), program) << r.args.back();
  }
}

// An include that is one of the outputs is refused where it is named; the
// assembler file is then dropped, so the included file keeps its text, and
// attach.lst is not written over an include.
TEST_P(Driver, IncludesThatAreOutputs) {
  const std::string included = "int x;\r\n";
  struct Row {
    std::string name, out;
    bool kept;  // the included file still holds its text (the token file's is gone)
  } rows[] = {
      {"prog.asm", "Ошибка prog.vkt 2: Подключаемый файл prog.asm является выходным файлом.\n", true},
      {"prog.tmp", "Ошибка prog.vkt 2: Подключаемый файл prog.tmp является временным файлом.\n", false},
      {"attach.lst", "Выходной файл 'attach.lst' является входным файлом\n", true},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write("prog.vkt", "\r\ninclude(" + r.name + ")\r\nmain() { }\r\n");
    dir.Write(r.name, included);
    MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
    EXPECT_EQ(res.status, 1) << r.name;
    EXPECT_EQ(cp866::ToUtf8(res.out), r.out) << r.name;
    if (r.kept) {
      EXPECT_EQ(dir.Read(r.name), included) << r.name;
    }
  }
  // Through another name of the file too.
  ScratchDir dir;
  dir.Write("prog.vkt", "include(inc.h)\r\nmain() { }\r\n");
  dir.Write("prog.asm", included);
  ASSERT_EQ(link((dir.path() + "/prog.asm").c_str(), (dir.path() + "/inc.h").c_str()), 0);
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка prog.vkt 1: Подключаемый файл inc.h является выходным файлом.\n");
  EXPECT_EQ(dir.Read("prog.asm"), included);
}

// An output name that holds something other than a regular file is
// refused at once: a FIFO would make mox wait for a reader, a device would
// swallow the output.
TEST_P(Driver, OutputsThatAreNotFiles) {
  enum Kind { kFifo, kDevice, kDirectory };
  struct Row {
    std::string name;
    Kind kind;
    std::string out;
  } rows[] = {
      {"prog.asm", kFifo, "Hевозможно создать выохдной файл 'prog.asm'\n"},
      {"prog.asm", kDevice, "Hевозможно создать выохдной файл 'prog.asm'\n"},
      {"prog.tmp", kFifo, "Hевозможно создать вpеменный файл 'prog.tmp'\n"},
      {"prog.tmp", kDevice, "Hевозможно создать вpеменный файл 'prog.tmp'\n"},
      {"attach.lst", kFifo, "Ошибка prog.vkt 2: Hевозможно откpыть файл 'attach.lst'.\n"},
      {"attach.lst", kDevice, "Ошибка prog.vkt 2: Hевозможно откpыть файл 'attach.lst'.\n"},
      {"attach.lst", kDirectory, "Ошибка prog.vkt 2: Hевозможно откpыть файл 'attach.lst'.\n"},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write("prog.vkt", "main() { }\r\n");
    std::string path = dir.path() + "/" + r.name;
    int made = r.kind == kFifo     ? mkfifo(path.c_str(), 0600)
               : r.kind == kDevice ? symlink("/dev/null", path.c_str())
                                   : mkdir(path.c_str(), 0700);
    ASSERT_EQ(made, 0);
    MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
    EXPECT_EQ(res.status, 1) << r.name << " " << r.kind;
    EXPECT_EQ(cp866::ToUtf8(res.out), r.out) << r.name << " " << r.kind;
  }
}

// File names are never cut: a path of 255 characters that ends in ".as"
// once had the .asm name cut to its own name.
TEST_P(Driver, LongPathsKeepTheirWholeName) {
  for (const std::string& ending : {std::string("p.as"), std::string("p.a"), std::string("p.vkt")}) {
    ScratchDir dir;
    std::string path;
    while (path.size() + 60 + ending.size() < 255) path += std::string(59, 'd') + "/";
    path += std::string(255 - path.size() - ending.size() - 1, 'e') + "/" + ending;
    ASSERT_EQ(path.size(), 255u);
    dir.Write(path, "main() { }\r\n");
    MoxResult res = GetParam()(dir, {"-p", path});
    EXPECT_EQ(res.status, 0) << cp866::ToUtf8(res.out);
    std::string asmPath = path.substr(0, path.rfind('.')) + ".asm";
    EXPECT_TRUE(dir.Exists(asmPath)) << asmPath;
    EXPECT_EQ(dir.Read(path), "main() { }\r\n");
  }
  // An include name longer than 255 characters opens the file it names.
  ScratchDir dir;
  std::string inc = std::string(200, 'i') + "/" + std::string(100, 'j') + ".vkt";
  dir.Write(inc, "main() { }\r\n");
  dir.Write(std::string(200, 'i') + "/" + std::string(100, 'j'), "garbage $");
  dir.Write("prog.vkt", "include(" + inc + ")\r\n");
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 0) << cp866::ToUtf8(res.out);
}

// A path starts with '/' here: only '/' and one letter is an option.
TEST_P(Driver, AbsolutePathIsAFileName) {
  ScratchDir dir;
  dir.Write("prog.vkt", "main() { }\r\n");
  MoxResult res = GetParam()(dir, {"-p", dir.path() + "/prog.vkt"});
  EXPECT_EQ(res.status, 0) << cp866::ToUtf8(res.out);
  EXPECT_TRUE(dir.Exists("prog.asm"));
}

// A FIFO, a directory or a device is refused at once: reading one would
// wait for a writer or never end.
TEST_P(Driver, SourcesThatAreNotFiles) {
  {
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir.path() + "/prog.vkt").c_str(), 0600), 0);
    MoxResult res = GetParam()(dir, {"prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, U(" Компилиpуется prog.vkt\nHевозможно откpыть входной файл 'prog.vkt'\n"));
  }
  {
    ScratchDir dir;
    dir.Write("prog.vkt/x", "");
    MoxResult res = GetParam()(dir, {"prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, U(" Компилиpуется prog.vkt\nHевозможно откpыть входной файл 'prog.vkt'\n"));
  }
  {
    ScratchDir dir;
    dir.Write("prog.vkt", "\r\ninclude(fifo)\r\nmain() { }\r\n");
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, U("Error prog.vkt 2: Ошибка подключения файла fifo\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Mox, Driver, ::testing::Values(&RunMoxInProcess, &RunMoxExe), RunnerName);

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

// A write that fails (here: past the limit of a file's size) is reported,
// and what was written takes the name, as after any failure.
TEST_P(Driver, WriteFailureOfTheAssemblerFile) {
  ScratchDir dir;
  dir.Write("prog.vkt", "main() { }\n");
  dir.Write("prog.asm", std::string(100000, 'Z'));
  // The token file stays below the limit; the assembler file does not.
  MoxResult res = RunWithFileSizeLimit(GetParam(), dir, {"-p", "prog.vkt"}, 512);
  EXPECT_EQ(res.status, 1);
  // The text ends in a period of its own, so the line ends in two.
  EXPECT_EQ(cp866::ToUtf8(res.out), "Ошибка prog.vkt 2: Ошибка записи в выходной файл..\n");
  EXPECT_FALSE(dir.Exists("prog.tmp"));
  std::string text = dir.Read("prog.asm");
  EXPECT_EQ(text.size(), 512u);
  EXPECT_EQ(text.find('Z'), std::string::npos);
}

// Lines are buffered, and a stop by an error keeps what was written before
// it, also past the first block of the buffer; a block is never cut short.
TEST_P(Driver, AnErrorKeepsTheLinesWrittenBeforeIt) {
  std::string source = "int main()\r\n{\r\n  int x;\r\n";
  for (int i = 0; i < 3000; ++i) source += "  x = x + " + std::to_string(i) + ";\r\n";
  source += "  y = 1;\r\n}\r\n";
  ScratchDir dir;
  dir.Write("prog.vkt", source);
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 1);
  std::string text = dir.Read("prog.asm");
  ASSERT_GT(text.size(), std::size_t{1} << 16);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find("add bx,2999\r\n"), std::string::npos);
  EXPECT_FALSE(dir.Exists("prog.tmp"));
}

// The assembler file is written apart and takes its name whole when the
// run ends, however it ends: the name then holds only what this run wrote,
// in a new file with a new file's mode.  Another (hard) link to the old file
// keeps the old text; a symbolic link stays and leads to the new file.
// An assembler file that its owner made read-only is not replaced, as it
// was not rewritten before.  (Root may write any file, so there is nothing
// to see when the tests run as root.)
TEST_P(Driver, AReadOnlyAssemblerFileStays) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  ScratchDir dir;
  dir.Write("prog.vkt", "main() { }\r\n");
  dir.Write("prog.asm", "old\r\n");
  ASSERT_EQ(chmod((dir.path() + "/prog.asm").c_str(), 0444), 0);
  MoxResult res = GetParam()(dir, {"-p", "prog.vkt"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(cp866::ToUtf8(res.out), "Hевозможно создать выохдной файл 'prog.asm'\n");
  EXPECT_EQ(dir.Read("prog.asm"), "old\r\n");
}

TEST_P(Driver, AnOldAssemblerFileIsReplacedWhole) {
  const std::string stale(200000, 'Z');
  struct Row {
    const char* what;
    std::string source;
    int status;
  } rows[] = {
      {"compiled", "int main()\n{\n  return 1;\n}\n", 0},
      {"pass 1 failed", "int main()\n{\n  return 1 $ 2;\n}\n", 1},
      {"pass 2 failed", "int main()\n{\n  x = 1;\n}\n", 1},
  };
  for (const Row& r : rows) {
    ScratchDir fresh, old;
    fresh.Write("prog.vkt", r.source);
    old.Write("prog.vkt", r.source);
    old.Write("real/prog.asm", stale);
    ASSERT_EQ(chmod((old.path() + "/real/prog.asm").c_str(), 0600), 0);
    ASSERT_EQ(link((old.path() + "/real/prog.asm").c_str(), (old.path() + "/other.asm").c_str()), 0);
    ASSERT_EQ(symlink("real/prog.asm", (old.path() + "/prog.asm").c_str()), 0);
    MoxResult a = GetParam()(fresh, {"-p", "prog.vkt"});
    MoxResult b = GetParam()(old, {"-p", "prog.vkt"});
    EXPECT_EQ(a.status, r.status) << r.what;
    EXPECT_EQ(b.status, r.status) << r.what;
    EXPECT_EQ(b.out, a.out) << r.what;
    std::string expected = fresh.Read("prog.asm");
    EXPECT_EQ(expected.find('Z'), std::string::npos) << r.what;
    EXPECT_EQ(old.Read("prog.asm"), expected) << r.what;
    EXPECT_EQ(old.Read("other.asm"), stale) << r.what;
    struct stat link, fresh_st, written;
    ASSERT_EQ(lstat((old.path() + "/prog.asm").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << r.what;
    ASSERT_EQ(stat((fresh.path() + "/prog.asm").c_str(), &fresh_st), 0);
    ASSERT_EQ(stat((old.path() + "/real/prog.asm").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode, fresh_st.st_mode) << r.what;
    // Nothing else is left beside it.
    EXPECT_EQ(Listing(old.path() + "/real"), std::vector<std::string>{"prog.asm"}) << r.what;
  }
}

// A stop while the output is written leaves the old file as it was (its
// text and its time) and nothing beside it, for a kill too: the new file
// has no name yet.  Where no anonymous file can be made (here: without
// /proc, so it could not be linked in), it is written under a temporary
// name of its own, which a catchable stop deletes.
TEST(OutputFile, AStopLeavesTheOldFile) {
  for (bool named : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL}) {
      if (named && sig == SIGKILL) continue;  // the temporary's name stays then
      ScratchDir dir;
      dir.Write("out.asm", std::string(100000, 'Z'));
      std::string path = dir.path() + "/out.asm";
      struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (named && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
          _exit(5);
        DiscardOutputOnStop();
        TOutputPlace place;
        std::FILE* f = OpenOutputFile(path, place);
        if (f == nullptr) _exit(3);
        if (named != !place.tempName.empty()) _exit(6);
        std::fwrite("new lines\r\n", 1, 11, f);
        raise(sig);
        _exit(4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (named && WIFEXITED(status) && WEXITSTATUS(status) == 5) {
        std::printf("(no mount namespace here: the named temporary is not tried)\n");
        break;
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
      EXPECT_EQ(dir.Read("out.asm"), std::string(100000, 'Z')) << sig;
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << sig;
      EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.asm"}) << named << " " << sig;
    }
  }
}

// The real mox killed while it writes a large assembler file: the last
// build's file is left as it was, not the new lines in front of its tail.
TEST(OutputFile, AKilledCompilationLeavesTheLastBuild) {
  std::string program = "int main()\r\n{\r\n  int x;\r\n";
  for (int i = 0; i < 100000; ++i) program += "  x = x + " + std::to_string(i) + ";\r\n";
  program += "}\r\n";
  // One statement's lines change.
  std::string edited = program;
  edited.replace(edited.find("x + 5000;"), 9, "x + 7777;");
  ScratchDir built;
  built.Write("prog.vkt", program);
  ASSERT_EQ(RunMoxExe(built, {"prog.vkt"}).status, 0);
  const std::string last = built.Read("prog.asm");
  for (int sig : {SIGKILL, SIGTERM}) {
    ScratchDir dir;
    dir.Write("prog.vkt", edited);
    dir.Write("prog.asm", last);
    std::string asmPath = dir.path() + "/prog.asm";
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, asmPath.c_str(), past, 0), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(MOX_EXE, MOX_EXE, "prog.vkt", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Stopped once its new assembler file holds some of the lines.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      usleep(500);
      for (const std::string& fd : Listing("/proc/" + std::to_string(pid) + "/fd")) {
        std::string at = "/proc/" + std::to_string(pid) + "/fd/" + fd;
        char target[4096];
        ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        std::string name = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
        if (!name.starts_with(dir.path() + "/")) continue;
        name = name.substr(dir.path().size() + 1);
        struct stat st;
        if (name != "prog.vkt" && name != "prog.tmp" && stat(at.c_str(), &st) == 0 && st.st_size > 0)
          writing = true;
      }
    }
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "mox ended before it wrote: " << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(dir.Read("prog.asm") == last) << sig;
    std::vector<std::string> left = Listing(dir.path());
    struct stat st;
    ASSERT_EQ(stat(asmPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << sig;
    // Perhaps the token file that pass 1 wrote, nothing else.
    std::vector<std::string> expected = {"prog.asm", "prog.tmp", "prog.vkt"};
    if (left.size() == 2) expected.erase(expected.begin() + 1);
    EXPECT_EQ(left, expected) << sig;
  }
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
