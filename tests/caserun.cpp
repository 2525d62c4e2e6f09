// Runs one case file: a VKT source whose `//` comment lines carry mox's
// arguments and the expectations, in the manner of LLVM's FileCheck tests
// (the directives are read by tests/directives.cpp and listed in
// tests/README.md).  The case file and the folder `inputs/` beside it are
// copied into a fresh directory, which becomes the working directory.
//
// caserun [--update] CASE            runs the compiler in-process (MoxMain)
// caserun [--update] --exe MOX CASE  runs the real program
//
// --update rewrites the file's console lines (STDOUT, ERROR, EXIT) from what
// mox did, and each CHECK-NEXT that no longer matches with the line now there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/diag.h"
#include "driver/driver.h"
#include "tests/directives.h"
#include "tests/unit/mox_run.h"

namespace fs = std::filesystem;

namespace {

using testfile::Directive;

std::vector<std::string> Split(const std::string& s, bool crlf) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < s.size()) {
    size_t e = s.find('\n', start);
    if (e == std::string::npos) e = s.size();
    std::string l = s.substr(start, e - start);
    if (crlf && !l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    start = e + 1;
  }
  return lines;
}

int failures = 0;
void Fail(const Directive& d, const std::string& why) {
  ++failures;
  std::cerr << "line " << d.line << ": " << d.key << ": " << d.text << "\n  " << cp866::ToUtf8(why)
            << "\n";
}

