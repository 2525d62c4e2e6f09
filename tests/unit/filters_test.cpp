// asmmsg and lnkmsg through the real programs: each table row is the input,
// the exact standard output and the exact direct console output.  The rows
// run without a controlling terminal, so the console output lands on
// standard error.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"
#include "tests/unit/mox_run.h"

namespace {

using namespace std::string_literals;

// Diagnostic prefixes the filters write in CP866, so each expected string in the tables is built
// in the same code page as the programs' output.
const std::string kErr = cp866::FromUtf8("Ошибка ");
const std::string kWarn = cp866::FromUtf8("Пpедупpеждение ");

// One table row: `what` only labels failures, and `console` is matched against standard error,
// because a detached run has no controlling terminal.
struct Row {
  const char* what;
  std::string in;
  std::string out;      // standard output
  std::string console;  // direct console output
};

// Each row runs the program on its own with `in` on standard input and no arguments, and must exit
// with status 0 whatever the input. Output is compared byte for byte, so NUL bytes and stray
// carriage returns count.
void RunTable(const char* exe, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    DetachedResult res = RunProgramDetached(exe, {}, r.in);
    EXPECT_EQ(res.status, 0) << r.what;
    EXPECT_EQ(res.out, r.out) << r.what;
    EXPECT_EQ(res.err, r.console) << r.what;
  }
}

// Builds the long runs of characters that probe the 254-character part boundary.
std::string Rep(char c, size_t n) { return std::string(n, c); }

// The banner's first line switches the filter out of copy mode. The two lines after it are
// dropped, which here are the empty line and the file line.
const std::string kAsmBanner =
    "Turbo Assembler  Version 3.1  Copyright (c) 1988, 1992 Borland International\n"
    "\n"
    "Assembling file:   prog.asm\n";

// Worked example for the part boundary: "**Error** a.asm(1) " is 19 characters, so 19 + 235 = 254
// ends the first part. Only those 235 x's are upper-cased, and the remaining 65 come out unchanged
// on a line of their own. With 250 a's the nine-character tag would span positions 250 to 258 and
// cross the boundary, so it is not recognised. With 254 a's it starts the second part and is
// rewritten.
TEST(Filters, Asmmsg) {
  const std::string& B = kAsmBanner;
  RunTable(ASMMSG_EXE, {
      {"empty input", "", "", ""},
      {"copy mode", "Assembling prog.asm\n\n**Error** prog.asm(1) bad\n*Warning* p.asm(2) w\n"
                    "Error messages: 1\n\nlast",
       "Assembling prog.asm\n\n**Error** prog.asm(1) bad\n*Warning* p.asm(2) w\n"
       "Error messages: 1\n\nlast", ""},
      {"banner not at the very start", " Turbo Assembler\n**Error** a.asm(1) x\n\n",
       " Turbo Assembler\n**Error** a.asm(1) x\n\n", ""},
      {"two lines after the banner dropped, even diagnostics",
       "Turbo Assembler\n**Error** a.asm(1) x\n*Warning* a.asm(2) y\nkept\n", "kept\n", ""},
      {"banner alone", "Turbo Assembler  Version 3.1\n", "", ""},
      {"empty lines dropped", B + "\nline one\n\n\nline two\n", "line one\nline two\n", ""},
      {"error", B + "**Error** prog.asm(12) some text\n", kErr + "prog.asm 12: SOME TEXT\n", ""},
      {"fatal", B + "**Fatal** prog.asm(3) Out of memory\n", kErr + "prog.asm 3: OUT OF MEMORY\n", ""},
      {"warning", B + "*Warning* prog.asm(7) more text\n", "", kWarn + "prog.asm 7: MORE TEXT\n\r"},
      {"everything from Error messages: on dropped",
       B + "**Error** a.asm(1) x\nError messages:    1\n**Error** a.asm(2) y\n"
           "*Warning* a.asm(3) z\nWarning messages:  None\n",
       kErr + "a.asm 1: X\n", ""},
      {"no ( keeps the text as written",
       B + "**Fatal** Command line: Can't locate file: Prog.asm\n",
       kErr + "Command line: Can't locate file: Prog.asm\n", ""},
      {"only the message upper-cased",
       B + "**Error** Src\\Prog.Asm(40) Undefined symbol: foo_1 [bx+\xa0]\n",
       kErr + "Src\\Prog.Asm 40: UNDEFINED SYMBOL: FOO_1 [BX+\xa0]\n", ""},
      {"( without ) keeps the text as written", B + "**Error** bad (operand\n",
       kErr + "bad (operand\n", ""},
      {"tag not at the start: text after the tag",
       B + "  **Error** a.asm(5) x y\nnote: *Warning* b.asm(2) w\n", kErr + "a.asm 5: X Y\n",
       kWarn + "b.asm 2: W\n\r"},
      {"the earliest tag decides", B + "**Error** a.asm(1) text *Warning* y\n",
       kErr + "a.asm 1: TEXT *WARNING* Y\n", ""},
      {"no blank after ) or the tag", B + "**Error**a.asm(1)x\n", kErr + "a.asm 1: X\n", ""},
      {"lines are never formats", B + "**Error** %s.asm(%n) %d%%\n100% done %s\n",
       kErr + "%s.asm %n: %D%%\n100% done %s\n", ""},
      {"bare tags, last line without line feed", B + "**Error**\n*Warning*", kErr + "\n",
       kWarn + "\n\r"},
      {"NUL bytes", B + "a\0b\n**Error** a.asm(1) x\0y\n"s, "a\0b\n"s + kErr + "a.asm 1: X\0Y\n"s, ""},
      {"last line without line feed", B + "end", "end", ""},
      {"copy mode: long lines unchanged", "x\n" + Rep('c', 600) + "\n", "x\n" + Rep('c', 600) + "\n", ""},
      {"long diagnostic: only its first part rewritten",
       B + "**Error** a.asm(1) " + Rep('x', 300) + "\n",
       kErr + "a.asm 1: " + Rep('X', 235) + "\n" + Rep('x', 65) + "\n", ""},
      {"tag cut by the part boundary", B + Rep('a', 250) + "**Error** z.asm(2) m\n",
       Rep('a', 250) + "**Error** z.asm(2) m\n", ""},
      {"tag in the second part", B + Rep('a', 254) + "**Error** z.asm(2) m\n",
       Rep('a', 254) + "\n" + kErr + "z.asm 2: M\n", ""},
      {"warning in the second part", B + Rep('a', 254) + "*Warning* z.asm(2) m\nnext\n",
       Rep('a', 254) + "\nnext\n", kWarn + "z.asm 2: M\n\r"},
      {"line feed alone in the second part",
       B + Rep('a', 254) + "\nnext\n**Error** a.asm(1) " + Rep('x', 235) + "\nlast\n",
       Rep('a', 254) + "\nnext\n" + kErr + "a.asm 1: " + Rep('X', 235) + "\nlast\n", ""},
  });
}

