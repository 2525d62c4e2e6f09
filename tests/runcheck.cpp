// Runs one program through vktrun and checks what it did against the
// expectations written in its comment lines: STDOUT (standard output is
// exactly these lines; none: no output at all), STDOUT-NO-EOL, STDIN,
// PROGRAM-ARGS, VKTRUN-OPTIONS, STDERR (standard error is exactly these lines), STDERR-HAS, SCREEN, SCREEN-ATTRS, ERROR and EXIT, read by
// tests/directives.cpp and listed in tests/README.md.
//
// A VKT program (.vkt) writes them after "//", an assembler file in mox's
// dialect (.asm, run with --asm) after ";".  Texts are UTF-8 in the file
// and compared as CP866, the program's code page.
//
// runcheck [--update | --check] VKTRUN FILE
//
// --update rewrites the file's STDOUT and EXIT lines from what the program
// did.  --check runs it under vktrun --check, which must not stop a program
// that runs without it: its output, screen and status stay as expected (its
// messages are not compared: the checks move the program's code and data,
// and a fault's message names addresses).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/directives.h"
#include "tests/rundirectives.h"

extern "C" char** environ;
namespace fs = std::filesystem;

namespace {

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
  bool update = argc > 1 && std::string(argv[1]) == "--update";
  bool checked = argc > 1 && std::string(argv[1]) == "--check";
  bool flag = update || checked;
  if (argc != 3 + (flag ? 1 : 0)) {
    std::cerr << "usage: runcheck [--update | --check] VKTRUN FILE\n";
    return 2;
  }
  std::string vktrun = fs::absolute(argv[flag ? 2 : 1]).string();
  fs::path file = fs::absolute(argv[flag ? 3 : 2]);
  std::string name = file.filename().string();
  bool isAsm = file.extension() == ".asm";
  std::string mark = isAsm ? ";" : "//";

  std::string source = testfile::ReadFile(file.string());
  testfile::Parsed parsed = testfile::Parse(source, mark, testfile::Kind::Run);
  testfile::Console console;
  std::vector<std::string> problems = testfile::GatherConsole(parsed.directives, name, console);
  problems.insert(problems.begin(), parsed.errors.begin(), parsed.errors.end());
  for (auto& e : problems) std::cerr << file.string() << ": " << e << "\n";
  if (!problems.empty()) return 1;

  std::string input;
  std::vector<std::string> stderrHas, hostFiles;
  bool hostFilesGiven = false;
  std::string expectedErr;  // STDERR lines, when there are any
  bool errGiven = false;
  std::vector<std::string> args, options;
  for (const testfile::Directive& d : parsed.directives) {
    if (d.key == "STDIN") {
      input += testfile::Expand(d.text, name) + "\n";
    } else if (d.key == "STDIN-CRLF") {
      input += testfile::Expand(d.text, name) + "\r\n";
    } else if (d.key == "STDIN-NO-EOL") {
      input += testfile::Expand(d.text, name);
    } else if (d.key == "PROGRAM-ARGS") {
      for (auto& w : Words(d.text)) args.push_back(testfile::Expand(w, name));
    } else if (d.key == "VKTRUN-OPTIONS") {
      for (auto& w : Words(d.text)) options.push_back(w);
    } else if (d.key == "HOST-FILES") {
      hostFilesGiven = true;
      for (auto& w : Words(d.text)) hostFiles.push_back(w);
    } else if (d.key == "STDERR-HAS") {
      stderrHas.push_back(testfile::Expand(d.text, name));
    } else if (d.key == "STDERR") {
      errGiven = true;
      expectedErr += testfile::Expand(d.text, name) + "\n";
    }
  }
  // A program's output is always compared: no STDOUT line, no output.
  const std::string& expectedOut = console.out;
  int expectedExit = console.exit;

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
  std::error_code ec;
  fs::create_directory(dir / "run", ec);
  if (ec || chdir((dir / "run").c_str()) != 0) {
    std::perror("runcheck: chdir");
    return 2;
  }
  std::string fixtureError;
  if (!MakeFixtures(dir / "run", ReadRunDirectives(file).fixtures, fixtureError)) {
    std::cerr << file.string() << ": " << fixtureError << "\n";
    fs::remove_all(dir);
    return 2;
  }
  // SCREEN, SCREEN-ATTRS: the final screen, through vktrun's files.
  RunDirectives rd = ReadRunDirectives(file);
  std::string screenPath = (dir / "screen").string(), attrsPath = (dir / "attrs").string();
  // With STDERR the program runs as a user runs it, from a copy in its
  // own directory under its bare name: messages name it so, and its
  // includes are the fixtures beside it.
  std::string programArg = file.string();
  if (errGiven) {
    fs::copy_file(file, dir / "run" / file.filename(), ec);
    programArg = file.filename().string();
  }
  std::vector<std::string> cmd = {vktrun};
  if (rd.screen) {
    cmd.push_back("--screen=" + screenPath);
    cmd.push_back("--screen-attrs=" + attrsPath);
  }
  for (auto& o : options) cmd.push_back(o);
  if (checked && std::find(options.begin(), options.end(), "--check") == options.end()) cmd.push_back("--check");
  if (checked) {
    errGiven = false;
    stderrHas.clear();
  }
  if (isAsm) cmd.push_back("--asm");
  cmd.push_back(programArg);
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
  std::string out = testfile::ReadFile(outPath), err = testfile::ReadFile(errPath);
  std::set<std::string> left = TreeOf(dir / "run", false);
  std::string screen = testfile::ReadFile(screenPath), attrs = testfile::ReadFile(attrsPath);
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
  // HOST-FILES: the entries left in the program's directory, by their
  // host names.
  std::set<std::string> wantLeft(hostFiles.begin(), hostFiles.end());
  if (hostFilesGiven && left != wantLeft) {
    ++failures;
    std::cerr << "the files left differ.\n--- expected:";
    for (auto& f : wantLeft) std::cerr << " " << f;
    std::cerr << "\n--- got:";
    for (auto& f : left) std::cerr << " " << f;
    std::cerr << "\n";
  }
  if (rd.screen) {
    std::string wantScreen, wantAttrs;
    ExpectedScreen(rd, wantScreen, wantAttrs);
    if (screen != wantScreen) {
      ++failures;
      std::cerr << "the screen differs.\n--- expected:\n" << cp866::ToUtf8(wantScreen) << "--- got:\n" << cp866::ToUtf8(screen);
    }
    if (attrs != wantAttrs) {
      ++failures;
      std::cerr << "the screen's attributes differ.\n--- expected:\n" << wantAttrs << "--- got:\n" << attrs;
    }
  }
  // Messages are CP866 unless vktrun was asked for UTF-8.
  if (std::find(options.begin(), options.end(), "--utf8") != options.end()) expectedErr = cp866::ToUtf8(expectedErr);
  if (errGiven && err != expectedErr) {
    ++failures;
    std::cerr << "standard error differs.\n--- expected:\n" << Visible(expectedErr) << "\n";
  }
  for (const auto& has : stderrHas) {
    if (err.find(has) != std::string::npos) continue;
    ++failures;
    std::cerr << "standard error lacks: " << cp866::ToUtf8(has) << "\n";
  }
  if (failures) std::cerr << "--- standard error:\n" << cp866::ToUtf8(err) << "\n";
  if (update && (out != expectedOut || exitCode != expectedExit)) {
    std::ofstream(file, std::ios::binary) << testfile::Rewrite(source, mark, name, true, out, exitCode, {});
    std::cerr << file.string() << ": rewritten; run it again to see what is left\n";
    return 0;
  }
  return failures ? 1 : 0;
}
