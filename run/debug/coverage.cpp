// vktrun --coverage: a .gcov file for each source file that has code (the
// main file, its included files, its modules as far as the line map names
// their places), in gcov's text format, which gcovr, lcov and editors
// read: a heading, then each source line as "count:number:text", where
// the count is "-" for a line without code and "#####" for one whose code
// never ran.  A line's count is the number of times its first instruction
// ran; a line whose code is in several pieces (a `for` whose step the
// compiler writes after the body) counts by its busiest piece.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "run/debug/counter.h"

namespace vktrun {
namespace {

constexpr std::int64_t kNoCode = -1;

// gcov's name for the file of a source in another directory: its path with
// the separators turned into '#'.
std::string GcovName(const std::string& source) {
  std::string name = source;
  for (char& c : name)
    if (c == '/' || c == '\\') c = '#';
  return name + ".gcov";
}

bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return !in.bad();
}

// The counts of a .gcov file written before for the same source: false
// when there is none or it is not one of ours for `source`.
bool ReadGcov(const std::string& name, const std::string& source, std::map<unsigned, std::int64_t>& counts,
              std::uint64_t& runs, std::string& why) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool sourceSeen = false;
  while (std::getline(in, line)) {
    std::size_t a = line.find(':');
    std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) {
      why = "it is not in gcov's format";
      return false;
    }
    std::string count = line.substr(0, a), number = line.substr(a + 1, b - a - 1), text = line.substr(b + 1);
    count.erase(0, count.find_first_not_of(' '));
    number.erase(0, number.find_first_not_of(' '));
    unsigned n = 0;
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
      why = "it is not in gcov's format";
      return false;
    }
    n = static_cast<unsigned>(std::stoul(number));
    if (n == 0) {
      if (text.rfind("Source:", 0) == 0) {
        if (text.substr(7) != source) {
          why = "it counts " + text.substr(7);
          return false;
        }
        sourceSeen = true;
      } else if (text.rfind("Runs:", 0) == 0) {
        runs = std::strtoull(text.c_str() + 5, nullptr, 10);
      }
      continue;
    }
    if (count == "-") {
      counts[n] = kNoCode;
    } else if (count == "#####") {
      counts[n] = 0;
    } else if (!count.empty() && count.size() <= 18 && count.find_first_not_of("0123456789") == std::string::npos) {
      counts[n] = static_cast<std::int64_t>(std::stoull(count));
    } else {
      why = "it is not in gcov's format";
      return false;
    }
  }
  if (!sourceSeen) why = "it names no source";
  return sourceSeen;
}

}  // namespace

void WriteCoverage(const CodeCounter& counter, const CountOptions& options) {
  // Each file's lines with code and their counts, the files in the order
  // their code comes.
  std::vector<std::string> files;
  std::map<std::string, std::map<unsigned, std::int64_t>> counts;
  for (const CodeCounter::Place& p : counter.Places()) {
    const std::string& file = p.place->file;
    if (!counts.count(file)) files.push_back(file);
    std::int64_t& c = counts[file][p.place->line];
    c = std::max(c, static_cast<std::int64_t>(p.runs));
  }
  for (const std::string& file : files) {
    std::vector<std::string> source;
    if (!ReadLines(file, source)) {
      std::fprintf(options.err, "vktrun: --coverage: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      continue;
    }
    const std::string name = GcovName(file);
    std::map<unsigned, std::int64_t>& now = counts[file];
    std::uint64_t runs = 1;
    if (options.append) {
      std::map<unsigned, std::int64_t> before;
      std::uint64_t runsBefore = 0;
      std::string why;
      if (ReadGcov(name, file, before, runsBefore, why)) {
        // The same program, the same lines with code: the counts add up.
        bool same = true;
        for (unsigned n = 1; n <= source.size() && same; ++n) {
          auto b = before.find(n);
          bool hadCode = b != before.end() && b->second != kNoCode;
          if (hadCode != (now.count(n) != 0)) same = false;
        }
        if (!same) {
          std::fprintf(options.err, "vktrun: --coverage-append: %s counts other code than %s has now; left as it was\n",
                       name.c_str(), file.c_str());
          continue;
        }
        for (auto& [n, c] : now) c += before[n];
        runs += runsBefore;
      } else if (!why.empty()) {
        std::fprintf(options.err, "vktrun: --coverage-append: %s cannot be added to (%s); left as it was\n",
                     name.c_str(), why.c_str());
        continue;
      }
    }
    std::ostringstream out;
    char head[48];
    std::snprintf(head, sizeof head, "%9s:%5u:", "-", 0u);
    out << head << "Source:" << file << "\n" << head << "Runs:" << runs << "\n";
    for (unsigned n = 1; n <= source.size(); ++n) {
      auto c = now.find(n);
      char count[24];
      if (c == now.end())
        std::snprintf(count, sizeof count, "-");
      else if (c->second == 0)
        std::snprintf(count, sizeof count, "#####");
      else
        std::snprintf(count, sizeof count, "%" PRId64, c->second);
      std::snprintf(head, sizeof head, "%9s:%5u:", count, n);
      out << head << source[n - 1] << "\n";
    }
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::string text = out.str();
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int error = errno;
    if (f != nullptr && std::fclose(f) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok) std::fprintf(options.err, "vktrun: --coverage: cannot write %s: %s\n", name.c_str(), std::strerror(error));
  }
}

}  // namespace vktrun
