#include "tests/unit/mox_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/diag.h"
#include "driver/driver.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/moxtest.XXXXXX";
  path_ = mkdtemp(tmpl);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ScratchDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

MoxResult RunMoxInProcess(const ScratchDir& dir, const std::vector<std::string>& args) {
  fs::path old = fs::current_path();
  fs::current_path(dir.path());
  std::FILE* cap = std::tmpfile();
  ConsoleOut = cap;
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  MoxResult r;
  r.status = MoxMain(static_cast<int>(argv.size()), argv.data());
  ConsoleOut = nullptr;
  std::rewind(cap);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, cap)) > 0) r.out.append(buf, n);
  std::fclose(cap);
  fs::current_path(old);
  return r;
}

MoxResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& input, const std::string& cwd) {
  int out[2], in[2];
  MoxResult r;
  if (pipe(out) != 0 || pipe(in) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(in[0], 0);
    close(out[0]);
    close(out[1]);
    close(in[0]);
    close(in[1]);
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
  close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, n);
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

MoxResult RunMoxExe(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunProgram(MOX_EXE, args, "", dir.path());
}
