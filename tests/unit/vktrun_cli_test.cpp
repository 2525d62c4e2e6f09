// vktrun's command line and the way it passes the compiler's messages on:
// statuses, standard output against standard error, the GNU form, UTF-8
// on a terminal, and the clean-up after Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs vktrun in `dir` with the environment changed as given ("NAME=value",
// or "NAME" to remove it); standard error goes to a pseudo-terminal when
// `errTty` is set, standard output to `outFile` when given.
Ran RunVktrun(const ScratchDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& envChanges = {},
              bool errTty = false, const char* outFile = nullptr) {
  Ran r;
  int master = -1;
  std::string slaveName;
  if (errTty) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) return r;
    slaveName = ptsname(master);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    bool replaced = false;
    for (const auto& c : envChanges) {
      std::string name = c.substr(0, c.find('='));
      if (v.rfind(name + "=", 0) == 0) replaced = true;
    }
    if (!replaced) env.push_back(v);
  }
  for (const auto& c : envChanges)
    if (c.find('=') != std::string::npos) env.push_back(c);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  std::string exe = VKTRUN_EXE;
  std::vector<std::string> argStore = args;
  std::vector<char*> argv = {exe.data()};
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  fs::path outPath = outFile != nullptr ? fs::path(outFile) : fs::path(dir.path()) / ".stdout";
  fs::path errPath = fs::path(dir.path()) / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = errTty ? open(slaveName.c_str(), O_RDWR | O_NOCTTY) : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    if (errTty) {
      termios t;
      if (tcgetattr(e, &t) == 0) {
        cfmakeraw(&t);  // the bytes arrive as written
        tcsetattr(e, TCSANOW, &t);
      }
    }
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(exe.c_str(), argv.data(), cenv.data());
    _exit(127);
  }
  int st = 0;
  if (errTty) {
    // Read while it runs: the terminal's buffer is small.
    char buf[4096];
    for (;;) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        r.err.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (waitpid(pid, &st, WNOHANG) == pid) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(master);
  } else {
    waitpid(pid, &st, 0);
    r.err = Slurp(errPath);
  }
  if (outFile == nullptr) r.out = Slurp(outPath);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

const char* kArgCount =
    "extern int printf(char *format, ...);\n"
    "int main(int argc, int *argv)\n"
    "{\n"
    "  printf(\"%d\\n\", argc);\n"
    "  return 0;\n"
    "}\n";

std::vector<std::string> ManyArgs(int n) {
  std::vector<std::string> a = {"p.vkt"};
  for (int i = 0; i < n; ++i) a.push_back(std::to_string(i % 10));
  return a;
}

struct CommandCase {
  std::vector<std::string> args;
  int status;
  const char* outHas;  // UTF-8; "" with outEmpty false: anything
  const char* errHas;  // UTF-8, compared as CP866
  bool outEmpty;
};

class VktrunOptionTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(VktrunOptionTest, StatusAndText) {
  const CommandCase& c = GetParam();
  ScratchDir dir;
  dir.Write("p.vkt", kArgCount);
  Ran r = RunVktrun(dir, c.args, {"LANG=C", "LC_ALL", "LC_CTYPE"});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.out.find(cp866::FromUtf8(c.outHas)), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(cp866::FromUtf8(c.errHas)), std::string::npos) << cp866::ToUtf8(r.err);
  if (c.outEmpty) {
    EXPECT_EQ(r.out, "");
  }
}

const char* kUsage = "usage: vktrun [options] [mox options] program.vkt [program arguments]";

