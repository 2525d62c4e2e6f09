// The expectations that a run program carries in its comment lines, read
// by runcheck (vktrun against the file) and doscheck (DOS against vktrun):
//
//   OUTPUT: line        standard output is exactly these lines, each ended
//                       by a line feed (no OUTPUT line: no output at all)
//   OUTPUT-NO-EOL: line the last line, without its line feed
//   EXIT: n             the exit status (default 0)
//   STDIN: line         standard input, these lines each with a line feed
//   STDIN-CRLF: line    a line of standard input ended by CR LF
//   STDIN-NO-EOL: line  the last piece of standard input, without line end
//   ARGS: a b           the program's arguments (split at blanks)
//   OPTIONS: --limit=9  vktrun's own options
//   STDERR-HAS: text    standard error contains text (each such line)
//   NOT-UNDER-DOS: why  the DOS check leaves the program out (it tests what
//                       only vktrun does)
//
// A VKT program (.vkt) writes them after "// ", an assembler file in mox's
// dialect (.asm, run with --asm) after "; ".  Texts are UTF-8 in the file
// and held as CP866, the program's code page.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"

struct RunDirectives {
  bool isAsm = false;
  std::string expectedOut, input;
  std::vector<std::string> stderrHas;  // each must stand in standard error
  std::vector<std::string> args, options;
  int expectedExit = 0;
  std::string notUnderDos;  // why the DOS check leaves it out, or empty
};

inline std::vector<std::string> DirectiveWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

inline RunDirectives ReadRunDirectives(const std::filesystem::path& file) {
  RunDirectives d;
  d.isAsm = file.extension() == ".asm";
  std::string prefix = d.isAsm ? "; " : "// ";
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  bool noEol = false;
  std::istringstream src(ss.str());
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
      d.expectedOut += cp866::FromUtf8(text) + "\n";
      noEol = true;
    } else if (take("OUTPUT", text)) {
      d.expectedOut += cp866::FromUtf8(text) + "\n";
    } else if (take("EXIT", text)) {
      d.expectedExit = std::atoi(text.c_str());
    } else if (take("STDIN-CRLF", text)) {
      d.input += cp866::FromUtf8(text) + "\r\n";
    } else if (take("STDIN-NO-EOL", text)) {
      d.input += cp866::FromUtf8(text);
    } else if (take("STDIN", text)) {
      d.input += cp866::FromUtf8(text) + "\n";
    } else if (take("ARGS", text)) {
      for (auto& w : DirectiveWords(text)) d.args.push_back(w);
    } else if (take("OPTIONS", text)) {
      for (auto& w : DirectiveWords(text)) d.options.push_back(w);
    } else if (take("NOT-UNDER-DOS", text)) {
      d.notUnderDos = text;
    } else if (take("STDERR-HAS", text)) {
      d.stderrHas.push_back(cp866::FromUtf8(text));
    }
  }
  if (noEol && !d.expectedOut.empty()) d.expectedOut.pop_back();
  return d;
}
