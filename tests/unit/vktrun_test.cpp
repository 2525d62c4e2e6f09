// What a compilation tells its caller of main's result type, which decides
// under vktrun whether main's AX is the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/diag.h"
#include "driver/driver.h"
#include "run/loader/loader.h"
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>
#include "run/build/library.h"
#include "run/build/link.h"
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
  std::string source = dir.path() + "/p.vkt";
  const char* args[] = {"-p", source.c_str()};
  std::string out = dir.path() + "/";
  TMoxResult result;
  std::FILE* console = std::tmpfile();
  int status = MoxMain({.args = args, .outputDir = out.c_str(), .console = console, .result = &result});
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

#include <cstdio>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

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

// A program carries the library's functions it calls and nothing else:
// declaring the whole library through vkt.h adds no byte, a call adds its
// function, and helpers that several functions share (the table of the
// character classes) come once.
TEST(VktrunOutput, CarriesOnlyTheLibraryFunctionsItCalls) {
  ScratchDir dir;
  auto size = [&](const std::string& decl, const std::string& body) {
    dir.Write("p.vkt", decl + "\nint main() { " + body + " return 0; }\n");
    EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "p.com", "p.vkt"}, "", dir.path()).status, 0) << body;
    // The bytes of code and data, without the zeros that put the data on
    // a 4 KB page of their own (from the end of the code, the word at
    // offset 3, to the next page).
    std::string image = dir.Read("p.com");
    std::size_t codeEnd = static_cast<unsigned char>(image.at(3)) | static_cast<unsigned char>(image.at(4)) << 8;
    return image.size() - (((codeEnd + 0xFFF) & ~std::size_t{0xFFF}) - codeEnd);
  };
  const std::string one = "extern int strlen(char *s);";
  std::size_t alone = size(one, "strlen(\"a\");");
  EXPECT_EQ(size("include(vkt.h)", "strlen(\"a\");"), alone);
  EXPECT_GT(size("include(vkt.h)", "strlen(\"a\"); qsort(0, 0, 2, 0);"), alone + 50);
  std::size_t upper = size("include(vkt.h)", "strlen(\"a\"); isupper(65);");
  EXPECT_GT(upper, alone + 128);
  EXPECT_LT(size("include(vkt.h)", "strlen(\"a\"); isupper(65); isgraph(65);"), upper + 40);
}

// Each function of the library comes alone with what it needs: a program
// that names only it builds (the code its family shares is there, and no
// function relies on another's block).
TEST(VktrunOutput, EveryLibraryNameBuildsAlone) {
  ScratchDir dir;
  std::set<std::string> names = vktrun::RuntimeExports(vktrun::LibraryText());
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    if (name == "main") continue;
    bool data = name == "errno" || name == "stdin" || name == "stdout" || name == "stderr";
    dir.Write("p.vkt", data ? "extern int " + name + ";\nint main() { return " + name + "; }\n"
                            : "extern int " + name + "();\nint main() { " + name + "(); return 0; }\n");
    EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "p.com", "p.vkt"}, "", dir.path()).status, 0) << name;
  }
}

TEST(VktrunOutput, FailureLeavesNoFile) {
  ScratchDir dir;
  dir.Write("bad.vkt", "int main() { return 0 }\n");
  EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "bad.com", "bad.vkt"}, "", dir.path()).status, 1);
  EXPECT_FALSE(dir.Exists("bad.com"));
  dir.Write("p.vkt", "int main() { return 0; }\n");
  EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", "no/such/dir/p.com", "p.vkt"}, "", dir.path()).status, 2);
  EXPECT_FALSE(dir.Exists("no"));
  // Neither the program's source nor a module's is overwritten.
  dir.Write("m.vkt", "attach(\"lib.obj\");\nint main() { return 0; }\n");
  dir.Write("lib.vkt", "library;\n");
  for (const char* target : {"m.vkt", "./lib.vkt"}) {
    EXPECT_EQ(RunProgram(VKTRUN_EXE, {"-o", target, "m.vkt"}, "", dir.path()).status, 2) << target;
  }
  EXPECT_EQ(dir.Read("m.vkt"), "attach(\"lib.obj\");\nint main() { return 0; }\n");
  EXPECT_EQ(dir.Read("lib.vkt"), "library;\n");
}

unsigned Word(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s.at(at)) | static_cast<unsigned>(static_cast<unsigned char>(s.at(at + 1))) << 8;
}