std::vector<std::string> SplitArgs(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> v;
  std::string w;
  while (in >> w) v.push_back(w);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe;
  bool update = false;
  int a = 1;
  if (a < argc && std::string(argv[a]) == "--update") {
    update = true;
    ++a;
  }
  if (argc - a > 2 && std::string(argv[a]) == "--exe") {
    exe = fs::absolute(argv[a + 1]).string();
    a += 2;
  }
  if (a + 1 != argc) {
    std::cerr << "usage: caserun [--update] [--exe MOX] CASE\n";
    return 2;
  }
  fs::path casePath = fs::absolute(argv[a]);
  std::string name = casePath.filename().string();
  std::string src = testfile::ReadFile(casePath.string());
  testfile::Parsed parsed = testfile::Parse(src, "//", testfile::Kind::Case);
  for (auto& e : parsed.errors) std::cerr << casePath.string() << ": " << e << "\n";
  if (!parsed.errors.empty()) return 1;
  const std::vector<Directive>& dirs = parsed.directives;
  testfile::Console console;
  std::vector<std::string> misuse = testfile::GatherConsole(dirs, name, console);
  for (auto& e : misuse) std::cerr << casePath.string() << ": " << e << "\n";
  if (!misuse.empty()) return 1;

  char tmpl[] = "/tmp/vktcase.XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  fs::path work = tmpl;
  fs::copy_file(casePath, work / casePath.filename());
  fs::path inputs = casePath.parent_path() / "inputs";
  if (fs::exists(inputs)) fs::copy(inputs, work / "inputs", fs::copy_options::recursive);
  fs::current_path(work);

  // MOX-ARGS: the file's name goes where %s stands, else after the rest;
  // %none stands for no file at all.
  std::vector<std::string> args;
  bool hasSource = false;
  for (auto& d : dirs) {
    if (d.key != "MOX-ARGS") continue;
    for (auto& w : SplitArgs(d.text)) {
      if (w == "%none") {
        hasSource = true;
        continue;
      }
      if (w.find("%s") != std::string::npos) hasSource = true;
      args.push_back(testfile::Expand(w, name));
    }
  }
  if (!hasSource) args.push_back(name);

  MoxResult run = exe.empty() ? RunMoxHere(args) : RunProgram(exe, args, "");
  int status = run.status;
  const std::string& out = run.out;

  fs::path asmPath = casePath.filename();
  asmPath.replace_extension(".asm");
  std::string asmText = fs::exists(asmPath) ? testfile::ReadFile(asmPath.string()) : std::string();
  auto asmLines = Split(asmText, true);

  std::map<int, std::string> fixes;  // --update: CHECK-NEXT lines written anew
  size_t pos = 0;                     // next .asm line to look at
  // CHECK-LABEL: the checks after it look only inside one procedure, from
  // its "proc" line to its "endp", and a failure names it.
  size_t end = asmLines.size();
  std::string proc;
  auto in = [&]() { return proc.empty() ? std::string() : " in procedure " + proc; };
  std::vector<const Directive*> pendingNot;
  auto flushNots = [&](size_t from, size_t to) {
    for (auto* d : pendingNot)
      for (size_t i = from; i < to && i < asmLines.size(); ++i)
        if (asmLines[i].find(testfile::Expand(d->text, name)) != std::string::npos)
          Fail(*d, "found in line " + std::to_string(i + 1) + in() + ": " + asmLines[i]);
    pendingNot.clear();
  };
  for (auto& d : dirs) {
    std::string pat = testfile::Expand(d.text, name);
    if (d.key == "FILE") {
      if (!fs::exists(pat)) Fail(d, "missing");
    } else if (d.key == "NO-FILE") {
      if (fs::exists(pat)) Fail(d, "exists");
    } else if (d.key == "CHECK-ASM-GOLDEN") {
      std::string g = cp866::FromUtf8(testfile::ReadFile((casePath.parent_path() / pat).string()));
      std::string crlf;
      for (char c : g) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      if (crlf != asmText) Fail(d, "the .asm differs:\n" + asmText);
    } else if (d.key == "CHECK-LABEL") {
      flushNots(pos, end);
      auto starts = [&](size_t i, const std::string& word) {
        return asmLines[i].rfind(pat + " " + word, 0) == 0;
      };
      size_t i = pos;
      while (i < asmLines.size() && !starts(i, "proc")) ++i;
      proc = pat;
      if (i == asmLines.size()) {
        Fail(d, "no procedure " + pat + " after line " + std::to_string(pos));
        pos = end = asmLines.size();
        continue;
      }
      end = i + 1;
      while (end < asmLines.size() && !starts(end, "endp")) ++end;
      pos = i + 1;
    } else if (d.key == "CHECK") {
      size_t i = pos;
      while (i < end && asmLines[i].find(pat) == std::string::npos) ++i;
      if (i == end) {
        Fail(d, "not found" + in() + " after line " + std::to_string(pos));
      } else {
        flushNots(pos, i);
        pos = i + 1;
      }
    } else if (d.key == "CHECK-NEXT" || d.key == "CHECK-EMPTY") {
      bool ok = pos < end &&
                (d.key == "CHECK-EMPTY" ? asmLines[pos].empty()
                                        : asmLines[pos].find(pat) != std::string::npos);
      if (!ok) {
        Fail(d, "line " + std::to_string(pos + 1) + in() + " is: " +
                    (pos < end ? asmLines[pos]
                               : std::string(proc.empty() ? "<end of file>" : "<end of the procedure>")));
        if (d.key == "CHECK-NEXT" && pos < end)
          fixes[d.line] = "// CHECK-NEXT: " + testfile::Unexpand(asmLines[pos], name);
      }
      flushNots(pos, pos);
      ++pos;
    } else if (d.key == "CHECK-NOT") {
      pendingNot.push_back(&d);
    }
  }
  flushNots(pos, end);
  for (const Directive* d : console.has)
    if (out.find(testfile::Expand(d->text, name)) == std::string::npos) Fail(*d, "console output:\n" + out);
  bool consoleWrong = false;
  if (console.exact && console.out != out) {
    ++failures;
    consoleWrong = true;
    std::cerr << "console output differs.\nexpected:\n"
              << cp866::ToUtf8(console.out) << "actual:\n"
              << cp866::ToUtf8(out) << "\n";
  }
  if (status != console.exit) {
    ++failures;
    consoleWrong = true;
    std::cerr << "exit status " << status << ", expected " << console.exit << "\nconsole output:\n"
              << cp866::ToUtf8(out) << "\n";
  }
  fs::current_path("/");
  fs::remove_all(work);
  if (update && (consoleWrong || !fixes.empty())) {
    // A file that compares no console whole keeps it so: only its status
    // is written.
    std::string rewritten =
        testfile::Rewrite(src, "//", name, true, console.exact ? out : std::string(), status, fixes);
    std::ofstream(casePath, std::ios::binary) << rewritten;
    std::cerr << casePath.string() << ": rewritten; run it again to see what is left\n";
    return 0;
  }
  if (failures) std::cerr << casePath << ": " << failures << " failure(s)\n";
  return failures ? 1 : 0;
}