INSTANTIATE_TEST_SUITE_P(
    Commands, VktrunOptionTest,
    ::testing::Values(
        // The compiler's messages: standard error, status 1, nothing on
        // standard output.
        CommandCase{{"nothere.vkt"}, 1, "", "Hевозможно откpыть входной файл 'nothere.vkt'", true},
        // vktrun's own mistakes: status 2 with its usage line.
        CommandCase{{"-x", "p.vkt"}, 2, "", "vktrun: unknown option -x\nusage: vktrun", true},
        CommandCase{{"-H", "p.vkt"}, 2, "", "unknown option -H", true},
        CommandCase{{"-dv", "p.vkt"}, 2, "", "unknown option -dv", true},
        CommandCase{{"/x", "p.vkt"}, 2, "", "unknown option /x", true},
        CommandCase{{"--frob", "p.vkt"}, 2, "", "unknown option --frob", true},
        CommandCase{{}, 2, "", "no program named", true}, CommandCase{{"-d"}, 2, "", kUsage, true},
        CommandCase{{"--limit", "p.vkt"}, 2, "", "--limit needs a number", true},
        CommandCase{{"--limit=-1", "p.vkt"}, 2, "", "--limit needs a number", true},
        CommandCase{{"--limit=", "p.vkt"}, 2, "", "--limit needs a number", true},
        CommandCase{{"--asm", "missing.asm"}, 2, "", "vktrun: cannot read missing.asm", true},
        CommandCase{{"--cpu-limit", "p.vkt"}, 2, "", "--cpu-limit needs a number of seconds", true},
        CommandCase{{"--cpu-limit=1.5", "p.vkt"}, 2, "", "--cpu-limit needs a number of seconds", true},
        CommandCase{{"--file-limit=", "p.vkt"}, 2, "", "--file-limit needs a number of bytes", true},
        CommandCase{{"--file-limit=4T", "p.vkt"}, 2, "", "--file-limit needs a number of bytes", true},
        CommandCase{{"--file-limit=K", "p.vkt"}, 2, "", "--file-limit needs a number of bytes", true},
        CommandCase{{"--file-limit=999999999999999999G", "p.vkt"}, 2, "", "--file-limit needs a number", true},
        // --env takes NAME=VALUE, in both forms; an environment past DOS's
        // 32 KB is refused before the run.
        CommandCase{{"--env", "p.vkt"}, 2, "", "--env needs NAME=VALUE", true},
        CommandCase{{"--env=NAME", "p.vkt"}, 2, "", "--env needs NAME=VALUE", true},
        CommandCase{{"--env", "=x", "p.vkt"}, 2, "", "--env needs NAME=VALUE", true},
        CommandCase{{"--env", "A=1", "--env=B=", "p.vkt"}, 0, "1\n", "", false},
        CommandCase{{"--env", "A=" + std::string(33000, 'x'), "p.vkt"}, 2, "",
                    "the environment is larger than the 32 KB DOS allows", true},
        // The host limits in both forms, with their units, or switched off.
        CommandCase{{"--cpu-limit", "5", "--file-limit=64k", "p.vkt"}, 0, "1\n", "", false},
        CommandCase{{"--cpu-limit=0", "--file-limit", "0", "p.vkt"}, 0, "1\n", "", false},
        // The fixed clock and --lenient are switches: no value.
        CommandCase{{"--fixed-clock", "--lenient", "p.vkt"}, 0, "1\n", "", false},
        CommandCase{{"--fixed-clock=1990", "p.vkt"}, 2, "", "unknown option --fixed-clock=1990", true},
        // -o needs a file name and takes no program arguments.
        CommandCase{{"-o"}, 2, "", "-o needs the name of the .COM or .EXE file", true},
        CommandCase{{"-o", ""}, 2, "", "-o needs the name of the .COM or .EXE file", true},
        CommandCase{{"-o", "p.com", "p.vkt", "arg"}, 2, "", "program arguments have no place", true},
        // Help and version: standard output, status 0.
        CommandCase{{"-h"}, 0, kUsage, "", false}, CommandCase{{"--help"}, 0, "--gnu-errors", "", false},
        CommandCase{{"--help"}, 0, "--file-limit=B", "", false},
        CommandCase{{"--help"}, 0, "--fixed-clock", "", false},
        CommandCase{{"-?"}, 0, kUsage, "", false}, CommandCase{{"--version"}, 0, "vktrun 1.0", "", false},
        // mox's options in both forms, and the limit switched off.
        CommandCase{{"-d", "/v", "-G", "--limit=0", "p.vkt", "a"}, 0, "2\n", "", false},
        // At most 32 program arguments, as the start-up code takes them.
        CommandCase{ManyArgs(32), 0, "33\n", "", false},
        CommandCase{ManyArgs(33), 2, "", "vktrun: 33 program arguments; a program takes at most 32", true},
        // Counting: the options are listed; a ready DOS program has no
        // source lines to count by.
        CommandCase{{"--help"}, 0, "--coverage-append", "", false},
        CommandCase{{"--help"}, 0, "--profile=lines", "", false},
        CommandCase{{"--profile", "p.com"}, 2, "", "they cannot take -o, --debug or a ready DOS program", true},
        CommandCase{{"--check", "p.com"}, 2, "", "--check runs the program it builds", true},
        CommandCase{{"--check", "-o", "p.com", "p.vkt"}, 2, "", "it cannot take -o or a ready DOS program", true}));