// Unlike the assembler banner, only this line is consumed; the line after it is filtered normally.
const std::string kLinkBanner = "Turbo Link  Version 5.1 Copyright (c) 1992 Borland International\n";

// Here the module named after " in module " is upper-cased and placed before " : ", and the rest
// of the message keeps its case and its trailing blank. Worked boundary: "Error: " is 7
// characters, and 7 + 247 = 254, so 53 of the 300 e's spill onto the next line.
TEST(Filters, Lnkmsg) {
  const std::string& B = kLinkBanner;
  RunTable(LNKMSG_EXE, {
      {"empty input", "", "", ""},
      {"copy mode", "Turbo Assembler\nError: x in module a.obj\n\nWarning: No stack\nlast",
       "Turbo Assembler\nError: x in module a.obj\n\nWarning: No stack\nlast", ""},
      {"banner not at the very start", " Turbo Link\nFatal: x\n", " Turbo Link\nFatal: x\n", ""},
      {"banner alone", B, "", ""},
      {"the line after the banner is an ordinary line", B + "plain\n", "plain\n", ""},
      {"error with module", B + "Error: some text in module prog.obj\n",
       kErr + "PROG.OBJ : some text \n", ""},
      {"warning", B + "Warning: other text\n", "", kWarn + " : other text\n\r"},
      {"No stack dropped only as a whole line",
       B + "Warning: No stack\nWarning: No stack segment\nx Warning: No stack\nWarning: No stack",
       "", kWarn + " : No stack segment\n\r" + kWarn + " : No stack\n\r"},
      {"empty lines kept", B + "\nA\n\n", "\nA\n\n", ""},
      {"fatal", B + "Fatal: Unable to open file 'x.obj'\n", kErr + " : Unable to open file 'x.obj'\n", ""},
      {"only the module upper-cased",
       B + "Error: Fixup overflow at _TEXT:0012, target = _foo in module Lib\\Io.obj\n",
       kErr + "LIB\\IO.OBJ : Fixup overflow at _TEXT:0012, target = _foo \n", ""},
      {"warning with module", B + "Warning: Extern _x type mismatch in module b.obj\n", "",
       kWarn + "B.OBJ : Extern _x type mismatch \n\r"},
      {"tag not at the start: text after the tag", B + "tlink: Error: bad in module m.obj\n",
       kErr + "M.OBJ : bad \n", ""},
      {"the earliest tag decides", B + "Error: Warning: x\n", kErr + " : Warning: x\n", ""},
      {"lines are never formats", B + "Error: %s%n in module %x.obj\n%d\n",
       kErr + "%X.OBJ : %s%n \n%d\n", ""},
      {"bare tag, last line without line feed", B + "Error:", kErr + " :\n", ""},
      {"NUL bytes", B + "a\0b\nError: x\0y\n"s, "a\0b\n"s + kErr + " : x\0y\n"s, ""},
      {"copy mode: long lines unchanged", Rep('c', 600) + "\n", Rep('c', 600) + "\n", ""},
      {"long diagnostic: only its first part rewritten", B + "Error: " + Rep('e', 300) + "\n",
       kErr + " : " + Rep('e', 247) + "\n" + Rep('e', 53) + "\n", ""},
      {"No stack in the second part is a warning", B + Rep('a', 254) + "Warning: No stack\nnext\n",
       Rep('a', 254) + "\nnext\n", kWarn + " : No stack\n\r"},
      {"line feed alone in the second part",
       B + Rep('a', 254) + "\n\nError: " + Rep('e', 247) + "\n\n",
       Rep('a', 254) + "\n\n" + kErr + " : " + Rep('e', 247) + "\n\n", ""},
  });
}

