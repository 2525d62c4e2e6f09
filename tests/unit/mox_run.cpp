/*
 * Runs the mox compiler, in this process or as a child, and other programs for tests, and collects
 * their output and exit status. ScratchDir makes a directory under /tmp, reads and writes files
 * relative to it and deletes it with everything in it when destroyed. RunMoxHere calls MoxMain
 * with a temporary file as its console; RunMoxInProcess switches the process-wide working
 * directory around that call. RunProgram, RunWithFileSizeLimit and RunProgramDetached fork. They
 * talk to the child through pipes and turn its wait status into a number.
 */
#include "tests/unit/mox_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/diag.h"
#include "driver/driver.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X's in place, so the template must be a writable array rather than a
  // literal.
  char tmpl[] = "/tmp/moxtest.XXXXXX";
  path_ = mkdtemp(tmpl);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  // Creates any missing directories, so names such as "src/main.vkt" can be written directly.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  // If the file cannot be opened, nothing is inserted into ss and an empty string is returned.
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ScratchDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

MoxResult RunMoxHere(const std::vector<std::string>& args) {
  std::FILE* cap = std::tmpfile();
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  MoxResult r;
  TMoxResult result;
  // MoxMain writes its console output into cap and its counters into result.
  r.status = MoxMain({.args = argv, .console = cap, .result = &result});
  r.variableLookups = result.variableLookups;
  // The writes left the position at the end, so rewind before reading the capture back.
  std::rewind(cap);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, cap)) > 0) r.out.append(buf, n);
  std::fclose(cap);
  return r;
}

MoxResult RunMoxInProcess(const ScratchDir& dir, const std::vector<std::string>& args) {
  fs::path old = fs::current_path();
  // The working directory belongs to the whole process, so every thread sees this change until it
  // is restored.
  fs::current_path(dir.path());
  MoxResult r = RunMoxHere(args);
  fs::current_path(old);
  return r;
}

MoxResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd) {
  int out[2], in[2];
  MoxResult r;
  // If a pipe cannot be made, the result keeps status -1 and empty output.
  if (pipe(out) != 0 || pipe(in) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    // Only standard output and input are redirected; standard error stays the parent's.
    dup2(out[1], 1);
    dup2(in[0], 0);
    // The child closes its copies of all four pipe ends after dup2, so the parent's read sees end
    // of file once the program exits.
    close(out[0]);
    close(out[1]);
    close(in[0]);
    close(in[1]);
    // Exit 126 marks an unusable working directory and 127 a failed exec, so the two can be told
    // apart.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  // Inputs of tests are small: they fit in the pipe buffer.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) r.status = -2;
  // Closing the write end gives the child end of file on its standard input.
  close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, n);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A normal exit gives its code; death by a signal gives 128 plus the signal number, e.g. SIGSEGV
  // (11) gives 139.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

MoxResult RunMoxExe(const ScratchDir& dir, const std::vector<std::string>& args) {
  // Runs the built executable with the scratch directory as working directory and no input.
  return RunProgram(MOX_EXE, args, "", dir.path());
}

MoxResult RunWithFileSizeLimit(MoxResult (*run)(const ScratchDir&, const std::vector<std::string>&),
                               const ScratchDir& dir, const std::vector<std::string>& args, long limit) {
  MoxResult r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    // Soft and hard limits are both set, so the child cannot raise the limit again.
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
    MoxResult res = run(dir, args);
    // The report is "status output", e.g. status 1 with "bad\n" gives "1 bad\n". The status
    // contains no blank, so the parent splits at the first one.
    std::string report = std::to_string(res.status) + " " + res.out;
    _exit(write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 4);
  }
  close(out[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  std::size_t blank = report.find(' ');
  // A child that died, exited with 3 or 4, or sent no blank leaves the result at status -1.
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || blank == std::string::npos) return r;
  r.status = std::stoi(report.substr(0, blank));
  r.out = report.substr(blank + 1);
  return r;
}

DetachedResult RunProgramDetached(const std::string& exe, const std::vector<std::string>& args,
                                  const std::string& input, std::string* tty) {
  DetachedResult r;
  // The parent keeps the terminal's slave side open too, so that it is not
  // hung up when the program ends before its output has been read.
  int master = -1, slave = -1;
  std::string slave_name;
  if (tty) {
    tty->clear();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    const char* name = nullptr;
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) name = ptsname(master);
    if (name) slave = open(name, O_RDWR | O_NOCTTY);
    // If any pseudo-terminal step fails, the result keeps status -1.
    if (slave < 0) {
      if (master >= 0) close(master);
      return r;
    }
    slave_name = name;
    termios t;
    if (tcgetattr(slave, &t) == 0) {
      cfmakeraw(&t);  // the bytes arrive as written
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
  // SIGPIPE is ignored for the whole process, so writing input to a program that has exited fails
  // with an error instead of killing the test.
  std::signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    // setsid makes the child a session leader with no controlling terminal. Without `tty` it stays
    // that way.
    setsid();
    if (tty) {
      close(master);
      close(slave);
      // A session leader without a terminal acquires the first one it opens.
      int ctty = open(slave_name.c_str(), O_RDWR);
      if (ctty < 0) _exit(125);
      close(ctty);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A non-blocking write returns a partial count when the pipe is full. The loop can then keep
  // reading output, and neither side waits on the other forever.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  // With no input, the child gets end of file at once.
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  char buf[4096];
  // drain returns false on end of file or a read error, which the loop takes as that stream being
  // closed.
  auto drain = [&](int fd, std::string& to) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) to.append(buf, static_cast<size_t>(n));
    return n > 0;
  };
  // The loop runs until standard output and standard error have both ended. Input and terminal
  // output are served meanwhile.
  int open_reads = 2;
  while (open_reads > 0) {
    // poll ignores negative descriptors, so closed entries and the -1 master of a run without
    // `tty` are skipped.
    pollfd fds[4] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}, {master, POLLIN, 0}};
    if (poll(fds, 4, -1) < 0) break;
    for (int i = 0; i < 2; ++i)
      if (fds[i].fd >= 0 && fds[i].revents && !drain(fds[i].fd, i == 0 ? r.out : r.err)) {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_reads;
      }
    if (fds[2].fd >= 0 && fds[2].revents) {
      ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
      // A failed write or a fully sent input closes standard input. Further polls skip it.
      if (n < 0 || sent == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
    if (master >= 0 && fds[3].revents) drain(master, *tty);
  }
  // Standard input can still be open here if the program closed its output before taking all of
  // its input.
  if (in[1] >= 0) close(in[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (tty) {
    // What the program wrote last may still be on its way to the master.
    pollfd pf = {master, POLLIN, 0};
    // Reads until 200 ms pass with nothing arriving, or until the master reports end of file or an
    // error.
    while (poll(&pf, 1, 200) > 0 && drain(master, *tty)) {
    }
    close(slave);
    close(master);
  }
  return r;
}
