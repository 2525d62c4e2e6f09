// vktrun's command line and the way it passes the compiler's messages on:
// statuses, standard output against standard error, the GNU form, UTF-8
// on a terminal, and the clean-up after Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// `errTty` is set.
Ran RunVktrun(const ScratchDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& envChanges = {},
              bool errTty = false) {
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
  fs::path outPath = fs::path(dir.path()) / ".stdout", errPath = fs::path(dir.path()) / ".stderr";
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
  r.out = Slurp(outPath);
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
        // -o needs a file name and takes no program arguments.
        CommandCase{{"-o"}, 2, "", "-o needs the name of the .COM file", true},
        CommandCase{{"-o", ""}, 2, "", "-o needs the name of the .COM file", true},
        CommandCase{{"-o", "p.com", "p.vkt", "arg"}, 2, "", "program arguments have no place", true},
        // Help and version: standard output, status 0.
        CommandCase{{"-h"}, 0, kUsage, "", false}, CommandCase{{"--help"}, 0, "--gnu-errors", "", false},
        CommandCase{{"-?"}, 0, kUsage, "", false}, CommandCase{{"--version"}, 0, "vktrun 1.0", "", false},
        // mox's options in both forms, and the limit switched off.
        CommandCase{{"-d", "/v", "-G", "--limit=0", "p.vkt", "a"}, 0, "2\n", "", false},
        // At most 32 program arguments, as the start-up code takes them.
        CommandCase{ManyArgs(32), 0, "33\n", "", false},
        CommandCase{ManyArgs(33), 2, "", "vktrun: 33 program arguments; a program takes at most 32", true}));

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
        // The GNU form: no period at the end, for the tools that parse it.
        StyleCase{{"--gnu-errors"}, kPlainLocale, false, kBroken, 1, "\np.vkt:4: error: ", false},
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
}

// Ctrl-C or SIGTERM while the program runs: vktrun dies of the signal and
// leaves no scratch directory behind.
TEST(VktrunStop, SignalRemovesTheScratchDirectory) {
  for (int sig : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    dir.Write("p.vkt",
              "int main()\n{\n  int i;\n  i = 0;\n  while (1) i = i + 1;\n  return 0;\n}\n");
    fs::create_directory(fs::path(dir.path()) / "tmp");
    std::string tmp = "TMPDIR=" + (fs::path(dir.path()) / "tmp").string();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      int o = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0) _exit(127);
      dup2(o, 1);
      setenv("TMPDIR", tmp.c_str() + 7, 1);
      execl(VKTRUN_EXE, VKTRUN_EXE, "--limit=0", "p.vkt", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the program is built (its image is in the scratch
    // directory) and has had a moment to start.
    bool built = false;
    for (int i = 0; i < 2000 && !built; ++i) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fs::path(dir.path()) / "tmp", ec))
        if (fs::exists(e.path() / "program.com")) built = true;
      if (!built) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(built);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "signal " << sig << ", status " << st;
    EXPECT_TRUE(fs::is_empty(fs::path(dir.path()) / "tmp")) << "signal " << sig;
  }
}

}  // namespace
