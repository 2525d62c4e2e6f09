// What the DOS check needs of a run program's directives (tests/directives.h
// reads them): its input, arguments, vktrun options and whether it is left
// out under DOS.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/directives.h"

struct RunDirectives {
  bool isAsm = false;
  std::string input;  // CP866
  std::vector<std::string> args, options;
  std::string notUnderDos;  // why the DOS check leaves it out, or empty
  // EXE-STDOUT and EXE-EXIT: what the program's .EXE form gives under DOS,
  // for a program that vktrun refuses as a .COM (one that does not fit in
  // one segment); the DOS check then runs the .EXE form alone.
  bool exeExpected = false;
  std::string notAsExe;  // NOT-AS-EXE: why the program has no .EXE form, or empty
  std::string exeOut;
  int exeExit = 0;
  bool ok = true;           // false: the file's directives are faulty
};

inline std::vector<std::string> DirectiveWords(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

inline RunDirectives ReadRunDirectives(const std::filesystem::path& file) {
  RunDirectives d;
  d.isAsm = file.extension() == ".asm";
  std::string name = file.filename().string();
  testfile::Parsed parsed =
      testfile::Parse(testfile::ReadFile(file.string()), d.isAsm ? ";" : "//", testfile::Kind::Run);
  d.ok = parsed.errors.empty();
  for (const testfile::Directive& x : parsed.directives) {
    if (x.key == "STDIN") {
      d.input += testfile::Expand(x.text, name) + "\n";
    } else if (x.key == "STDIN-CRLF") {
      d.input += testfile::Expand(x.text, name) + "\r\n";
    } else if (x.key == "STDIN-NO-EOL") {
      d.input += testfile::Expand(x.text, name);
    } else if (x.key == "PROGRAM-ARGS") {
      for (auto& w : DirectiveWords(x.text)) d.args.push_back(testfile::Expand(w, name));
    } else if (x.key == "VKTRUN-OPTIONS") {
      for (auto& w : DirectiveWords(x.text)) d.options.push_back(w);
    } else if (x.key == "NOT-UNDER-DOS") {
      d.notUnderDos = x.text;
    } else if (x.key == "NOT-AS-EXE") {
      d.notAsExe = x.text;
    } else if (x.key == "EXE-STDOUT") {
      d.exeExpected = true;
      d.exeOut += testfile::Expand(x.text, name) + "\n";
    } else if (x.key == "EXE-EXIT") {
      d.exeExpected = true;
      d.exeExit = std::atoi(x.text.c_str());
    }
  }
  return d;
}
