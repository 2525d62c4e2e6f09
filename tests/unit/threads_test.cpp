// Compilations on two threads at once keep to their own state: every
// result equals the result of a lone run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/diag.h"
#include "driver/driver.h"
#include "tests/unit/mox_run.h"

namespace {

struct Outcome {
  int status = -1;
  std::string console, assembler;
  bool operator==(const Outcome&) const = default;
};

std::string ReadAll(std::FILE* f) {
  std::string out;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// Compiles `name` in `dir` (into `dir` itself) with -d -v and collects what
// came out; the console capture is this thread's own.
Outcome Compile(const ScratchDir& dir, const std::string& name) {
  std::string source = dir.path() + "/" + name;
  std::string out = dir.path() + "/";
  const char* args[] = {"-d", "-v", source.c_str()};
  std::FILE* console = std::tmpfile();
  Outcome o;
  o.status = MoxMain({.args = args, .outputDir = out.c_str(), .console = console});
  o.console = ReadAll(console);
  std::fclose(console);
  std::string asmName = name.substr(0, name.find('.')) + ".asm";
  if (dir.Exists(asmName)) o.assembler = dir.Read(asmName);
  // Both name the file by its full path, which differs per directory.
  for (std::string* text : {&o.console, &o.assembler})
    for (std::size_t at; (at = text->find(dir.path())) != std::string::npos;)
      text->replace(at, dir.path().size(), "DIR");
  return o;
}

const char* const kFirst =
    "extern int printf(char *format, ...);\r\n"
    "int table[10];\r\n"
    "int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\r\n"
    "int main() { int i; for (i = 0; i < 10; i = i + 1) table[i] = fib(i);\r\n"
    "  printf(\"%d\\n\", table[9]); return 0; }\r\n";
const char* const kSecond =
    "const LIMIT = 40;\r\n"
    "char *name = \"vkt\";\r\n"
    "int count(char *s) { static int calls; int n; calls = calls + 1; n = 0;\r\n"
    "  while (*s) { n = n + 1; s = s + 1; }; return n + LIMIT; }\r\n"
    "main() { int k; k = 1; if (k == 1) k = 2; else k = count(name); }\r\n";
// An error stops the compilation midway: the other thread goes on.
const char* const kBroken = "int x;\r\nmain() { x = ; }\r\n";

TEST(Threads, TwoCompilationsAtOnceEqualLoneRuns) {
  const std::vector<std::pair<std::string, const char*>> programs = {
      {"first.vkt", kFirst}, {"second.vkt", kSecond}, {"broken.vkt", kBroken}};
  std::vector<Outcome> alone;
  for (const auto& [name, text] : programs) {
    ScratchDir dir;
    dir.Write(name, text);
    alone.push_back(Compile(dir, name));
  }
  ASSERT_EQ(alone[0].status, 0) << alone[0].console;
  ASSERT_EQ(alone[1].status, 0) << alone[1].console;
  ASSERT_EQ(alone[2].status, 1);

  // Thread t compiles program t, then the others in turn, 50 rounds.
  auto work = [&](std::size_t first, int* mismatches) {
    ScratchDir dir;
    for (const auto& [name, text] : programs) dir.Write(name, text);
    for (int round = 0; round < 50; ++round) {
      std::size_t k = (first + static_cast<std::size_t>(round)) % programs.size();
      if (!(Compile(dir, programs[k].first) == alone[k])) ++*mismatches;
    }
  };
  int mismatches[2] = {0, 0};
  std::thread a(work, 0, &mismatches[0]);
  std::thread b(work, 1, &mismatches[1]);
  a.join();
  b.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
