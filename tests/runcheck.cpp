// Runs one program through vktrun and checks what it did against the
// expectations written in its comment lines (rundirectives.h).  The program
// runs in a fresh directory of its own, removed afterwards, so a program
// that tests files creates them first.
//
// runcheck VKTRUN FILE
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/rundirectives.h"

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n\n";
    } else {
      out += c;
    }
  }
  return cp866::ToUtf8(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: runcheck VKTRUN FILE\n";
    return 2;
  }
  fs::path file = fs::absolute(argv[2]);
  RunDirectives d = ReadRunDirectives(file);
  bool isAsm = d.isAsm;
  const std::string& expectedOut = d.expectedOut;
  const std::string& input = d.input;
  const std::vector<std::string>& stderrHas = d.stderrHas;
  const std::vector<std::string>& args = d.args;
  const std::vector<std::string>& options = d.options;
  int expectedExit = d.expectedExit;

  char dirTemplate[] = "/tmp/runcheck-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("runcheck: mkdtemp");
    return 2;
  }
  fs::path dir = dirTemplate;
  {
    std::ofstream(dir / "stdin", std::ios::binary) << input;
  }
  std::string inPath = (dir / "stdin").string(), outPath = (dir / "stdout").string(),
              errPath = (dir / "stderr").string();

  // The program runs in that directory too: the files it creates (and
  // vktrun's sandbox for them) are its own and go with it.
  std::string vktrun = fs::absolute(argv[1]).string();
  std::error_code ec;
  fs::create_directory(dir / "run", ec);
  if (ec || chdir((dir / "run").c_str()) != 0) {
    std::perror("runcheck: chdir");
    return 2;
  }
  std::vector<std::string> cmd = {vktrun};
  for (auto& o : options) cmd.push_back(o);
  if (isAsm) cmd.push_back("--asm");
  cmd.push_back(file.string());
  for (auto& a : args) cmd.push_back(a);
  std::vector<char*> cargv;
  for (auto& c : cmd) cargv.push_back(c.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // vktrun keeps its scratch files after a failed build; they land in our
  // directory and go with it.
  std::vector<std::string> env = {"TMPDIR=" + dir.string()};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, vktrun.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "runcheck: cannot start " << vktrun << "\n";
    return 2;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::string out = ReadFile(outPath), err = ReadFile(errPath);
  fs::remove_all(dir);

  int failures = 0;
  if (out != expectedOut) {
    ++failures;
    std::cerr << "standard output differs.\n--- expected:\n"
              << Visible(expectedOut) << "\n--- got:\n"
              << Visible(out) << "\n";
  }
  if (exitCode != expectedExit) {
    ++failures;
    std::cerr << "exit status " << exitCode << ", expected " << expectedExit << "\n";
  }
  for (const auto& has : stderrHas) {
    if (err.find(has) != std::string::npos) continue;
    ++failures;
    std::cerr << "standard error lacks: " << cp866::ToUtf8(has) << "\n";
  }
  if (failures) std::cerr << "--- standard error:\n" << cp866::ToUtf8(err) << "\n";
  return failures ? 1 : 0;
}
