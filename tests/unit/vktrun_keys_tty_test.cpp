// Keys typed at a terminal: vktrun on a pseudo-terminal runs the menu of
// tests/run/bios_keys_menu.vkt, which reads int 16h.  The terminal's escape
// sequences, even when their bytes come one by one, are the PC's arrow
// keys; Ctrl-C ends the run as DOS's int 23h does; and the terminal's mode
// is as before afterwards.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "tests/unit/mox_run.h"

namespace {

struct TtyRun {
  std::string out;
  int status = -1;
  bool modeKept = false;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what the terminal shows for up to `ms` milliseconds, or until it
// closes; true when the text `until` has come (when given).
bool Pump(int master, std::string& out, int ms, const char* until = nullptr) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (until != nullptr && out.find(until) != std::string::npos) return true;
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[512];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return until != nullptr && out.find(until) != std::string::npos;
}

// Types `keys` a byte at a time once the menu shows, then reads to the end.
TtyRun RunMenu(const std::string& keys) {
  TtyRun r;
  std::string program = std::string(VKT_SOURCE_DIR) + "/tests/run/bios_keys_menu.vkt";
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    execl(VKTRUN_EXE, "vktrun", program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  termios before{};
  tcgetattr(master, &before);
  if (Pump(master, r.out, 60000, ">open save quit help")) {
    // The terminal goes to raw mode at the program's first read of a key,
    // just after the menu shows; what is typed before that, it echoes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (char c : keys) {
      EXPECT_EQ(write(master, &c, 1), 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
  Pump(master, r.out, 20000);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) r.status = status;
  termios after{};
  r.modeKept = tcgetattr(master, &after) == 0 && SameMode(before, after);
  close(master);
  return r;
}

TEST(KeysAtTerminal, EscapeSequencesAreArrowKeys) {
  TtyRun r = RunMenu("\x1b[B\x1b[B\x1bOB\x1b[A\r\x1b\x1bx");
  EXPECT_NE(r.out.find("open save >quit help\r\nchose quit\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("left with Esc\r\nnext: 2d00, then 05h's 3b00"), std::string::npos) << r.out;
  // Raw mode shows nothing of what was typed.
  EXPECT_EQ(r.out.find("^["), std::string::npos) << r.out;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  EXPECT_TRUE(r.modeKept);
}

TEST(KeysAtTerminal, CtrlCEndsTheRunAndTheModeComesBack) {
  TtyRun r = RunMenu("\x1b[B\x03");
  EXPECT_NE(r.out.find("open >save quit help"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("chose"), std::string::npos) << r.out;
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGINT) << r.status;
  EXPECT_TRUE(r.modeKept);
}

// A --keys text that names no key stops vktrun before the build.
TEST(KeysOption, ABadTextIsAUsageError) {
  for (const char* keys : {"--keys={Upp}", "--keys=ab\\", "--keys={F1"}) {
    DetachedResult r = RunProgramDetached(VKTRUN_EXE, {keys, "no-such.vkt"}, "");
    EXPECT_EQ(r.status, 2) << keys;
    EXPECT_NE(r.err.find("vktrun: --keys: "), std::string::npos) << keys << ": " << r.err;
  }
}

}  // namespace
