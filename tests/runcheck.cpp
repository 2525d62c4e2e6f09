// Runs one program through vktrun and checks what it did against the
// expectations written in its comment lines:
//
//   OUTPUT: line        standard output is exactly these lines, each ended
//                       by a line feed (no OUTPUT line: no output at all)
//   OUTPUT-NO-EOL: line the last line, without its line feed
//   EXIT: n             the exit status (default 0)
//   STDIN: line         standard input, these lines each with a line feed
//   ARGS: a b           the program's arguments (split at blanks)
//   OPTIONS: --limit=9  vktrun's own options
//   STDERR-HAS: text    standard error contains text (each such line)
//
// A VKT program (.vkt) writes them after "// ", an assembler file in mox's
// dialect (.asm, run with --asm) after "; ".  Texts are UTF-8 in the file
// and compared as CP866, the program's code page.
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

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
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
  bool isAsm = file.extension() == ".asm";
  std::string prefix = isAsm ? "; " : "// ";

  std::string expectedOut, input;
  std::vector<std::string> stderrHas;
  std::vector<std::string> args, options;
  int expectedExit = 0;
  bool noEol = false;
  std::istringstream src(ReadFile(file));
  std::string line;
  while (std::getline(src, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, prefix.size(), prefix) != 0) continue;
    std::string rest = line.substr(p + prefix.size());
    auto take = [&](const std::string& key, std::string& text) {
      if (rest.compare(0, key.size() + 1, key + ":") != 0) return false;
      text = rest.substr(key.size() + 1);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      return true;
    };
    std::string text;
    if (take("OUTPUT-NO-EOL", text)) {
      expectedOut += cp866::FromUtf8(text) + "\n";
      noEol = true;
    } else if (take("OUTPUT", text)) {
      expectedOut += cp866::FromUtf8(text) + "\n";
    } else if (take("EXIT", text)) {
      expectedExit = std::atoi(text.c_str());
    } else if (take("STDIN", text)) {
      input += cp866::FromUtf8(text) + "\n";
    } else if (take("ARGS", text)) {
      for (auto& w : Words(text)) args.push_back(w);
    } else if (take("OPTIONS", text)) {
      for (auto& w : Words(text)) options.push_back(w);
    } else if (take("STDERR-HAS", text)) {
      stderrHas.push_back(cp866::FromUtf8(text));
    }
  }
  if (noEol && !expectedOut.empty()) expectedOut.pop_back();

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

  std::vector<std::string> cmd = {argv[1]};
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
  int rc = posix_spawn(&pid, argv[1], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "runcheck: cannot start " << argv[1] << "\n";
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
