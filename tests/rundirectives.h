// What the DOS check needs of a run program's directives (tests/directives.h
// reads them): its input, arguments, vktrun options and whether it is left
// out under DOS.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/directives.h"

// A file, directory or symbolic link made in the program's directory
// before it runs (FIXTURE-FILE: path text, FIXTURE-DIR: path, FIXTURE-LINK:
// path target).  A file holds its text and a line end.
struct Fixture {
  enum class Kind { Dir, File, Link } kind;
  std::string path;  // relative, '/' between components
  std::string text;  // the file's bytes, or the link's target
};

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
  std::vector<Fixture> fixtures;
  // SCREEN and SCREEN-ATTRS: the final text screen's rows from the top, as
  // vktrun's --screen and --screen-attrs write them; the rows after the
  // last given are blank, and light grey on black (07).
  bool screen = false;
  // HOST-CLOCK: the DOS check runs the program on the host's clock and
  // compares its dates and times within a minute.
  bool hostClock = false;
  std::vector<std::string> screenLines, attrLines;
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
    } else if (x.key == "HOST-CLOCK") {
      d.hostClock = true;
    } else if (x.key == "NOT-AS-EXE") {
      d.notAsExe = x.text;
    } else if (x.key == "EXE-STDOUT") {
      d.exeExpected = true;
      d.exeOut += testfile::Expand(x.text, name) + "\n";
    } else if (x.key == "FIXTURE-DIR" || x.key == "FIXTURE-FILE" || x.key == "FIXTURE-LINK") {
      std::string path = x.text.substr(0, x.text.find(' '));
      std::string rest = path.size() < x.text.size() ? x.text.substr(path.size() + 1) : "";
      if (x.key == "FIXTURE-DIR") d.fixtures.push_back({Fixture::Kind::Dir, path, ""});
      if (x.key == "FIXTURE-FILE") d.fixtures.push_back({Fixture::Kind::File, path, testfile::Expand(rest, name) + "\n"});
      if (x.key == "FIXTURE-LINK") d.fixtures.push_back({Fixture::Kind::Link, path, rest});
    } else if (x.key == "SCREEN") {
      d.screen = true;
      std::string line = testfile::Expand(x.text, name);
      line.erase(line.find_last_not_of(' ') + 1);
      d.screenLines.push_back(line);
    } else if (x.key == "SCREEN-ATTRS") {
      d.screen = true;
      d.attrLines.push_back(x.text);
    } else if (x.key == "EXE-EXIT") {
      d.exeExpected = true;
      d.exeExit = std::atoi(x.text.c_str());
    }
  }
  return d;
}

// Makes the fixtures in `dir`, in their order; false (and a message in
// `error`) when one cannot be made.
inline bool MakeFixtures(const std::filesystem::path& dir, const std::vector<Fixture>& fixtures, std::string& error) {
  namespace fs = std::filesystem;
  for (const Fixture& f : fixtures) {
    fs::path p = dir / f.path;
    std::error_code ec;
    if (f.path.empty() || f.path.find("..") != std::string::npos || f.path[0] == '/') {
      error = "fixture path " + f.path + " must stay inside the program's directory";
      return false;
    }
    fs::create_directories(p.parent_path(), ec);
    if (f.kind == Fixture::Kind::Dir) fs::create_directories(p, ec);
    if (f.kind == Fixture::Kind::File) {
      std::ofstream out(p, std::ios::binary);
      out << f.text;
      if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (f.kind == Fixture::Kind::Link) fs::create_symlink(f.text, p, ec);
    if (ec) {
      error = "cannot make fixture " + f.path + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// The entries below `dir`, as paths relative to it ('/' between
// components, a directory with a '/' after it), sorted; `upper`: in upper
// case, as DOS shows them.
inline std::set<std::string> TreeOf(const std::filesystem::path& dir, bool upper) {
  namespace fs = std::filesystem;
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(dir).generic_string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) rel += '/';
    if (upper)
      for (char& c : rel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.insert(rel);
  }
  return out;
}

// The screen files that SCREEN and SCREEN-ATTRS lines stand for: 25 rows,
// the given ones first (their width, else 80 columns, for the rest's
// attributes).
inline void ExpectedScreen(const RunDirectives& d, std::string& text, std::string& attrs) {
  constexpr std::size_t kRows = 25;
  text.clear();
  attrs.clear();
  std::size_t columns = d.attrLines.empty() ? 80 : d.attrLines[0].size() / 2;
  for (std::size_t row = 0; row < kRows; ++row) {
    text += (row < d.screenLines.size() ? d.screenLines[row] : "") + "\n";
    std::string blank;
    for (std::size_t i = 0; i < columns; ++i) blank += "07";
    attrs += (row < d.attrLines.size() ? d.attrLines[row] : blank) + "\n";
  }
}

// The screen files as vktrun writes them, from video memory's bytes
// (character, attribute) of a screen `columns` wide.
inline void ScreenFiles(const std::string& memory, std::size_t columns, std::string& text, std::string& attrs) {
  static const char kHex[] = "0123456789ABCDEF";
  text.clear();
  attrs.clear();
  for (std::size_t row = 0; row < 25; ++row) {
    std::string line;
    for (std::size_t col = 0; col < columns; ++col) {
      std::size_t at = (row * columns + col) * 2;
      unsigned char ch = at < memory.size() ? static_cast<unsigned char>(memory[at]) : ' ';
      unsigned char a = at + 1 < memory.size() ? static_cast<unsigned char>(memory[at + 1]) : 7;
      line += static_cast<char>(ch == 0 ? ' ' : ch);
      attrs += kHex[a >> 4];
      attrs += kHex[a & 15];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
    attrs += "\n";
  }
}
