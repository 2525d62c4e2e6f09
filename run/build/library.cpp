#include "run/build/library.h"

#include <cstdio>
#include <sstream>

// The files of runtime/, embedded at build time (run/CMakeLists.txt).
extern const char kRuntimeSource[];
extern const std::size_t kRuntimeSourceSize;
extern const char kRuntime_stdio_asm[];
extern const std::size_t kRuntime_stdio_asmSize;
extern const char kRuntime_string_asm[];
extern const std::size_t kRuntime_string_asmSize;
extern const char kRuntime_stdlib_asm[];
extern const std::size_t kRuntime_stdlib_asmSize;
extern const char kRuntime_file_asm[];
extern const std::size_t kRuntime_file_asmSize;
extern const char kRuntime_dir_asm[];
extern const std::size_t kRuntime_dir_asmSize;
extern const char kRuntime_stream_asm[];
extern const std::size_t kRuntime_stream_asmSize;
extern const char kRuntime_scan_asm[];
extern const std::size_t kRuntime_scan_asmSize;
extern const char kRuntime_vkt_h[];
extern const std::size_t kRuntime_vkt_hSize;

namespace vktrun {
namespace {

const LibraryFile kLibrarySources[] = {
    {"vktrt.asm", kRuntimeSource, kRuntimeSourceSize},
    {"stdio.asm", kRuntime_stdio_asm, kRuntime_stdio_asmSize},
    {"string.asm", kRuntime_string_asm, kRuntime_string_asmSize},
    {"stdlib.asm", kRuntime_stdlib_asm, kRuntime_stdlib_asmSize},
    {"file.asm", kRuntime_file_asm, kRuntime_file_asmSize},
    {"dir.asm", kRuntime_dir_asm, kRuntime_dir_asmSize},
    {"stream.asm", kRuntime_stream_asm, kRuntime_stream_asmSize},
    {"scan.asm", kRuntime_scan_asm, kRuntime_scan_asmSize},
};
const LibraryFile kLibraryHeader = {"vkt.h", kRuntime_vkt_h, kRuntime_vkt_hSize};

// A name as NASM spells it in its messages: bytes above 127 as ?HH.
std::string NasmSpelling(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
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
  for (const auto& call : calls)
    if (call.name == name || NasmSpelling(call.name) == name) return call.file + ":" + std::to_string(call.line);
  return fallback;
}

void SayNotInLibrary(const std::string& where, const std::string& name) {
  std::fprintf(stderr, "vktrun: %s: '%s' is not in the run-time library (docs/runtime.md lists what it has)\n",
               where.c_str(), name.c_str());
}

}  // namespace

std::span<const LibraryFile> LibrarySources() { return kLibrarySources; }

const LibraryFile& LibraryHeader() { return kLibraryHeader; }

std::string LibraryText() {
  std::string text;
  for (const LibraryFile& f : kLibrarySources) text.append(f.text, f.size).append("\n");
  return text;
}

bool ReportNotInLibrary(const std::vector<LinkModule>& modules, const std::set<std::string>& runtime,
                        const std::vector<TCallSite>& calls) {
  if (modules.size() != 1) return false;
  const LinkModule& m = modules[0];
  bool said = false;
  for (const auto& name : m.t.externs) {
    if (!m.t.used.count(name) || runtime.count(name)) continue;
    SayNotInLibrary(CallPlace(calls, name, m.file), name);
    said = true;
  }
  return said;
}

bool ReportMissing(const std::string& messages, const std::string& program,
                   const std::vector<TCallSite>& calls) {
  struct Missing {
    std::string name, where;
  };
  std::vector<Missing> missing;
  std::istringstream in(messages);
  std::string line;
  const std::string marker = ": error: symbol `";
  while (std::getline(in, line)) {
    if (line.find("error:") == std::string::npos) continue;
    size_t at = line.find(marker);
    size_t quote = at == std::string::npos ? at : line.find('\'', at + marker.size());
    if (quote == std::string::npos || line.compare(quote, 13, "' not defined") != 0) return false;
    std::string name = line.substr(at + marker.size(), quote - at - marker.size());
    bool seen = false;
    for (const auto& m : missing) seen = seen || m.name == name;
    if (!seen) missing.push_back({name, line.substr(0, at)});
  }
  if (missing.empty()) return false;
  for (auto& m : missing) {
    bool asmInput = program.size() >= 4 && program.compare(program.size() - 4, 4, ".asm") == 0;
    // For --asm the assembler line NASM names.
    SayNotInLibrary(asmInput ? m.where : CallPlace(calls, m.name, program), m.name);
  }
  return true;
}

}  // namespace vktrun
