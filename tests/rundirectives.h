// What the DOS check needs of a run program's directives (tests/directives.h
// reads them): its input, arguments, vktrun options and whether it is left
// out under DOS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/directives.h"

struct RunDirectives {
  bool isAsm = false;
  std::string input;  // CP866
  std::vector<std::string> args, options;
  std::string notUnderDos;  // why the DOS check leaves it out, or empty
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
    }
  }
  return d;
}