// Captured DOS output: a carriage return before a line feed is dropped
// (also where it ends a line of 254 characters), any other stays.
TEST(Filters, CrLfInput) {
  // The 253 a's put the carriage return of that line at position 254. This checks that a CR is
  // dropped even as the last character of a full part. The lone "\r" inside "x\ry" must survive.
  std::string lf = kAsmBanner + "\n" + Rep('a', 253) + "\nx\ry\n**Error** a.asm(1) m\n"
                   "*Warning* a.asm(2) w\n\nError messages:    1\n";
  std::string crlf;
  // Every LF becomes CR LF, including the ones inside the banner and the lone-CR line.
  for (char c : lf) crlf += c == '\n' ? "\r\n" : std::string(1, c);
  DetachedResult res = RunProgramDetached(ASMMSG_EXE, {}, crlf);
  EXPECT_EQ(res.out, Rep('a', 253) + "\nx\ry\n" + kErr + "a.asm 1: M\n");
  EXPECT_EQ(res.err, kWarn + "a.asm 2: W\n\r");

  // The input ends with a bare "\r" and no line feed, so it is copied as is. "Warning: No stack"
  // is a whole line once its CR is dropped, so it is removed. The empty CR LF line comes out as a
  // single "\n".
  crlf = "Turbo Link  Version 5.1\r\nWarning: No stack\r\n\r\nError: m in module a.obj\r\n"
         "Warning: w\r\nline\r";
  res = RunProgramDetached(LNKMSG_EXE, {}, crlf);
  EXPECT_EQ(res.out, "\n" + kErr + "A.OBJ : m \nline\r");
  EXPECT_EQ(res.err, kWarn + " : w\n\r");

  // In copy mode CRs are removed too, but only the one directly before a line feed. In "\r\r\n"
  // the first CR stays.
  res = RunProgramDetached(LNKMSG_EXE, {}, "copied\r\n\r\nas is\r\r\n");
  EXPECT_EQ(res.out, "copied\n\nas is\r\n");
}

// Warnings go to the controlling terminal, or to standard error without
// one; never to standard output.  Errors stay on standard output.
TEST(Filters, WarningsNeverOnStandardOutput) {
  // The same input is run twice, once detached and once with a pseudo-terminal, to show that only
  // the warning's destination changes.
  struct {
    const char* exe;
    std::string in, error, warning;
  } runs[] = {
      {ASMMSG_EXE, "Turbo Assembler\n\n\n*Warning* a.asm(1) w\n**Error** a.asm(2) e\n",
       kErr + "a.asm 2: E\n", kWarn + "a.asm 1: W\n\r"},
      {LNKMSG_EXE, "Turbo Link\nWarning: w\nError: e\n", kErr + " : e\n", kWarn + " : w\n\r"},
  };
  for (const auto& run : runs) {
    DetachedResult res = RunProgramDetached(run.exe, {}, run.in);
    EXPECT_EQ(res.out, run.error) << run.exe;
    EXPECT_EQ(res.err, run.warning) << run.exe;

    // Receives what the program writes to its controlling terminal.
    std::string tty;
    res = RunProgramDetached(run.exe, {}, run.in, &tty);
    // A status of -1 means no pseudo-terminal could be opened. The skip then also drops the
    // remaining runs, though the detached checks above have already run for the current one.
    if (res.status == -1) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(res.out, run.error) << run.exe;
    // With a terminal present, standard error stays empty, and the warning with its trailing
    // "\n\r" goes to the terminal instead.
    EXPECT_EQ(res.err, "") << run.exe;
    EXPECT_EQ(tty, run.warning) << run.exe;
  }
}

}  // namespace
