// Compiles and runs every example program of the user's guide, so that the
// guide cannot go stale.
//
// In the guide (Markdown, UTF-8) an example is a fenced block marked ```vkt,
// followed directly by one of
//
//   ```output   what the program writes to standard output, exactly; it must
//               run and end with exit status 0
//   ```error    the compiler's message: vktrun must exit with status 1,
//               write nothing to standard output, and its standard error
//               must contain each line of the block
//   ```fault    a run that goes wrong: vktrun must exit with a status from
//               250 to 254 and its standard error must contain each line
//   ```warning  vktrun's warnings: it must exit with status 0 and its
//               standard error must contain each line
//
// vktrun options may follow the mark of the second block (```error
// --gnu-errors).  A block marked ```vkt-shell is a bash script, run with
// mox and vktrun on the PATH in a directory of its own that holds prog.vkt
// (the source of the last ```vkt or ```vkt-fragment block before it) and the
// files of the ```vkt-file NAME blocks since that one; it must end with
// status 0 and be followed by an ```output block whose lines each appear in
// what it wrote (standard output and standard error together).
//
// Blocks marked ```vkt-fragment (or another language) are not run; any other
// mark that begins with vkt is refused, lest a misspelt one hide an example.
// Each example is written in code page 866 to prog.vkt in a directory of its
// own and run there, so messages name the file prog.vkt.
//
// guidecheck VKTRUN MOX GUIDE
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  std::string kind;      // "output", "error", "fault", "warning" or "shell"
  std::vector<std::string> options;  // vktrun's, before prog.vkt
  std::string expected;  // UTF-8, every line ended by a line feed
  std::string script;    // for "shell": the bash script
  std::vector<std::pair<std::string, std::string>> files;  // for "shell": name, UTF-8 text
};

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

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
  // What a shell example finds in its directory.
  std::string lastSource;
  std::vector<std::pair<std::string, std::string>> files;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].rfind("```", 0) != 0) {
      ++i;
      continue;
    }
    std::string info = lines[i].substr(3);
    std::string content;
    size_t next = body(i, content);
    if (info == "vkt-fragment") {
      lastSource = content;
      files.clear();
      i = next;
      continue;
    }
    if (info.rfind("vkt-file ", 0) == 0 && Words(info).size() == 2) {
      files.emplace_back(Words(info)[1], content);
      i = next;
      continue;
    }
    if (info != "vkt" && info != "vkt-shell") {
      // A misspelt mark would leave an example unchecked without a word.
      if (info.rfind("vkt", 0) == 0) {
        std::cerr << "guide line " << i + 1 << ": unknown block mark ```" << info << "\n";
        ok = false;
      }
      i = next;
      continue;
    }
    Example ex;
    ex.line = static_cast<int>(i) + 1;
    if (info == "vkt") {
      ex.source = content;
      lastSource = content;
      files.clear();
    } else {
      ex.source = lastSource;
      ex.script = content;
      ex.files = files;
    }
    std::vector<std::string> mark = next < lines.size() && lines[next].rfind("```", 0) == 0
                                        ? Words(lines[next].substr(3))
                                        : std::vector<std::string>{};
    bool fits = !mark.empty() && (info == "vkt-shell" ? mark.size() == 1 && mark[0] == "output"
                                                      : mark[0] == "output" || mark[0] == "error" || mark[0] == "fault" ||
                                                            mark[0] == "warning");
    if (fits) {
      ex.kind = info == "vkt-shell" ? "shell" : mark[0];
      ex.options.assign(mark.begin() + 1, mark.end());
      i = body(next, ex.expected);
      out.push_back(ex);
    } else {
      std::cerr << "guide line " << ex.line
                << ": a ```vkt block must be followed directly by ```output, ```error, ```fault or ```warning, a"
                   " ```vkt-shell block by ```output (mark snippets ```vkt-fragment)\n";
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

// Runs a program inside dir with standard input empty; fills out and err
// and returns the exit status (128 + signal when killed, -1 when it could
// not be started).  `path` goes in front of the PATH when it is not empty.
int Run(const std::vector<std::string>& command, const fs::path& dir, const std::string& path, std::string& out,
        std::string& err) {
  std::string outPath = (dir / ".stdout").string(), errPath = (dir / ".stderr").string();
  // vktrun keeps its scratch files after a failed build; they land in the
  // example's directory and go with it.  Everything the child needs is
  // prepared before the fork.
  std::vector<std::string> env = {"TMPDIR=" + dir.string()};
  std::string oldPath = "/usr/bin:/bin";
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    if (v.rfind("PATH=", 0) == 0) oldPath = v.substr(5);
    if (v.rfind("TMPDIR=", 0) != 0 && v.rfind("PATH=", 0) != 0) env.push_back(v);
  }
  env.push_back("PATH=" + (path.empty() ? oldPath : path + ":" + oldPath));
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  std::vector<std::string> args = command;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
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
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  out = ReadFile(outPath);
  err = ReadFile(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Tools {
  std::string vktrun, mox, bash;
};

bool Check(const Tools& tools, const Example& ex) {
  char dirTemplate[] = "/tmp/guidecheck-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    std::perror("guidecheck: mkdtemp");
    return false;
  }
  fs::path dir = fs::path(dirTemplate);
  {
    std::ofstream(dir / "prog.vkt", std::ios::binary) << cp866::FromUtf8(ex.source);
    for (const auto& [name, text] : ex.files) std::ofstream(dir / name, std::ios::binary) << cp866::FromUtf8(text);
  }
  std::string out, err;
  int status;
  if (ex.kind == "shell") {
    // mox and vktrun as an installation puts them: on the PATH.
    fs::path bin = dir / ".bin";
    fs::create_directory(bin);
    fs::create_symlink(tools.vktrun, bin / "vktrun");
    fs::create_symlink(tools.mox, bin / "mox");
    status = Run({tools.bash, "-c", ex.script}, dir, bin.string(), out, err);
  } else {
    std::vector<std::string> command = {tools.vktrun};
    command.insert(command.end(), ex.options.begin(), ex.options.end());
    command.push_back("prog.vkt");
    status = Run(command, dir, "", out, err);
  }
  fs::remove_all(dir);

  std::vector<std::string> problems;
  if (status < 0) problems.push_back("it could not be started");
  // Lines of `expected` that `text` lacks.
  auto lacks = [&](const std::string& text, const std::string& expected, const char* where) {
    std::istringstream lines(expected);
    std::string l;
    while (std::getline(lines, l))
      if (text.find(l) == std::string::npos)
        problems.push_back(std::string(where) + " lacks: " + cp866::ToUtf8(l) + "\n--- got:\n" +
                           cp866::ToUtf8(Visible(text)));
  };
  if (ex.kind == "output") {
    std::string expected = cp866::FromUtf8(ex.expected);
    if (status != 0) problems.push_back("exit status " + std::to_string(status) + ", expected 0");
    if (out != expected)
      problems.push_back("standard output differs\n--- expected:\n" + cp866::ToUtf8(Visible(expected)) +
                         "\n--- got:\n" + cp866::ToUtf8(Visible(out)));
  } else if (ex.kind == "error") {
    if (status != 1) problems.push_back("exit status " + std::to_string(status) + ", expected 1");
    if (!out.empty()) problems.push_back("standard output is not empty:\n" + cp866::ToUtf8(Visible(out)));
    // The compiler's text is CP866, unless vktrun was asked for UTF-8.
    bool utf8 = std::find(ex.options.begin(), ex.options.end(), "--utf8") != ex.options.end();
    lacks(err, utf8 ? ex.expected : cp866::FromUtf8(ex.expected), "standard error");
  } else if (ex.kind == "warning") {
    if (status != 0) problems.push_back("exit status " + std::to_string(status) + ", expected 0");
    bool utf8 = std::find(ex.options.begin(), ex.options.end(), "--utf8") != ex.options.end();
    lacks(err, utf8 ? ex.expected : cp866::FromUtf8(ex.expected), "standard error");
  } else if (ex.kind == "fault") {
    if (status < 250 || status > 254) problems.push_back("exit status " + std::to_string(status) + ", expected 250-254");
    lacks(err, cp866::FromUtf8(ex.expected), "standard error");
  } else {
    // A script shows text as a UTF-8 terminal does.
    if (status != 0) problems.push_back("exit status " + std::to_string(status) + ", expected 0");
    lacks(out + err, ex.expected, "the output");
  }
  if (problems.empty()) return true;
  std::cerr << "example at guide line " << ex.line << ":\n";
  for (auto& p : problems) std::cerr << "  " << p << "\n";
  if (!err.empty()) std::cerr << "--- standard error:\n" << cp866::ToUtf8(err) << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: guidecheck VKTRUN MOX GUIDE\n";
    return 2;
  }
  std::string text = ReadFile(argv[3]);
  std::vector<Example> examples;
  bool ok = Parse(text, examples);
  if (examples.empty()) {
    std::cerr << "guidecheck: no examples found in " << argv[3] << "\n";
    return 1;
  }
  // The examples run in directories of their own: the tools are named
  // absolutely.
  Tools tools{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(), "/bin/bash"};
  int failed = 0;
  for (const auto& ex : examples)
    if (!Check(tools, ex)) ++failed;
  if (failed) std::cerr << failed << " example(s) failed\n";
  return ok && failed == 0 ? 0 : 1;
}
