// vktrun's file sandbox under attack, through the real vktrun: a name that
// another process swaps between a file inside and a symbolic link out, and
// files that are not regular files (a FIFO, a socket, a device), which must
// be refused at once rather than waited on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/mox_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// vktrun started on `args` in `dir` / "run" (the program's directory),
// its output going to files beside that directory.  It runs in a process
// group of its own, so that a run that hangs is ended with the emulator
// process it started.
class Vktrun {
 public:
  Vktrun(const ScratchDir& dir, const std::vector<std::string>& args) : top_(dir.path()) {
    fs::create_directories(top_ / "run");
    std::vector<std::string> store = {VKTRUN_EXE};
    store.insert(store.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int in = open("/dev/null", O_RDONLY);
      int o = open((top_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open((top_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0 || chdir((top_ / "run").c_str()) != 0) _exit(127);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      for (auto& a : store) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }
  ~Vktrun() {
    if (pid_ > 0 && !done_) Kill();
  }
  // Whether it has ended; its status is then in status().
  bool Ended() {
    int st = 0;
    if (!done_ && waitpid(pid_, &st, WNOHANG) == pid_) {
      done_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return done_;
  }
  // Waits up to `seconds`; false (and the run killed) when it is still
  // running then.
  bool Wait(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!Ended()) {
      if (Clock::now() > end) {
        Kill();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  int status() const { return status_; }
  std::string out() const { return Slurp(top_ / "stdout"); }
  std::string err() const { return Slurp(top_ / "stderr"); }

 private:
  void Kill() {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    done_ = true;
    status_ = -1;
  }

  fs::path top_;
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = -1;
};

// Building the program under the sanitizers takes a while; running it must
// not.
constexpr double kBuildSeconds = 90;

// Opens each name given on its command line to read, to write, to read and
// write, and creates it; prints the errno of each (0: it opened).
const char* kOpenEach =
    "include(vkt.h)\n"
    "try(int fd)\n"
    "{\n"
    "  if (fd != -1) close(fd);\n"
    "  printf(\" %d\", errno);\n"
    "  errno = 0;\n"
    "}\n"
    "int main(int argc, int *argv)\n"
    "{\n"
    "  int i;\n"
    "  char *name;\n"
    "  for (i = 1; i < argc; i = i + 1) {\n"
    "    name = cptr(argv[i]);\n"
    "    printf(\"%s:\", name);\n"
    "    try(open(name, O_RDONLY));\n"
    "    try(open(name, O_WRONLY));\n"
    "    try(open(name, O_RDWR));\n"
    "    try(creat(name));\n"
    "    printf(\"\\n\");\n"
    "  };\n"
    "  return 0;\n"
    "}\n";

// A FIFO with no one at the other end, a socket and a device are refused
// with error 5 by every open and by creat, at once: with no instruction
// limit, a call that waited would hang the run.
TEST(VktrunSandbox, RefusesWhatIsNotARegularFile) {
  ScratchDir dir;
  dir.Write("p.vkt", kOpenEach);
  fs::path run = fs::path(dir.path()) / "run";
  fs::create_directories(run);
  ASSERT_EQ(mkfifo((run / "PIPE").c_str(), 0666), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = (run / "SOCK").string();
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::vector<std::string> args = {"--limit=0", (fs::path(dir.path()) / "p.vkt").string(), "PIPE", "SOCK"};
  std::string want = "PIPE: 5 5 5 5\nSOCK: 5 5 5 5\n";
  // A character device as /dev/null is, where the test may make one.
  if (mknod((run / "DEV").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    args.push_back("DEV");
    want += "DEV: 5 5 5 5\n";
  }
  // A regular file beside them opens (the calls are not refused wholesale).
  std::ofstream(run / "PLAIN") << "x";
  args.push_back("PLAIN");
  want += "PLAIN: 0 0 0 0\n";
  Vktrun v(dir, args);
  bool ended = v.Wait(kBuildSeconds);
  close(sock);
  ASSERT_TRUE(ended) << "vktrun hung";
  EXPECT_EQ(v.status(), 0) << v.err();
  EXPECT_EQ(v.out(), want);
  EXPECT_TRUE(fs::is_fifo(run / "PIPE"));
}

// Reads and creates RACE.TXT again and again until STOP appears; prints
// whatever it read other than its own text, and at the end which of the
// outcomes it saw (a file read, a file written, a call refused).
const char* kRace =
    "include(vkt.h)\n"
    "char buf[100];\n"
    "int main()\n"
    "{\n"
    "  int fd, n, read_ok, write_ok, refused;\n"
    "  read_ok = 0;\n"
    "  write_ok = 0;\n"
    "  refused = 0;\n"
    "  close(creat(\"STARTED\"));\n"
    "  while ((fd = open(\"STOP\", O_RDONLY)) == -1) {\n"
    "    fd = open(\"RACE.TXT\", O_RDONLY);\n"
    "    if (fd == -1) refused = 1;\n"
    "    else {\n"
    "      n = read(fd, buf, 99);\n"
    "      close(fd);\n"
    "      if (n > 0) {\n"
    "        buf[n] = 0;\n"
    "        if (strcmp(buf, \"inside\") != 0) printf(\"read [%s]\\n\", buf);\n"
    "      };\n"
    "      read_ok = 1;\n"
    "    };\n"
    "    fd = creat(\"RACE.TXT\");\n"
    "    if (fd == -1) refused = 1;\n"
    "    else {\n"
    "      write(fd, \"inside\", 6);\n"
    "      close(fd);\n"
    "      write_ok = 1;\n"
    "    };\n"
    "  };\n"
    "  close(fd);\n"
    "  printf(\"read %d written %d refused %d\\n\", read_ok, write_ok, refused);\n"
    "  return 0;\n"
    "}\n";

// While the program runs, RACE.TXT is swapped (one atomic exchange of two
// names, as fast as the test can) between a file inside the directory and a
// symbolic link to a file outside it.  A look-up that checked the name and
// then opened it by its path would now and then read or write the outside
// file; the file outside must never be read (its text never printed) nor
// written (its text and time unchanged).
TEST(VktrunSandbox, NameSwappedForALinkOutIsNeverFollowedOut) {
  ScratchDir dir;
  dir.Write("p.vkt", kRace);
  fs::path top = dir.path(), run = top / "run";
  fs::create_directories(run);
  fs::create_directories(top / "outside");
  const std::string marker = "MARKER-OF-THE-OUTSIDE-FILE";
  fs::path secret = top / "outside" / "SECRET.TXT";
  std::ofstream(secret) << marker;
  struct stat before;
  ASSERT_EQ(stat(secret.c_str(), &before), 0);
  std::ofstream(run / "RACE.TXT") << "inside";
  fs::create_symlink(secret, run / "SWAP");

  Vktrun v(dir, {"--limit=0", (top / "p.vkt").string()});
  auto deadline = Clock::now() + std::chrono::duration<double>(kBuildSeconds);
  while (!fs::exists(run / "started") && !v.Ended() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(run / "started")) << v.err();
  auto stop = Clock::now() + std::chrono::milliseconds(2500);
  long swaps = 0;
  while (Clock::now() < stop && !v.Ended()) {
    for (int i = 0; i < 64; ++i, ++swaps)
      ASSERT_EQ(renameat2(AT_FDCWD, (run / "RACE.TXT").c_str(), AT_FDCWD, (run / "SWAP").c_str(), RENAME_EXCHANGE),
                0);
  }
  std::ofstream(run / "STOP") << "";
  ASSERT_TRUE(v.Wait(30)) << "vktrun did not stop";
  EXPECT_EQ(v.status(), 0) << v.err();
  std::string out = v.out();
  EXPECT_EQ(out.find(marker), std::string::npos) << out;
  // The swapping met both kinds of outcome: the loop ran while the name
  // changed.
  EXPECT_NE(out.find("read 1 written 1 refused 1\n"), std::string::npos) << out;
  EXPECT_EQ(Slurp(secret), marker);
  struct stat after;
  ASSERT_EQ(stat(secret.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_GT(swaps, 0);
}

}  // namespace
