// Compiles and runs every example program of the user's guide, so that the
// guide cannot go stale.
//
// In the guide (Markdown, UTF-8) an example is a fenced block marked ```vkt,
// followed directly by one of
//
//   ```output   what the program writes to standard output, exactly; it must
//               run and end with exit status 0
//   ```error    the compiler's message: vktrun must exit with status 1 and
//               its standard output must contain each line of the block
//
// Blocks marked ```vkt-fragment (or another language) are not run; any other
// mark that begins with vkt is refused, lest a misspelt one hide an example.
// Each example is written in code page 866 to prog.vkt in a directory of its
// own and run there, so messages name the file prog.vkt.
//
// guidecheck VKTRUN GUIDE
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

struct Example {
  int line = 0;          // line of the ```vkt fence in the guide
  std::string source;    // UTF-8
  std::string kind;      // "output" or "error"
  std::string expected;  // UTF-8, every line ended by a line feed
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits the guide into examples; reports malformed ones and returns false.
bool Parse(const std::string& text, std::vector<Example>& out) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  bool ok = true;
  // Reads the block whose fence is at index i; returns the index after its
  // closing fence, or lines.size() when it is never closed.
  auto body = [&](size_t i, std::string& content) {
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) content += lines[j] + "\n";
    if (j == lines.size()) {
      std::cerr << "guide line " << i + 1 << ": block never closed\n";
      ok = false;
      return j;
    }
    return j + 1;
  };
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].rfind("```", 0) != 0) {
      ++i;
      continue;
    }
    std::string info = lines[i].substr(3);
    std::string content;
    size_t next = body(i, content);
    if (info != "vkt") {
      // A misspelt mark would leave an example unchecked without a word.
      if (info.rfind("vkt", 0) == 0 && info != "vkt-fragment") {
        std::cerr << "guide line " << i + 1 << ": unknown block mark ```" << info << "\n";
        ok = false;
      }
      i = next;
      continue;
    }
    Example ex;
    ex.line = static_cast<int>(i) + 1;
    ex.source = content;
    if (next < lines.size() && (lines[next] == "```output" || lines[next] == "```error")) {
      ex.kind = lines[next].substr(3);
      i = body(next, ex.expected);
      out.push_back(ex);
    } else {
      std::cerr << "guide line " << ex.line
                << ": a ```vkt block must be followed directly by ```output or ```error"
                   " (mark snippets ```vkt-fragment)\n";
      ok = false;
      i = next;
    }
  }
  return ok;
}

std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n\n") : std::string(1, c);
  return out;
}

// Runs vktrun on prog.vkt inside dir; fills stdout and returns the exit status
// (128 + signal when killed, -1 when it could not be started).
int Run(const std::string& vktrun, const fs::path& dir, std::string& out, std::string& err) {
  std::string outPath = (dir / "stdout").string(), errPath = (dir / "stderr").string();
  // vktrun keeps its scratch files after a failed build; they land in the
  // example's directory and go with it.  Everything the child needs is
  // prepared before the fork.
  std::vector<std::string> env = {"TMPDIR=" + dir.string()};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  std::string prog = "prog.vkt", exe = vktrun;
  char* cargv[] = {exe.data(), prog.data(), nullptr};
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(exe.c_str(), cargv, cenv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  out = ReadFile(outPath);
  err = ReadFile(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Check(const std::string& vktrun, const Example& ex) {
  char dirTemplate[] = "/tmp/guidecheck-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("guidecheck: mkdtemp");
    return false;
  }
  fs::path dir = fs::path(dirTemplate);
  {
    std::ofstream(dir / "prog.vkt", std::ios::binary) << cp866::FromUtf8(ex.source);
  }
  std::string out, err;
  int status = Run(vktrun, dir, out, err);
  fs::remove_all(dir);

  std::string expected = cp866::FromUtf8(ex.expected);
  std::vector<std::string> problems;
  if (status < 0) problems.push_back("vktrun could not be started");
  if (ex.kind == "output") {
    if (status != 0) problems.push_back("exit status " + std::to_string(status) + ", expected 0");
    if (out != expected)
      problems.push_back("standard output differs\n--- expected:\n" + cp866::ToUtf8(Visible(expected)) +
                         "\n--- got:\n" + cp866::ToUtf8(Visible(out)));
  } else {
    if (status != 1) problems.push_back("exit status " + std::to_string(status) + ", expected 1");
    std::istringstream lines(expected);
    std::string l;
    while (std::getline(lines, l))
      if (out.find(l) == std::string::npos)
        problems.push_back("standard output lacks: " + cp866::ToUtf8(l) + "\n--- got:\n" +
                           cp866::ToUtf8(Visible(out)));
  }
  if (problems.empty()) return true;
  std::cerr << "example at guide line " << ex.line << ":\n";
  for (auto& p : problems) std::cerr << "  " << p << "\n";
  if (!err.empty()) std::cerr << "--- standard error:\n" << cp866::ToUtf8(err) << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: guidecheck VKTRUN GUIDE\n";
    return 2;
  }
  std::string text = ReadFile(argv[2]);
  std::vector<Example> examples;
  bool ok = Parse(text, examples);
  if (examples.empty()) {
    std::cerr << "guidecheck: no examples found in " << argv[2] << "\n";
    return 1;
  }
  // The examples run in directories of their own: vktrun is named absolutely.
  std::string vktrun = fs::absolute(argv[1]).string();
  int failed = 0;
  for (const auto& ex : examples)
    if (!Check(vktrun, ex)) ++failed;
  if (failed) std::cerr << failed << " example(s) failed\n";
  return ok && failed == 0 ? 0 : 1;
}
