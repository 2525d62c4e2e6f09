/*
 * Gives access to the run-time library embedded in vktrun and reports names a program uses that
 * the library lacks. ReportNotInLibrary judges from a single module's extern and used names, and
 * ReportMissing from NASM's error text. Both find each name's call site through CallPlace and
 * print through SayNotInLibrary.
 */
#include "run/build/library.h"

#include <cstdio>
#include <sstream>

namespace vktrun {

// The files of runtime/, embedded at build time from the one list in
// run/CMakeLists.txt (runtime_files.cpp).
extern const LibraryFile kLibrarySources[];
extern const std::size_t kLibrarySourceCount;
extern const LibraryFile kLibraryHeader;

namespace {

// A name as NASM spells it in its messages: bytes above 127 as ?HH.
std::string NasmSpelling(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Bytes of 128 or more become ?HH in uppercase hex, so byte 0xE9 gives "?E9".
  for (unsigned char c : name) {
    if (c >= 128) {
      out += '?';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Where a call of `name` stands in the source ("prog.vkt:7"), or `fallback`.
std::string CallPlace(const std::vector<TCallSite>& calls, const std::string& name, const std::string& fallback) {
  // The first matching call site wins; a name taken from NASM's text matches through its NASM
  // spelling.
  for (const auto& call : calls)
    if (call.name == name || NasmSpelling(call.name) == name) return call.file + ":" + std::to_string(call.line);
  return fallback;
}

void SayNotInLibrary(const std::string& where, const std::string& name, bool gnu) {
  // Without gnu the line starts "vktrun: "; with gnu, "error: " follows the place.
  std::fprintf(stderr, "%s%s: %s'%s' is not in the run-time library (docs/runtime.md lists what it has)\n",
               gnu ? "" : "vktrun: ", where.c_str(), gnu ? "error: " : "", name.c_str());
}

}  // namespace

std::span<const LibraryFile> LibrarySources() { return {kLibrarySources, kLibrarySourceCount}; }

const LibraryFile& LibraryHeader() { return kLibraryHeader; }

std::string LibraryText() {
  std::string text;
  for (const LibraryFile& f : LibrarySources()) text.append(f.text, f.size).append("\n");
  return text;
}

bool ReportNotInLibrary(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime,
                        const std::vector<TCallSite>& calls, bool gnu) {
  // Programs of several modules are not judged here and get false.
  if (modules.size() != 1) return false;
  const LinkModule& m = modules[0];
  bool said = false;
  for (const auto& name : m.t.externs) {
    // Names that are declared but unused, or that the library defines, are passed over.
    if (!m.t.used.count(name) || runtime.count(name)) continue;
    SayNotInLibrary(CallPlace(calls, name, m.file), name, gnu);
    said = true;
  }
  return said;
}

bool ReportMissing(const std::string& messages, const std::string& program,
                   const std::vector<TCallSite>& calls, bool gnu) {
  struct Missing {
    std::string name, where;
  };
  std::vector<Missing> missing;
  std::istringstream in(messages);
  std::string line;
  const std::string marker = ": error: symbol `";
  while (std::getline(in, line)) {
    // Lines without "error:" are skipped. Any error other than an undefined symbol makes the whole
    // report return false without a message.
    if (line.find("error:") == std::string::npos) continue;
    size_t at = line.find(marker);
    size_t quote = at == std::string::npos ? at : line.find('\'', at + marker.size());
    if (quote == std::string::npos || line.compare(quote, 13, "' not defined") != 0) return false;
    std::string name = line.substr(at + marker.size(), quote - at - marker.size());
    bool seen = false;
    // A name reported several times is said once, at the place before the marker in its first
    // report.
    for (const auto& m : missing) seen = seen || m.name == name;
    if (!seen) missing.push_back({name, line.substr(0, at)});
  }
  if (missing.empty()) return false;
  for (auto& m : missing) {
    // A program named *.asm is assembler input, so NASM's own place is given rather than a call
    // site.
    bool asmInput = program.size() >= 4 && program.compare(program.size() - 4, 4, ".asm") == 0;
    // For --asm the assembler line NASM names.
    SayNotInLibrary(asmInput ? m.where : CallPlace(calls, m.name, program), m.name, gnu);
  }
  return true;
}

}  // namespace vktrun
