// vktrun --profile: a flat profile on standard error after the run.  Each
// function with its calls, the instructions run in its own code (self) and
// with those of the functions it called, and its share of all the
// instructions the program ran.
// The code without source lines (the run-time library; attached modules
// while the line map has no lines for them) is one row, "(other code)".
// --profile=lines adds the ten lines that ran the most instructions.  The
// counts are instructions, not time, so a profile is the same on every run.
#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <map>

#include "run/debug/counter.h"

namespace vktrun {
namespace {

std::string Share(std::uint64_t part, std::uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// A line of a source file without its indentation; "" when unreadable.
std::string SourceText(std::map<std::string, std::vector<std::string>>& cache, const std::string& file, unsigned line) {
  auto it = cache.find(file);
  if (it == cache.end()) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    while (in && std::getline(in, text)) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      lines.push_back(text);
    }
    it = cache.emplace(file, std::move(lines)).first;
  }
  if (line == 0 || line > it->second.size()) return "";
  std::string text = it->second[line - 1];
  text.erase(0, text.find_first_not_of(" \t"));
  return text;
}

}  // namespace

void WriteProfile(const CodeCounter& counter, const CountOptions& options) {
  std::FILE* err = options.err;
  const std::uint64_t all = counter.Instructions();
  std::fprintf(err, "vktrun: profile of %s: %" PRIu64 " instructions\n", options.program.c_str(), all);
  std::fprintf(err, "  %-24s %8s %14s %14s %7s\n", "function", "calls", "self", "with callees", "share");
  std::vector<CodeCounter::Function> functions = counter.Functions();
  std::erase_if(functions, [](const CodeCounter::Function& f) { return f.calls == 0 && f.self == 0; });
  std::stable_sort(functions.begin(), functions.end(),
                   [](const CodeCounter::Function& a, const CodeCounter::Function& b) { return a.self > b.self; });
  for (const CodeCounter::Function& f : functions)
    std::fprintf(err, "  %-24s %8" PRIu64 " %14" PRIu64 " %14" PRIu64 " %7s\n", f.name.c_str(), f.calls, f.self,
                 f.total, Share(f.self, all).c_str());
  std::fprintf(err, "  %-24s %8s %14" PRIu64 " %14s %7s\n", "(other code)", "-", counter.LibraryInstructions(),
               "-", Share(counter.LibraryInstructions(), all).c_str());
  if (options.profile != CountOptions::Profile::Lines) return;

  // A line may have code in several places: their instructions add up, its
  // runs are those of its busiest place.
  struct Line {
    const SourcePlace* place;
    std::uint64_t instructions = 0, runs = 0;
    std::size_t order = 0;
  };
  std::map<std::pair<std::string, unsigned>, Line> byLine;
  for (const CodeCounter::Place& p : counter.Places()) {
    auto [it, fresh] = byLine.try_emplace({p.place->file, p.place->line}, Line{p.place});
    if (fresh) it->second.order = byLine.size();
    it->second.instructions += p.instructions;
    it->second.runs = std::max(it->second.runs, p.runs);
  }
  std::vector<Line> lines;
  for (const auto& [key, line] : byLine)
    if (line.instructions != 0) lines.push_back(line);
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.instructions != b.instructions ? a.instructions > b.instructions : a.order < b.order;
  });
  if (lines.size() > 10) lines.resize(10);
  std::fprintf(err, "vktrun: the hottest lines:\n");
  std::fprintf(err, "  %7s %14s %10s  %s\n", "share", "instructions", "runs", "line");
  std::map<std::string, std::vector<std::string>> sources;
  for (const Line& l : lines)
    std::fprintf(err, "  %7s %14" PRIu64 " %10" PRIu64 "  %s: %s\n", Share(l.instructions, all).c_str(), l.instructions,
                 l.runs, LineMap::FileLineFunction(*l.place).c_str(),
                 SourceText(sources, l.place->file, l.place->line).c_str());
}

}  // namespace vktrun