// --help names every option the command line takes.
TEST(VktrunHelp, ListsEveryOption) {
  ScratchDir dir;
  Ran r = RunVktrun(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option :
       {"--limit=N", "--cpu-limit=S", "--file-limit=B", "--env NAME=VALUE", "--fixed-clock", "--root=DIR", "--lenient",
        "--screen=FILE", "--screen-attrs=FILE", "--keys=TEXT", "--check", "--debug", "--asm", "--verbose", "-o FILE", "--keep",
        "--gnu-errors", "--utf8", "--cp866", "-Wall", "-Wno-NAME", "-Werror", "--version", "-h, --help",
        "(-d -g -t -v -p)"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// An assembler file is named as it was given, with the line at fault.
TEST(VktrunAsmInput, MessagesNameTheFileAsGiven) {
  ScratchDir dir;
  fs::create_directory(fs::path(dir.path()) / "lib");
  dir.Write("lib/prog.s", "; a hand-written file\r\nmov ax,1\r\n");
  Ran r = RunVktrun(dir, {"--asm", "lib/prog.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vktrun: lib/prog.s:2: cannot translate: code or data outside any segment\n  mov ax,1\n"),
            std::string::npos)
      << r.err;
}

// The .EXE form's own limits: 64 KB of code, and data that leave the stack
// its room in DGROUP.  Refused with a message that says which, and no file.
TEST(VktrunOutput, ExeFormLimits) {
  struct Case {
    const char* source;
    const char* message;
  };
  for (const Case& c : {Case{"char a[65000];\nint main() { return 0; }\n", "data do not fit in the .EXE form's DGROUP"},
                        Case{"int f() { asm { db 40000 dup (90h) }; return 0; }\n"
                             "int g() { asm { db 30000 dup (90h) }; return 0; }\n"
                             "int main() { return f() + g(); }\n",
                             "code does not fit in 64 KB"}}) {
    ScratchDir dir;
    dir.Write("p.vkt", c.source);
    Ran r = RunVktrun(dir, {"-o", "p.exe", "p.vkt"});
    EXPECT_EQ(r.status, 2) << c.source;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("p.exe"));
  }
}

// vktrun's message starts a line of its own after a program's unfinished
// line on standard error.
TEST(VktrunOutput, FaultMessageAfterAnUnfinishedLine) {
  ScratchDir dir;
  dir.Write("p.vkt",
            "include(vkt.h)\n"
            "int main()\n{\n  int zero;\n  zero = 0;\n  fputs(\"partial\", stderr);\n  return 1 / zero;\n}\n");
  Ran r = RunVktrun(dir, {"p.vkt"});
  EXPECT_EQ(r.status, 251);
  EXPECT_NE(r.err.find("partial\nvktrun: p.vkt:7: in 'main': division overflow"), std::string::npos) << r.err;
}

// A compile error noticed in line 4 and a warning (from goto) in line 7.
const char* kBroken = "int main()\n{\n  return 1 +;\n}\n";
const char* kWarned =
    "int main()\n"
    "{\n"
    "  int n;\n"
    "  n = 0;\n"
    "  { int a; a = 1; again: n = n + a; };\n"
    "  if (n < 3)\n"
    "    goto again;\n"
    "  return 0;\n"
    "}\n";

struct StyleCase {
  std::vector<std::string> options;
  std::vector<std::string> env;
  bool errTty;
  const char* source;
  int status;
  const char* errHas;  // bytes as expected (UTF-8 only where UTF-8 is expected)
  bool cp866;          // errHas is UTF-8 text that vktrun writes as CP866
};

class VktrunMessageStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(VktrunMessageStyleTest, OnStandardError) {
  const StyleCase& c = GetParam();
  ScratchDir dir;
  dir.Write("p.vkt", c.source);
  std::vector<std::string> args = c.options;
  args.push_back("p.vkt");
  Ran r = RunVktrun(dir, args, c.env, c.errTty);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  std::string want = c.cp866 ? cp866::FromUtf8(c.errHas) : c.errHas;
  EXPECT_NE(r.err.find(want), std::string::npos) << "got: " << cp866::ToUtf8(r.err) << "\nraw: " << r.err;
}

const std::vector<std::string> kUtf8Locale = {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE"};
const std::vector<std::string> kPlainLocale = {"LANG=C", "LC_ALL", "LC_CTYPE"};

INSTANTIATE_TEST_SUITE_P(
    Styles, VktrunMessageStyleTest,
    ::testing::Values(
        // As the compiler writes them: CP866 bytes.
        StyleCase{{}, kUtf8Locale, false, kBroken, 1, "Ошибка p.vkt 4: ", true},
        StyleCase{{"--utf8"}, kPlainLocale, false, kBroken, 1, "Ошибка p.vkt 4: ", false},
        // A terminal in a UTF-8 locale gets UTF-8 unless told otherwise.
        StyleCase{{}, kUtf8Locale, true, kBroken, 1, "Ошибка p.vkt 4: ", false},
        StyleCase{{}, {"LANG=C", "LC_ALL=ru_RU.utf8", "LC_CTYPE"}, true, kBroken, 1, "Ошибка p.vkt 4: ", false},
        StyleCase{{"--cp866"}, kUtf8Locale, true, kBroken, 1, "Ошибка p.vkt 4: ", true},
        StyleCase{{}, kPlainLocale, true, kBroken, 1, "Ошибка p.vkt 4: ", true},
        // The GNU form: no period at the end, for the tools that parse it,
        // and no progress line before it.
        StyleCase{{"--gnu-errors"}, kPlainLocale, false, kBroken, 1, "p.vkt:4: error: ", false},
        StyleCase{{"--gnu-errors", "--utf8"}, kPlainLocale, false, kWarned, 0,
                  "p.vkt:7: warning: Значения некотоpых пеpеменных после пеpехода могут быть неопpеделены\n", false},
        StyleCase{{}, kPlainLocale, false, kWarned, 0, "Пpедупpеждение p.vkt 7: Значения", true}));

// The compiler's own output does not change under vktrun: the GNU form
// keeps the text, only the frame differs.
TEST(VktrunMessageStyle, GnuFormKeepsTheText) {
  ScratchDir dir;
  dir.Write("p.vkt", kBroken);
  Ran plain = RunVktrun(dir, {"p.vkt"}, kPlainLocale);
  Ran gnu = RunVktrun(dir, {"--gnu-errors", "p.vkt"}, kPlainLocale);
  std::string prefix = cp866::FromUtf8("Ошибка p.vkt 4: ");
  size_t at = plain.err.find(prefix);
  ASSERT_NE(at, std::string::npos);
  size_t end = plain.err.find(".\n", at);
  ASSERT_NE(end, std::string::npos);
  std::string text = plain.err.substr(at + prefix.size(), end - at - prefix.size());
  EXPECT_NE(gnu.err.find("p.vkt:4: error: " + text + "\n"), std::string::npos) << gnu.err;
  // No progress line comes first: the error is the first thing said.
  EXPECT_EQ(gnu.err.rfind("p.vkt:4: error: ", 0), 0u) << gnu.err;
}

// Host work that the instruction count does not weigh: the emulator's
// CPU time and the size of what it writes.  A limit reached, or standard
// output that the host refuses, ends the run with status 249 and a message;
// a file stops growing at the limit.
const char* kBigFile =
    "include(vkt.h)\n"
    "char block[1000];\n"
    "int main()\n"
    "{\n"
    "  int fd, i;\n"
    "  fd = creat(\"BIG.DAT\");\n"
    "  for (i = 0; i < 10; i = i + 1) write(fd, block, 1000);\n"
    "  close(fd);\n"
    "  puts(\"not reached\");\n"
    "  return 0;\n"
    "}\n";
const char* kBigOutput =
    "include(vkt.h)\n"
    "int main()\n"
    "{\n"
    "  int i;\n"
    "  for (i = 0; i < 1000; i = i + 1) printf(\"line %4d ..................................\\n\", i);\n"
    "  return 0;\n"
    "}\n";
const char* kEndless = "int main()\n{\n  int i;\n  i = 0;\n  while (1) i = i + 1;\n  return 0;\n}\n";
const char* kHello = "include(vkt.h)\nint main()\n{\n  puts(\"hello\");\n  return 0;\n}\n";

struct HostCase {
  const char* source;
  std::vector<std::string> options;
  const char* outFile;  // standard output; null: a file in the directory
  int status;
  const char* errHas;
  const char* file;     // a file that must be exactly `size` bytes long
  std::uintmax_t size;
};

class VktrunHostLimitTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(VktrunHostLimitTest, EndsTheRunWithAMessage) {
  const HostCase& c = GetParam();
  ScratchDir dir;
  dir.Write("p.vkt", c.source);
  std::vector<std::string> args = c.options;
  args.push_back("p.vkt");
  Ran r = RunVktrun(dir, args, {}, false, c.outFile);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  if (c.file != nullptr) {
    std::error_code ec;
    EXPECT_EQ(fs::file_size(fs::path(dir.path()) / c.file, ec), c.size) << c.file;
  }
  EXPECT_EQ(r.err.find("not reached"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, VktrunHostLimitTest,
    ::testing::Values(
        HostCase{kBigFile, {"--file-limit=4K"}, nullptr, 249,
                 "p.vkt:7 in 'main': a file the program writes reached the file size limit of 4096 bytes "
                 "(--file-limit) at 1000:",
                 "big.dat", 4096},
        HostCase{kBigFile, {"--file-limit=0"}, nullptr, 0, "", "big.dat", 10000},
        // Standard output is host work of the program too.
        HostCase{kBigOutput, {"--file-limit=8K"}, nullptr, 249,
                 "standard output reached the file size limit of 8192 bytes (--file-limit)", ".stdout", 8192},
        HostCase{kHello, {}, "/dev/full", 249, "vktrun: cannot write standard output: No space left on device",
                 nullptr, 0},
        HostCase{kBigOutput, {}, "/dev/full", 249, "cannot write standard output: No space left on device", nullptr,
                 0},
        // vktrun's own output.
        HostCase{kHello, {"--help"}, "/dev/full", 249, "vktrun: cannot write standard output", nullptr, 0},
        // --limit=0 lifts the instruction limit only.
        HostCase{kEndless, {"--limit=0", "--cpu-limit=1"}, nullptr, 249,
                 "vktrun: p.vkt:5: in 'main': CPU time limit of 1 s reached at 1000:", nullptr, 0}));

// A scratch directory's name says which process made it; vktrun runs a
// child (the emulator) beside it.
std::vector<fs::path> ScratchDirs(const fs::path& tmp) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec)) dirs.push_back(e.path());
  return dirs;
}

// The emulators that `parent` runs: its children that are vktrun (not
// nasm), from /proc.
std::vector<pid_t> EmulatorsOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string stat = Slurp(e.path() / "stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && Slurp(e.path() / "comm") == "vktrun\n")
      children.push_back(std::atoi(e.path().filename().c_str()));
  }
  return children;
}

// True while `pid` is a process that has not ended (a zombie has).
bool Running(pid_t pid) {
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

// Starts vktrun on `source` with no instruction limit, TMPDIR in
// `dir`/tmp and standard input from `in` (when not -1), and waits until the
// emulator runs.  Returns vktrun's pid.
pid_t StartProgram(const ScratchDir& dir, const char* source, int in = -1, const char* limit = "--limit=0") {
  dir.Write("p.vkt", source);
  fs::path tmp = fs::path(dir.path()) / "tmp";
  fs::create_directories(tmp);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int o = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0) _exit(127);
    dup2(o, 1);
    if (in >= 0) dup2(in, 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    execl(VKTRUN_EXE, VKTRUN_EXE, limit, "p.vkt", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The program is built once its image is in the scratch directory; then
  // the emulator is vktrun's child.
  for (int i = 0; i < 2000; ++i) {
    bool built = false;
    for (const auto& d : ScratchDirs(tmp)) built = built || fs::exists(d / "program.com");
    if (built && !EmulatorsOf(pid).empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

pid_t StartEndless(const ScratchDir& dir) { return StartProgram(dir, kEndless); }

// Ctrl-C, Ctrl-\, SIGTERM or a hang-up while the program runs: vktrun dies
// of the signal and leaves no scratch directory and no emulator behind.
TEST(VktrunStop, SignalRemovesTheScratchDirectory) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ScratchDir dir;
    pid_t pid = StartEndless(dir);
    std::vector<pid_t> children = EmulatorsOf(pid);
    ASSERT_EQ(children.size(), 1u) << "signal " << sig;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "signal " << sig << ", status " << st;
    EXPECT_FALSE(WCOREDUMP(st)) << "signal " << sig;
    EXPECT_TRUE(fs::is_empty(fs::path(dir.path()) / "tmp")) << "signal " << sig;
    EXPECT_FALSE(Running(children[0])) << "signal " << sig;
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "core")) << "signal " << sig;
  }
}

// Output that went to a file is kept when a stop signal ends the run:
// the program prints 150 lines, says so by creating a file, and runs on
// (or waits for input that does not come) until the signal comes.  The
// lines are all there, and vktrun still dies of the signal (Ctrl-C through
// the machine's own int 23h).
TEST(VktrunStop, SignalKeepsTheOutput) {
  const std::string start =
      "include(vkt.h)\nint main()\n{\n  int i;\n  char c;\n"
      "  for (i = 0; i < 150; i = i + 1) printf(\"line %d\\n\", i);\n  close(creat(\"printed\"));\n";
  const std::string sources[] = {start + "  while (1) i = i + 1;\n  return 0;\n}\n",
                                 start + "  read(0, &c, 1);\n  return 0;\n}\n"};
  std::string want;
  for (int i = 0; i < 150; ++i) want += "line " + std::to_string(i) + "\n";
  for (const std::string& source : sources) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      ScratchDir dir;
      int in[2];
      ASSERT_EQ(pipe(in), 0);
      pid_t pid = StartProgram(dir, source.c_str(), in[0]);
      close(in[0]);
      fs::path printed = fs::path(dir.path()) / "printed";
      for (int i = 0; i < 1000 && !fs::exists(printed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(fs::exists(printed)) << "signal " << sig << "\n" << source;
      kill(pid, sig);
      int st = 0;
      waitpid(pid, &st, 0);
      close(in[1]);
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "signal " << sig << ", status " << st << "\n" << source;
      EXPECT_EQ(Slurp((fs::path(dir.path()) / ".stdout").string()), want) << "signal " << sig << "\n" << source;
      EXPECT_TRUE(fs::is_empty(fs::path(dir.path()) / "tmp")) << "signal " << sig;
    }
  }
}

// Output does not wait in vktrun's buffer while the program runs on: a
// line printed before a long computation (with the instruction count, and
// without it in a loop that calls DOS) reaches the file within a moment.
TEST(VktrunOutput, FlushedWhileTheProgramRuns) {
  const std::string start =
      "include(vkt.h)\nstatus()\n{\n  asm {\n    mov ah,11\n    int 21h\n  };\n}\n"
      "int main()\n{\n  int i;\n  printf(\"first line\\n\");\n";
  const struct {
    std::string source;
    const char* limit;
  } cases[] = {{start + "  while (1) i = i + 1;\n  return 0;\n}\n", "--limit=4000000000"},
               {start + "  while (1) status();\n  return 0;\n}\n", "--limit=0"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    pid_t pid = StartProgram(dir, c.source.c_str(), -1, c.limit);
    fs::path out = fs::path(dir.path()) / ".stdout";
    std::string got;
    for (int i = 0; i < 300 && got.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = Slurp(out);
    }
    EXPECT_EQ(got, "first line\n") << c.source;
    EXPECT_FALSE(waitpid(pid, nullptr, WNOHANG) == pid) << "the program ended early\n" << c.source;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// A program whose int 23h handler (hooked through DOS 25h) counts the
// Ctrl-C and returns with RETURN, then, when it goes on, waits for the
// count and ends with status 3; with READ it first reads a byte of its
// standard input.
std::string CtrlCProgram(const std::string& ret, bool read) {
  std::string body = read ? "  n = read(0, buf, 1);\n  printf(\"read %d: %c, \", n, buf[0]);\n" : "";
  return "include(vkt.h)\nint caught;\nint main()\n{\n  int n;\n  char buf[2];\n  asm {\n"
         "    mov dx,offset handler\n    mov ax,2523h\n    int 21h\n    jmp hooked\n  handler:\n"
         "    push ds\n    push ax\n    mov ax,cs\n    mov ds,ax\n    inc Word Ptr caught\n    pop ax\n"
         "    pop ds\n" + ret + "\n  hooked:\n  };\n" + body +
         "  while (!caught) ;\n  printf(\"caught %d\\n\", caught);\n  return 3;\n}\n";
}

// Ctrl-C (SIGINT to vktrun, which passes it on to the emulator) calls the
// program's int 23h handler at the next instruction, or breaks off a read
// of the console that waits, which starts again after the handler.  As
// under DOS, a return with iret, or retf with carry clear, lets the
// program go on; retf with carry set ends it as Ctrl-C ends a program:
// vktrun dies of SIGINT.  The machine's own handler ends a program that
// waits for its input the same way.
TEST(VktrunStop, CtrlCCallsTheProgramsHandler) {
  struct Case {
    std::string source;
    bool feed;            // input comes after Ctrl-C (else the pipe stays empty)
    int exitStatus;       // -1: vktrun dies of SIGINT
    const char* out;
  } cases[] = {
      {CtrlCProgram("    iret", false), false, 3, "caught 1\n"},
      {CtrlCProgram("    clc\n    retf", false), false, 3, "caught 1\n"},
      {CtrlCProgram("    stc\n    retf", false), false, -1, ""},
      {CtrlCProgram("    iret", true), true, 3, "read 1: x, caught 1\n"},
      {"include(vkt.h)\nint main()\n{\n  char c;\n  read(0, &c, 1);\n  printf(\"read\\n\");\n  return 0;\n}\n", false,
       -1, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    pid_t pid = StartProgram(dir, c.source.c_str(), in[0]);
    close(in[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    if (c.feed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(write(in[1], "x", 1), 1);
    }
    int st = 0;
    for (int i = 0; i < 500 && waitpid(pid, &st, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(in[1]);
    if (waitpid(pid, &st, WNOHANG) == 0) {
      ADD_FAILURE() << "vktrun did not end after Ctrl-C:\n" << c.source;
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      continue;
    }
    if (c.exitStatus < 0) {
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGINT) << "status " << st << "\n" << c.source;
    } else {
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == c.exitStatus) << "status " << st << "\n" << c.source;
    }
    EXPECT_EQ(Slurp((fs::path(dir.path()) / ".stdout").string()), c.out) << c.source;
    EXPECT_TRUE(fs::is_empty(fs::path(dir.path()) / "tmp")) << c.source;
  }
}

// SIGKILL leaves vktrun no time for anything: the emulator still ends with
// it, and the next run removes the scratch directory left behind.
TEST(VktrunStop, KilledRunLeavesNothingRunningAndItsFilesGo) {
  ScratchDir dir;
  pid_t pid = StartEndless(dir);
  std::vector<pid_t> children = EmulatorsOf(pid);
  ASSERT_EQ(children.size(), 1u);
  fs::path tmp = fs::path(dir.path()) / "tmp";
  std::vector<fs::path> left = ScratchDirs(tmp);
  ASSERT_EQ(left.size(), 1u);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !Running(children[0]);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the emulator " << children[0] << " runs on";
  if (!gone) kill(children[0], SIGKILL);
  EXPECT_TRUE(fs::exists(left[0]));

  dir.Write("q.vkt", "int main() { return 0; }\n");
  Ran r = RunVktrun(dir, {"q.vkt"}, {"TMPDIR=" + tmp.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(left[0])) << left[0];
}

// What a run removes at its start: scratch directories of this user whose
// process is gone.  A live run's, a kept one, another user's, a link (and
// what it leads to) and names of another form stay.
TEST(VktrunStop, RemovesOnlyAbandonedScratchDirectories) {
  ScratchDir dir;
  fs::path tmp = fs::path(dir.path()) / "tmp";
  fs::create_directories(tmp);
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  std::string d = std::to_string(dead), live = std::to_string(getpid());
  auto make = [&](const std::string& name) {
    fs::create_directories(tmp / name / "sub");
    std::ofstream(tmp / name / "sub" / "f") << "x";
  };
  make("vktrun-" + d + "-abc123");
  make("vktrun-" + d + "-XYZ789");
  std::vector<std::string> stay = {"vktrun-" + live + "-abc123", "vktrun-kept-" + d + "-abc123",
                                   "vktrun-" + d + "-abc12", "vktrun-" + d + "x-abc123", "other-" + d + "-abc123"};
  for (const auto& name : stay) make(name);
  make("elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", tmp / ("vktrun-" + d + "-link00"));
  stay.push_back("vktrun-" + d + "-link00");
  stay.push_back("elsewhere/sub/f");
  if (geteuid() == 0) {
    make("vktrun-" + d + "-nobody");
    ASSERT_EQ(chown((tmp / ("vktrun-" + d + "-nobody")).c_str(), 65534, 65534), 0);
    stay.push_back("vktrun-" + d + "-nobody/sub/f");
  }
  dir.Write("q.vkt", "int main() { return 0; }\n");
  Ran r = RunVktrun(dir, {"--keep", "q.vkt"}, {"TMPDIR=" + tmp.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(tmp / ("vktrun-" + d + "-abc123")));
  EXPECT_FALSE(fs::exists(tmp / ("vktrun-" + d + "-XYZ789")));
  for (const auto& name : stay) EXPECT_TRUE(fs::exists(tmp / name)) << name;
  EXPECT_TRUE(fs::is_symlink(tmp / ("vktrun-" + d + "-link00")));

  // The kept directory is named so that no later run removes it, even
  // after its process is gone.
  std::string marker = "vktrun: the files are kept in " + tmp.string() + "/vktrun-kept-";
  size_t at = r.err.find(marker);
  ASSERT_NE(at, std::string::npos) << r.err;
  fs::path kept = r.err.substr(at + 30, r.err.find('\n', at) - at - 30);
  EXPECT_TRUE(fs::exists(kept / "program.com")) << kept;
  EXPECT_EQ(RunVktrun(dir, {"q.vkt"}, {"TMPDIR=" + tmp.string()}).status, 0);
  EXPECT_TRUE(fs::exists(kept / "program.com")) << kept;
}

// -o never writes over a file the build read nor over anything but a
// regular file, never through a name planted beside the target, and not
// over a read-only file; each refusal is status 2 and leaves the target
// as it was.
struct OutputCase {
  const char* target;
  int status;
  const char* errHas;
};

class VktrunOutputTargetTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(VktrunOutputTargetTest, RefusedOrWrittenWhole) {
  const OutputCase& c = GetParam();
  ScratchDir dir;
  fs::path at = dir.path();
  fs::create_directory(at / "inc");
  dir.Write("inc/lib.h", "extern int puts(char *s);\n");
  dir.Write("m.vkt", "include(inc/lib.h)\nattach(\"mod.obj\");\nint main() { puts(\"x\"); return 0; }\n");
  dir.Write("mod.vkt", "library;\ninclude(inc/lib.h)\n");
  dir.Write("ro.com", "old");
  fs::permissions(at / "ro.com", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.Write("victim", "old");
  fs::create_symlink(at / "victim", at / "p.com.vktrun-tmp");  // the name an older vktrun wrote through
  dir.Write("real.com", "old");
  fs::create_symlink("real.com", at / "link.com");
  fs::create_symlink("/dev/null", at / "null.com");
  ASSERT_EQ(mkfifo((at / "fifo.com").c_str(), 0644), 0);
  fs::create_directory(at / "dir.com");
  struct stat before;
  ASSERT_EQ(stat("/dev/null", &before), 0);
  std::map<std::string, std::string> files;
  for (const char* f : {"inc/lib.h", "m.vkt", "mod.vkt", "ro.com", "victim", "real.com"}) files[f] = dir.Read(f);

  Ran r = RunVktrun(dir, {"-o", c.target, "m.vkt"});
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  std::string written = c.status == 0 ? dir.Read(c.target) : "";
  if (c.status == 0) {
    ASSERT_GT(written.size(), 5u);
    EXPECT_EQ(static_cast<unsigned char>(written[0]), 0xE9);
  }
  for (const auto& [name, bytes] : files) {
    if (c.status == 0 && fs::equivalent(at / name, at / c.target)) continue;
    EXPECT_EQ(dir.Read(name), bytes) << name;
  }
  struct stat after;
  ASSERT_EQ(stat("/dev/null", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev);
  EXPECT_TRUE(fs::is_fifo(at / "fifo.com"));
  EXPECT_TRUE(fs::is_directory(at / "dir.com"));
  EXPECT_TRUE(fs::is_symlink(at / "null.com") && fs::is_symlink(at / "link.com"));
  // No temporary is left beside the target.
  for (const auto& e : fs::directory_iterator(at)) {
    std::string name = e.path().filename().string();
    EXPECT_FALSE(name[0] == '.' && name.find(".vktrun-") != std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, VktrunOutputTargetTest,
    ::testing::Values(
        OutputCase{"inc/lib.h", 2, "vktrun: -o inc/lib.h: that is inc/lib.h, which the program is built from"},
        OutputCase{"./inc/../inc/lib.h", 2, "which the program is built from"},
        OutputCase{"mod.vkt", 2, "which the program is built from"},
        OutputCase{"fifo.com", 2, "vktrun: -o fifo.com: exists and is not a regular file"},
        OutputCase{"null.com", 2, "vktrun: -o null.com: exists and is not a regular file"},
        OutputCase{"dir.com", 2, "vktrun: -o dir.com: exists and is not a regular file"},
        OutputCase{"ro.com", 2, "vktrun: -o ro.com: the file is read-only; make it writable"},
        // Written: through a link to a regular file, and beside a name
        // planted where a temporary could be guessed.
        OutputCase{"link.com", 0, ""}, OutputCase{"p.com", 0, ""}));

}  // namespace