// The output name's extension chooses the form: .exe in any case an MZ
// program, anything else the .COM image.  The header is one a DOS loader
// takes: its size fields cover the file, the program starts at CS:IP 0:0
// with the start-up's jump, SS is DGROUP's paragraph, the only relocation
// entry is the word at code offset 5 that holds that paragraph too, and the
// allocation asks for the rest of DGROUP's 64 KB beyond its data.
TEST(VktrunOutput, ExeFormByTheName) {
  ScratchDir dir;
  dir.Write("p.vkt", "extern int puts(char *s);\nint main() { puts(\"ran\"); return 3; }\n");
  for (const char* name : {"p.exe", "P.EXE", "p.com.exe"}) {
    ASSERT_EQ(RunProgram(VKTRUN_EXE, {"-o", name, "p.vkt"}, "", dir.path()).status, 0) << name;
    std::string exe = dir.Read(name);
    ASSERT_GT(exe.size(), 0x40u) << name;
    EXPECT_EQ(exe.substr(0, 2), "MZ");
    std::size_t pages = Word(exe, 4), last = Word(exe, 2);
    EXPECT_EQ((pages - 1) * 512 + (last == 0 ? 512 : last), exe.size());
    EXPECT_EQ(Word(exe, 6), 1u);     // relocation entries
    std::size_t header = Word(exe, 8) * 16;
    EXPECT_EQ(Word(exe, 0x18), 0x1Cu);
    EXPECT_EQ(Word(exe, 0x1C), 5u);  // the entry: offset 5 of segment 0
    EXPECT_EQ(Word(exe, 0x1E), 0u);
    EXPECT_EQ(Word(exe, 0x14), 0u);  // IP
    EXPECT_EQ(Word(exe, 0x16), 0u);  // CS
    std::string image = exe.substr(header);
    EXPECT_EQ(static_cast<unsigned char>(image[0]), 0xE9);
    std::size_t dgroup = Word(image, 5);
    EXPECT_EQ(Word(exe, 0x0E), dgroup);  // SS
    EXPECT_EQ(Word(exe, 0x10), 0xFFFEu);  // SP
    ASSERT_LE(dgroup * 16, image.size());
    EXPECT_EQ(Word(exe, 0x0A), (0x10000 - (image.size() - dgroup * 16) + 15) / 16);
    EXPECT_EQ(Word(exe, 0x0C), 0xFFFFu);
    // The program's name is among DGROUP's data, not in the code.
    EXPECT_NE(image.find("ran", dgroup * 16), std::string::npos);
  }
  for (const char* name : {"p.com", "p.exe.com", "p.bin", "exe"}) {
    ASSERT_EQ(RunProgram(VKTRUN_EXE, {"-o", name, "p.vkt"}, "", dir.path()).status, 0) << name;
    EXPECT_EQ(static_cast<unsigned char>(dir.Read(name).at(0)), 0xE9) << name;
  }
}


}  // namespace

