// The directives of case files and run programs: what counts as one, the
// substitutions, the short error form and the rewriting of expected lines.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "tests/directives.h"

namespace {

using testfile::Kind;

// Joins every error that Parse reports, each followed by a line feed, so an empty result means the
// source's directives were all accepted; each row then compares the whole joined text at once.
std::string Errors(const std::string& source, const std::string& mark, Kind kind) {
  std::string all;
  for (auto& e : testfile::Parse(source, mark, kind).errors) all += e + "\n";
  return all;
}

TEST(TestFiles, MisspeltOrMisplacedDirectivesNameTheirLine) {
  struct Row {
    const char* source;
    // The comment sign that starts a directive line, "//" for these sources and ";" for the
    // assembler-style ones; kind decides which directives belong.
    const char* mark;
    Kind kind;
    const char* errors;
  } rows[] = {
      {"main() { }\n// CHECK-NXT: mov\n", "//", Kind::Case, "line 2: unknown directive CHECK-NXT:\n"},
      {"// OUTPT: 3\n", "//", Kind::Run, "line 1: unknown directive OUTPT:\n"},
      {"; OUTPUT: 3\r\n", ";", Kind::Run, "line 1: unknown directive OUTPUT:\n"},
      {"  //CHECK-NEXT: x\n", "//", Kind::Run, "line 1: CHECK-NEXT: belongs to case files, not to run programs\n"},
      {"// STDIN: x\n", "//", Kind::Case, "line 1: STDIN: belongs to run programs, not to case files\n"},
      // Ordinary comments are no directives.
      {"// Sorting: a heap\n// A: b\n// x = 1; // EXIT: later\n// see TODO :\nint x; // CHECK: no\n", "//",
       Kind::Case, ""},
      {"; **** Данные:\n;    *** X1: y\n", ";", Kind::Run, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Errors(r.source, r.mark, r.kind), r.errors) << r.source;
}

TEST(TestFiles, SubstitutionsAndEscapes) {
  // Traced: %s gives the file name "prog.vkt", %b gives it without its extension, "prog", %% gives
  // one percent, a percent before a space or an unknown letter stays as written, and "\\t" becomes
  // a tab.
  EXPECT_EQ(testfile::Expand("%s|%b|%%s|100% %q|a\\tb", "prog.vkt"), "prog.vkt|prog|%s|100% %q|a\tb");
  // Unexpand goes the other way: the file name becomes %s, a literal "%s" is guarded as "%%s", the
  // tab becomes "\\t", and a trailing lone percent stays.
  EXPECT_EQ(testfile::Unexpand("prog.vkt %s\t100%", "prog.vkt"), "%s %%s\\t100%");
  // A control character by its code, as a program's echo writes CR, BS and BEL.
  EXPECT_EQ(testfile::Expand("ab%x0d%x08 %x07|%x%x8f%x4", "p.vkt"), "ab\r\b \a|%x%x8f%x4");
  // Control bytes go back as %x and two hex digits, and a "%x" already in the text is doubled so
  // that Expand would not read it as a code.
  EXPECT_EQ(testfile::Unexpand("ab\r\b \a|%x", "p.vkt"), "ab%x0d%x08 %x07|%%x");
}

// Parses the source as a case file, then gathers its console expectations into c under the file
// name "p.vkt"; it returns the joined errors.
std::string Console(const std::string& source, testfile::Console& c) {
  testfile::Parsed p = testfile::Parse(source, "//", Kind::Case);
  std::string all;
  for (auto& e : testfile::GatherConsole(p.directives, "p.vkt", c)) all += e + "\n";
  return all;
}

TEST(TestFiles, ErrorStandsForBannerMessageAndStatus) {
  testfile::Console c;
  EXPECT_EQ(Console("// ERROR: 3:  Пpопещена ';'.\n", c), "");
  EXPECT_TRUE(c.exact);
  EXPECT_EQ(c.exit, 1);
  EXPECT_EQ(cp866::ToUtf8(c.out), " Компилиpуется p.vkt\nОшибка p.vkt 3:  Пpопещена ';'.\n");
  testfile::Console inc;
  // The place may be a whole path and a number, and %s in the message still expands to the file
  // name.
  EXPECT_EQ(Console("// ERROR: inputs\\a.vkt 12: x %s.\n", inc), "");
  EXPECT_EQ(cp866::ToUtf8(inc.out), " Компилиpуется p.vkt\nОшибка inputs\\a.vkt 12: x p.vkt.\n");
  testfile::Console both, bad;
  // ERROR already fixes the status, so an EXIT beside it is refused, as is a line or status that
  // is not a number.
  EXPECT_NE(Console("// ERROR: 3: x\n// EXIT: 1\n", both), "");
  EXPECT_NE(Console("// ERROR: three: x\n", bad), "");
  testfile::Console status;
  EXPECT_NE(Console("// EXIT: one\n", status), "");
}

TEST(TestFiles, RewriteReplacesTheConsoleLinesInPlace) {
  std::string banner = cp866::FromUtf8(" Компилиpуется p.vkt\n");
  std::string error = cp866::FromUtf8("Ошибка p.vkt 4: Пpопущена ';'.\n");
  const char* source = "// a case\n// STDOUT: old\n// EXIT: 2\nmain() { }\n// CHECK: x\n";
  EXPECT_EQ(testfile::Rewrite(source, "//", "p.vkt", true, banner + error, 1, {}),
            "// a case\n// ERROR: 4: Пpопущена ';'.\nmain() { }\n// CHECK: x\n");
  EXPECT_EQ(testfile::Rewrite(source, "//", "p.vkt", true, "a\tp.vkt\nb", 3, {{5, "// CHECK: y"}}),
            "// a case\n// STDOUT: a\\t%s\n// STDOUT-NO-EOL: b\n// EXIT: 3\nmain() { }\n// CHECK: y\n");
  // A file without console lines gets them after its last directive.
  EXPECT_EQ(testfile::Rewrite("; x\r\n; PROGRAM-ARGS: a\r\nmov ax,1\r\n", ";", "p.asm", true, "hi\n", 0, {}),
            "; x\r\n; PROGRAM-ARGS: a\r\n; STDOUT: hi\r\nmov ax,1\r\n");
}

}  // namespace
