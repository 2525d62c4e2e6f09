// Runs one case file: a VKT source whose `//` comment lines carry the
// arguments and the expectations, in the manner of LLVM's FileCheck tests.
//
//   // ARGS: -d -v            options; %s is the source path (else appended,
//                            unless %none stands among them)
//   // CHECK: text            a line of the .asm containing text, in order
//   // CHECK-NEXT: text       the very next line contains text
//   // CHECK-EMPTY:           the very next line is empty
//   // CHECK-NOT: text        no line between the previous and next match
//   // CHECK-ASM-GOLDEN: f    the whole .asm equals file f (UTF-8, LF)
//   // STDOUT: line           the console output is exactly these lines
//   // STDOUT-NO-EOL:         ... except that its last line has no line break
//   // STDOUT-HAS: text       the console output contains text
//   // EXIT: n                the exit status (default 0)
//   // FILE: name             this file exists afterwards
//   // NO-FILE: name          this file does not exist afterwards
//
// Texts are written in UTF-8 and compared as CP866; "\t" in a pattern is a
// tab.  The case file and the folder `inputs/` beside it are copied into a
// fresh directory, which becomes the working directory.
//
// caserun CASE            runs the compiler in-process (MoxMain)
// caserun --exe MOX CASE  runs the real program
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
#include "base/diag.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

namespace fs = std::filesystem;

namespace {

struct Directive {
  std::string key, text;
  int line;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 't') {
      out += '\t';
      ++i;
    } else {
      out += s[i];
    }
  }
  return cp866::FromUtf8(out);
}

std::vector<Directive> ParseDirectives(const std::string& src) {
  static const char* keys[] = {"ARGS",  "CHECK-NEXT", "CHECK-EMPTY", "CHECK-NOT",
                               "CHECK-ASM-GOLDEN", "CHECK", "STDOUT-HAS", "STDOUT-NO-EOL", "STDOUT",
                               "EXIT",  "FILE",       "NO-FILE"};
  std::vector<Directive> out;
  std::istringstream in(src);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, 3, "// ") != 0) continue;
    std::string rest = line.substr(p + 3);
    for (const char* k : keys) {
      std::string key = std::string(k) + ":";
      if (rest.compare(0, key.size(), key) == 0) {
        std::string text = rest.substr(key.size());
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        out.push_back({k, text, no});
        break;
      }
    }
  }
  return out;
}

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
  int a = 1;
  if (argc > 3 && std::string(argv[1]) == "--exe") {
    exe = fs::absolute(argv[2]).string();
    a = 3;
  }
  if (a >= argc) {
    std::cerr << "usage: caserun [--exe MOX] CASE\n";
    return 2;
  }
  fs::path casePath = fs::absolute(argv[a]);
  std::string src = ReadFile(casePath);
  auto dirs = ParseDirectives(src);

  char tmpl[] = "/tmp/vktcase.XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  fs::path work = tmpl;
  fs::copy_file(casePath, work / casePath.filename());
  fs::path inputs = casePath.parent_path() / "inputs";
  if (fs::exists(inputs)) fs::copy(inputs, work / "inputs", fs::copy_options::recursive);
  fs::current_path(work);

  std::vector<std::string> args;
  bool hasSource = false;
  for (auto& d : dirs) {
    if (d.key != "ARGS") continue;
    for (auto& w : SplitArgs(d.text)) {
      if (w == "%none") {
        hasSource = true;
        continue;
      }
      if (w == "%s") {
        w = casePath.filename().string();
        hasSource = true;
      }
      args.push_back(cp866::FromUtf8(w));
    }
  }
  if (!hasSource) args.push_back(casePath.filename().string());

  std::string out;
  MoxResult run = exe.empty() ? RunMoxHere(args) : RunProgram(exe, args, "");
  int status = run.status;
  out = run.out;

  fs::path asmPath = casePath.filename();
  asmPath.replace_extension(".asm");
  std::string asmText = fs::exists(asmPath) ? ReadFile(asmPath) : std::string();
  auto asmLines = Split(asmText, true);

  int want = 0;
  std::vector<std::string> stdoutLines;
  bool checkStdout = false, noEol = false;
  size_t pos = 0;  // next .asm line to look at
  std::vector<const Directive*> pendingNot;
  auto flushNots = [&](size_t from, size_t to) {
    for (auto* d : pendingNot)
      for (size_t i = from; i < to && i < asmLines.size(); ++i)
        if (asmLines[i].find(Unescape(d->text)) != std::string::npos)
          Fail(*d, "found in line " + std::to_string(i + 1) + ": " + asmLines[i]);
    pendingNot.clear();
  };
  for (auto& d : dirs) {
    if (d.key == "EXIT") {
      want = std::atoi(d.text.c_str());
    } else if (d.key == "STDOUT") {
      checkStdout = true;
      stdoutLines.push_back(Unescape(d.text));
    } else if (d.key == "STDOUT-NO-EOL") {
      noEol = true;
    } else if (d.key == "STDOUT-HAS") {
      if (out.find(Unescape(d.text)) == std::string::npos) Fail(d, "console output:\n" + out);
    } else if (d.key == "FILE") {
      if (!fs::exists(d.text)) Fail(d, "missing");
    } else if (d.key == "NO-FILE") {
      if (fs::exists(d.text)) Fail(d, "exists");
    } else if (d.key == "CHECK-ASM-GOLDEN") {
      std::string g = cp866::FromUtf8(ReadFile(casePath.parent_path() / d.text));
      std::string crlf;
      for (char c : g) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      if (crlf != asmText) Fail(d, "the .asm differs:\n" + asmText);
    } else if (d.key == "CHECK") {
      std::string pat = Unescape(d.text);
      size_t i = pos;
      while (i < asmLines.size() && asmLines[i].find(pat) == std::string::npos) ++i;
      if (i == asmLines.size()) {
        Fail(d, "not found after line " + std::to_string(pos));
      } else {
        flushNots(pos, i);
        pos = i + 1;
      }
    } else if (d.key == "CHECK-NEXT" || d.key == "CHECK-EMPTY") {
      std::string pat = Unescape(d.text);
      bool ok = pos < asmLines.size() &&
                (d.key == "CHECK-EMPTY" ? asmLines[pos].empty()
                                        : asmLines[pos].find(pat) != std::string::npos);
      if (!ok)
        Fail(d, "line " + std::to_string(pos + 1) + " is: " +
                    (pos < asmLines.size() ? asmLines[pos] : std::string("<end of file>")));
      flushNots(pos, pos);
      ++pos;
    } else if (d.key == "CHECK-NOT") {
      pendingNot.push_back(&d);
    }
  }
  flushNots(pos, asmLines.size());
  if (checkStdout) {
    std::string expect;
    for (auto& l : stdoutLines) expect += l + "\n";
    if (noEol && !expect.empty()) expect.pop_back();
    if (expect != out) {
      ++failures;
      std::cerr << "console output differs.\nexpected:\n"
                << cp866::ToUtf8(expect) << "actual:\n"
                << cp866::ToUtf8(out) << "\n";
    }
  }
  if (status != want) {
    ++failures;
    std::cerr << "exit status " << status << ", expected " << want << "\nconsole output:\n"
              << cp866::ToUtf8(out) << "\n";
  }
  fs::current_path("/");
  fs::remove_all(work);
  if (failures) std::cerr << casePath << ": " << failures << " failure(s)\n";
  return failures ? 1 : 0;
}
