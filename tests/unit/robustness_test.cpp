// Bad input of any kind ends in a message and exit status 1, never in a
// crash: sources nested without end, and random token soup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Each source nests 100000 levels deep. It must fail with status 1 and a message containing the
// given text, compared in CP866 as the compiler prints it.
TEST(Robustness, DeepNestingIsAnErrorNotACrash) {
  struct Row {
    std::string source;
    const char* message;
  } rows[] = {
      {"main() " + Repeat("{", 100000) + Repeat("}", 100000), "Слишком большая вложенность опеpатоpов"},
      {"main() { int x; " + Repeat("if (x) ", 100000) + "x = 1; }", "Слишком большая вложенность опеpатоpов"},
      {"main() { int x; " + Repeat("while (x) ", 100000) + "x = 1; }", "Слишком большая вложенность опеpатоpов"},
      {"main() { int x; x = " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + "; }",
       "Слишком большая вложенность выражения"},
  };
  for (const Row& r : rows) {
    ScratchDir dir;
    dir.Write("p.vkt", r.source);
    MoxResult res = RunMoxInProcess(dir, {"-p", "p.vkt"});
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.out.find(cp866::FromUtf8(r.message)), std::string::npos) << cp866::ToUtf8(res.out);
  }
}

// Programs made of random tokens of the language: every one must end with
// status 0 or 1 and, on 1, with one message line.
TEST(Robustness, RandomTokenSoup) {
  const std::vector<std::string> words = {
      "int", "char", "static", "extern", "public", "declare", "library", "const", "attach",
      "if", "else", "while", "for", "switch", "case", "default", "goto", "break", "continue",
      "return", "main", "f", "x", "y", "p", "l:", "(", ")", "{", "}", "[", "]", ";", ",", ":",
      "::", "...", "=", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/", "&", "|", "^",
      "!", "~", "++", "--", "0", "1", "-1", "65535", "'a'", "\"s\"", "null", "asm { mov ax,x };",
      "_asm nop\n", "iptr", "cptr", "new", "delete", "exit"};
  const std::string prefix = "int x; char *p; int f(int a, char *b) { return a; }\n";
  // A fixed seed makes every run produce the same 400 programs, so a failing source can be
  // reproduced.
  std::uint32_t seed = 12345;
  // A linear congruential step wrapping modulo 2^32. It returns bits 8 to 31, leaving out the low
  // bits, which repeat with short periods in such generators.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  // One directory serves all programs; p.vkt is overwritten each time.
  ScratchDir dir;
  for (int program = 0; program < 400; ++program) {
    std::string body;
    int length = 1 + next() % 40;
    for (int i = 0; i < length; ++i) body += words[next() % words.size()] + " ";
    // Odd-numbered programs put the tokens inside main's body, even-numbered ones at top level
    // after the prefix.
    std::string source = prefix + (program % 2 ? "main() { " + body + " }\n" : body + "\n");
    dir.Write("p.vkt", source);
    MoxResult res = RunMoxInProcess(dir, {"-p", "p.vkt"});
    ASSERT_TRUE(res.status == 0 || res.status == 1) << source;
    if (res.status == 1) {
      ASSERT_FALSE(res.out.empty()) << source;
      EXPECT_EQ(res.out.back(), '\n') << source;
    }
  }
}

}  // namespace