namespace {

// Programs of several modules: main.vkt attaches what it names; a.vkt and
// b.vkt are written when given.  A shared name defined twice or never, or
// one that the run-time library defines, stops the build (status 2) with a
// message that names the modules.
struct LinkCase {
  const char* main;
  const char* a;
  const char* b;
  int status;
  std::vector<const char*> stderrHas;
  const char* stdoutIs;
};

class VktrunLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(VktrunLinkTest, LinksOrNamesTheModules) {
  const LinkCase& c = GetParam();
  ScratchDir dir;
  dir.Write("main.vkt", c.main);
  if (c.a) dir.Write("a.vkt", c.a);
  if (c.b) dir.Write("b.vkt", c.b);
  DetachedResult r = RunProgramDetached(VKTRUN_EXE, {dir.path() + "/main.vkt"}, "");
  EXPECT_EQ(r.status, c.status) << r.err;
  for (const char* text : c.stderrHas) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
  if (c.stdoutIs) {
    EXPECT_EQ(r.out, c.stdoutIs);
  }
}

#define PRINTF "extern int printf(char *format, ...);\n"

INSTANTIATE_TEST_SUITE_P(
    Modules, VktrunLinkTest,
    ::testing::Values(
        // The complaint that started it: an import that nothing defines.  A
        // program of one module meant it for the run-time library.
        LinkCase{PRINTF "extern int twice(int n);\nint main() { printf(\"%d\", twice(2)); }\n", nullptr, nullptr, 2,
                 {"main.vkt:3: 'twice' is not in the run-time library"}, ""},
        LinkCase{PRINTF "extern int twice(int n);\nattach(\"a.obj\");\nint main() { printf(\"%d\", twice(2)); }\n",
                 "library;\nint twice(int n) { return n + n; }\n", nullptr, 2, {"symbol 'twice' is used in "}, ""},
        // An import that is declared but never used is no error, as with a
        // linker that resolves what is referenced.
        LinkCase{PRINTF "extern int twice(int n);\nint main() { printf(\"ok\"); }\n", nullptr, nullptr, 0, {}, "ok"},
        LinkCase{PRINTF "extern int f();\nattach(\"a.obj\");\nattach(\"b.obj\");\nint main() { printf(\"%d\", f()); }\n",
                 "library;\npublic int f() { return 1; }\n", "library;\npublic int f() { return 2; }\n", 2,
                 {"symbol 'f' is defined in both ", "a.vkt and ", "b.vkt"}, ""},
        LinkCase{PRINTF "public int main() { printf(\"x\"); }\nattach(\"a.obj\");\n",
                 "library;\npublic int main() { return 1; }\n", nullptr, 2, {"symbol 'main' is defined in both "}, ""},
        LinkCase{"extern int puts(char *s);\nattach(\"a.obj\");\nint main() { puts(\"x\"); }\n",
                 "library;\npublic int puts(char *s) { return 0; }\n", nullptr, 2,
                 {"symbol 'puts' is defined in both ", "a.vkt and the run-time library"}, ""},
        // Names that are not public are each module's own, functions too;
        // a module attached twice (and a cycle back to the main file) is
        // linked once.
        LinkCase{PRINTF "extern int g();\nextern int v;\nattach(\"a.obj\");\nattach(\"b.obj\");\nint calls = 1;\n"
                        "int f() { return 10; }\nint main() { printf(\"%d %d %d %d\", f(), g(), calls, v); }\n",
                 "library;\nattach(\"b.obj\");\nattach(\"main.obj\");\nint calls = 2;\nint f() { return 20; }\n"
                 "public int v = 7;\npublic int g() { return f() + calls; }\n",
                 "library;\nattach(\"a.obj\");\nint calls = 3;\nint f() { return 30; }\n", 0, {}, "10 22 1 7"},
        // A function that is not public may share a library function's
        // name: the module calls its own.
        LinkCase{"extern int putchar(int c);\nint puts(char *s) { putchar(s[0]); }\nint main() { puts(\"own\"); }\n",
                 nullptr, nullptr, 0, {}, "o"},
        // What the modules are made of: a missing source, a module that is
        // no library (the compiler's message), a library as the main file.
        LinkCase{"attach(\"lib\\\\nothere.obj\");\nint main() { }\n", nullptr, nullptr, 2,
                 {"attaches 'lib\\nothere.obj', but there is no module source ", "lib/nothere.vkt"}, ""},
        LinkCase{"attach(\"a.obj\");\nint main() { }\n", "int f() { return 1; }\n", nullptr, 1, {}, nullptr},
        LinkCase{"library;\nattach(\"a.obj\");\n", "library;\n", nullptr, 2, {"defines no main"}, ""}));

}  // namespace

namespace {

std::string ReadAll(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// The start-up checks the memory DOS gave the program (PSP word 02h, the
// paragraph after it) before it places the stack at the top of the segment:
// with less than the whole 64 KB it ends with 255 and the size message.
TEST(VktrunStartup, NeedsTheWholeSegmentFromDos) {
  ScratchDir dir;
  dir.Write("p.vkt", "extern int puts(char *s);\nint main() { puts(\"ran\"); return 3; }\n");
  ASSERT_EQ(RunProgram(VKTRUN_EXE, {"-o", "p.com", "p.vkt"}, "", dir.path()).status, 0);
  std::string bytes = dir.Read("p.com");
  std::vector<unsigned char> image(bytes.begin(), bytes.end());
  struct Case {
    std::uint16_t memoryEnd;
    int status;
    const char* out;
    const char* err;
  };
  // The program's segment is 1000h; an end below it must not wrap around.
  for (const Case& c : {Case{0x2000, 3, "ran\n", ""}, Case{0xA000, 3, "ran\n", ""},
                        Case{0x1FFF, 255, "", "The program does not fit in 64 KB.\r\n"},
                        Case{0x1010, 255, "", "The program does not fit in 64 KB.\r\n"},
                        Case{0x0800, 255, "", "The program does not fit in 64 KB.\r\n"}}) {
    vktrun::EmulatorOptions eo;
    eo.memoryEnd = c.memoryEnd;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    eo.out = out;
    eo.err = err;
    eo.inFd = -1;
    EXPECT_EQ(vktrun::RunComImage(image, eo), c.status) << std::hex << c.memoryEnd;
    EXPECT_EQ(ReadAll(out), c.out) << std::hex << c.memoryEnd;
    EXPECT_EQ(ReadAll(err), c.err) << std::hex << c.memoryEnd;
    std::fclose(out);
    std::fclose(err);
  }
}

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
  const char* args[] = {"p.vkt"};
  TMoxResult result;
  int status = MoxMain({.args = args, .includeDir = lib.c_str(), .console = quiet, .result = &result});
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
  status = MoxMain({.args = args, .console = quiet});
  std::fclose(quiet);
  std::filesystem::current_path(old);
  EXPECT_EQ(status, 1);
}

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
