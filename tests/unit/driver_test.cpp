// The command line, the file names and the files left behind, through the
// compiler's entry point and through the real mox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/files.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Runner = MoxResult (*)(const ScratchDir&, const std::vector<std::string>&);

class Driver : public ::testing::TestWithParam<Runner> {};

// Test names say how mox ran: the same in every build, where the address
// of the runner is not.
std::string RunnerName(const ::testing::TestParamInfo<Runner>& info) {
  return info.param == &RunMoxInProcess ? "InProcess" : "Program";
}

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

// No spelling of the source's own name as the output, and no length of
// path, makes mox write over the source or delete it.
TEST_P(Driver, NeverWritesOverTheSource) {
  const std::string program = "main() { }\r\n";
  const std::string asmIsSource = U("Выходной файл 'prog.asm' является входным файлом\n");
  struct Row {
    std::string arg, out;
    void (*prepare)(const ScratchDir&);  // makes prog.vkt's outputs other names of it
  } rows[] = {
      {"prog.asm", U(" Компилиpуется prog.asm\n") + asmIsSource, nullptr},
      {"./prog.asm", U(" Компилиpуется ./prog.asm\nВыходной файл './prog.asm' является входным файлом\n"),
       nullptr},
      {"prog.tmp", U(" Компилиpуется prog.tmp\nВременный файл 'prog.tmp' является входным файлом\n"), nullptr},
      {"prog.vkt", U(" Компилиpуется prog.vkt\n") + asmIsSource,
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/prog.vkt").c_str(), (d.path() + "/prog.asm").c_str()), 0); }},
      {"prog.vkt", U(" Компилиpуется prog.vkt\n") + asmIsSource,
       [](const ScratchDir& d) { ASSERT_EQ(symlink("prog.vkt", (d.path() + "/prog.asm").c_str()), 0); }},
      {"prog.vkt", U(" Компилиpуется prog.vkt\nВыходной файл 'prog.asm' является временным файлом\n"),
       [](const ScratchDir& d) { ASSERT_EQ(symlink("prog.tmp", (d.path() + "/prog.asm").c_str()), 0); }},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    std::string source = r.arg == "prog.vkt" ? "prog.vkt" : r.arg.substr(r.arg.find('p'));
    dir.Write(source, program);
    if (r.prepare != nullptr) r.prepare(dir);
    MoxResult res = GetParam()(dir, {r.arg});
    EXPECT_EQ(res.status, 1) << r.arg;
    EXPECT_EQ(cp866::ToUtf8(res.out), cp866::ToUtf8(r.out)) << r.arg;
    EXPECT_EQ(dir.Read(source), program) << r.arg;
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

// An assembler file left by an earlier run holds only what this run
// writes, however the run ends, and a hard link to it sees the same.
TEST_P(Driver, AnOldAssemblerFileHoldsOnlyTheNewLines) {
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
    old.Write("prog.asm", stale);
    ASSERT_EQ(link((old.path() + "/prog.asm").c_str(), (old.path() + "/other.asm").c_str()), 0);
    MoxResult a = GetParam()(fresh, {"-p", "prog.vkt"});
    MoxResult b = GetParam()(old, {"-p", "prog.vkt"});
    EXPECT_EQ(a.status, r.status) << r.what;
    EXPECT_EQ(b.status, r.status) << r.what;
    EXPECT_EQ(b.out, a.out) << r.what;
    std::string expected = fresh.Exists("prog.asm") ? fresh.Read("prog.asm") : "";
    EXPECT_EQ(old.Read("prog.asm"), expected) << r.what;
    EXPECT_EQ(old.Read("other.asm"), expected) << r.what;
    EXPECT_EQ(expected.find('Z'), std::string::npos) << r.what;
  }
}

// A stop by a signal while an output file is rewritten leaves what was
// written, not the rest of the old file behind it, and stops the program
// as the signal does.
TEST(OutputFile, AStopCutsTheRewrittenFile) {
  for (int sig : {SIGINT, SIGTERM, SIGPIPE}) {
    ScratchDir dir;
    dir.Write("out.asm", std::string(100000, 'Z'));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CutOutputOnStop();
      std::FILE* f = OpenOutputFile(dir.path() + "/out.asm");
      if (f == nullptr) _exit(3);
      std::fwrite("new lines\r\n", 1, 11, f);
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_EQ(dir.Read("out.asm"), "new lines\r\n") << sig;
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
