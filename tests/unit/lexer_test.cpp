// Pass 1: the token stream of source texts, its errors, the include
// mechanism and the token file as GetToken reads it back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "frontend/messages.h"
#include "frontend/tables.h"
#include "frontend/token.h"
#include "tests/unit/pass_one.h"
#include "frontend/state.h"

using namespace frontend_msg;

namespace {

// "Ошибка prog.vkt <line>" + detail.
std::string At(int line, const std::string& detail, const std::string& file = "prog.vkt") {
  return std::string(kMsgError) + file + " " + std::to_string(line) + detail;
}

TEST(Lexer, TokenStream) {
  struct Row {
    const char* source;
    const char* tokens;
  } rows[] = {
      // The sign of a number belongs to it only right after an operator.
      {"x=-5", "name x|op 10|int -5"},
      {"x = -5", "name x|op 10|op 2|int 5"},
      {"5-3", "int 5|op 2|int 3"},
      {"x==-1", "name x|op 13|op 10|int -1"},
      {"a == b", "name a|op 13|op 10|name b"},
      {"a!=b<=c>=d<e>f", "name a|op 14|op 10|name b|op 15|op 10|name c|op 16|op 10|name d|op 12|name e|op 11|name f"},
      {"+-*/&|^!~", "op 1|op 2|op 3|op 4|op 5|op 6|op 7|op 8|op 9"},
      {"{}():;,[]#.", "sym {|sym }|sym (|sym )|sym :|sym ;|sym ,|sym [|sym ]|sym #|sym ."},
      // Number forms.
      {"0x1f 1fh 012 0x10 10h 0h 0", "int 31|int 31|int 10|int 16|int 16|int 0|int 0"},
      {"x=-0x1f;x=-1fh", "name x|op 10|int -31|sym ;|name x|op 10|int -31"},
      {"65535 65536 70000 -1", "int -1|int 0|int 4464|op 2|int 1"},
      {"1fh2", "int 31|int 2"},
      {"12 34", "int 12|int 34"},
      {"12h 7-2 3\t4\r\n5;6", "int 18|int 7|op 2|int 2|int 3|int 4|int 5|sym ;|int 6"},
      // Character constants and escapes.
      {"'a' '\\n' '\\101' '\\x41' '\xEF' ''' '\\'' '\\\\' '\\q'", "int 97|int 10|int 65|int 65|int 239|int 39|int 39|int 92|int 113"},
      {"'\\r' '\\b' '\\f' '\\t' '\\v' '\\0' '\\x' '\\xff' '\\x1234'", "int 13|int 8|int 12|int 9|int 11|int 0|int 0|int 255|int 52"},
      {"'\\1234'", "int 156"},  // four octal digits at most: 01234 = 668
      // Strings: doubled quotes, escapes, line breaks as blanks.
      {"\"a\"\"b\"", "str a\"b"},
      {"\"a\r\nb\"", "str a  b"},
      {"\"a\nb\tc\"", "str a b c"},
      {"\"\\x41\\n\\\"\" \"\"", "str A\n\"|str "},
      // Labels, keywords and names.
      {"if: default: x:y", "label if|sym :|kw 10|sym :|label x|sym :|name y"},
      {"if (If) else", "kw 2|sym (|name If|sym )|kw 3"},
      {"include: _asm: asm:", "label include|sym :|label _asm|sym :|label asm|sym :"},
      {"null NULL Null", "int 0|int 0|name Null"},
      {"x x1 _x \x80\xEF x", "name x|name x1|name _x|name \x80\xEF|name x"},
      {"int char static return goto declare extern public library attach const",
       "kw 12|kw 13|kw 11|kw 14|kw 15|kw 16|kw 17|kw 18|kw 21|kw 22|kw 25"},
      {"for continue break while switch case", "kw 4|kw 5|kw 6|kw 7|kw 8|kw 9"},
      // Comments.
      {"/*/ x = 1; */", "name x|op 10|int 1|sym ;|op 3|op 4"},
      {"a /* b \r\n c **/ d // e\r\nf", "name a|name d|name f"},
      {"a/b", "name a|op 4|name b"},
      // Inline assembler.
      {"_asm db 1,2,3\r\nx", "pass db 1,2,3|name x"},
      {"_asm\tdb\t1\r\n", "pass db\t1"},
      {"asm { mov ax,x };y", "asm  mov ax,x |name y"},
      {"asm\r\n{ 'x}' \"}\" }\r\n;", "asm  'x}' \"}\" "},
      {"asm {\r\n mov ax,x\r\n};", "asm |asm  mov ax,x|asm "},
  };
  for (const Row& r : rows) {
    TPassOneRun run = RunPassOne(r.source);
    EXPECT_FALSE(run.failed) << r.source << ": " << cp866::ToUtf8(run.message);
    EXPECT_EQ(Tokens(run), r.tokens) << r.source;
  }
}

// The read buffer holds 64 KB: a number, a name or a run of blanks that
// reaches past its end reads on in the next block.
TEST(Lexer, TokensAcrossTheReadBuffer) {
  for (std::size_t pad = (1u << 16) - 12; pad <= (1u << 16) + 2; ++pad) {
    TPassOneRun run = RunPassOne(std::string(pad, ' ') + "12345+67 abc\r\n  0x1f;\n");
    EXPECT_FALSE(run.failed) << pad;
    EXPECT_EQ(Tokens(run), "int 12345|op 1|int 67|name abc|int 31|sym ;") << pad;
  }
}

TEST(Lexer, Errors) {
  std::string longName(256, 'n');
  std::string longString = "\"" + std::string(256, 's') + "\"";
  std::string fullString = "\"" + std::string(255, 's') + "\"";
  struct Row {
    std::string source;
    std::string message;
  } rows[] = {
      {"x = 1f;", At(1, kMsgBadNumber)},
      {"x = 09;", At(1, kMsgBadNumber)},
      {"x = 0x;", At(1, kMsgBadNumber)},
      {"x = 0x1fh;", At(1, kMsgBadNumber)},
      {"x = 12x;", At(1, kMsgBadHexNumber)},
      {"x = 0x1x;", At(1, kMsgBadHexNumber)},
      {"\r\n x = $;", At(2, std::string(kMsgIllegalChar) + "$'.")},
      {"@", At(1, std::string(kMsgIllegalChar) + "@'.")},
      {"\xB0", At(1, std::string(kMsgIllegalChar) + "\xB0'.")},
      {"'ab'", At(1, kMsgOpenCharConst)},
      {"'\\", At(1, kMsgOpenCharConst)},
      {"\r\n'a\r\n", At(2, kMsgOpenCharConst)},
      {"\r\n\"abc\r\n\r\n", At(2, kMsgOpenString)},
      {"\"abc\\", At(1, kMsgOpenString)},
      {longString, At(1, kMsgStringTooLong)},
      {"\"" + std::string(255, 's') + "\\n\"", At(1, kMsgStringTooLong)},
      {longName, At(1, kMsgNameTooLong)},
      {"x /* a\r\n b *", At(1, kMsgOpenComment)},
      {"asm{ mov ax,1 };", At(1, kMsgAsmNoBrace)},
      {"asm x", At(1, kMsgAsmNoBrace)},
      {"asm { mov\r\n", At(2, kMsgSyntaxError)},
      {"asm { mov \"}\r\n", At(2, kMsgSyntaxError)},
      {"asm {\r\n mov\r\n}\r\n\r\nx", At(3, kMsgAsmNoSemicolon)},
      {"include (a.vkt)", At(1, kMsgIncludeNoOpen)},
      {"include( a.vkt )", At(1, kMsgIncludeNoClose)},
      {"\r\ninclude(nothere.vkt)", std::string(kMsgIncludeFailedWord) + "prog.vkt 2" + kMsgIncludeFailed + "nothere.vkt"},
      // Bytes 0 and 1 would read as blanks and change a string unseen.
      {std::string("puts(\"a\0b\");", 12), At(1, std::string(kMsgIllegalCode) + "0.")},
      {std::string("x;\r\n// \x01\r\n", 10), At(2, std::string(kMsgIllegalCode) + "1.")},
      {std::string("x;\r\n\0", 5), At(2, std::string(kMsgIllegalCode) + "0.")},
      // Not regular files: they would be read without end or wait for a
      // writer.
      {"include(/dev/zero)", std::string(kMsgIncludeFailedWord) + "prog.vkt 1" + kMsgIncludeFailed + "/dev/zero"},
  };
  for (const Row& r : rows) {
    TPassOneRun run = RunPassOne(r.source);
    EXPECT_TRUE(run.failed) << r.source;
    EXPECT_EQ(cp866::ToUtf8(run.message), cp866::ToUtf8(r.message)) << r.source;
  }
  // Exactly at the limits nothing is wrong.
  EXPECT_FALSE(RunPassOne(std::string(255, 'n')).failed);
  EXPECT_FALSE(RunPassOne(fullString).failed);
}

// A token is written once the window has moved past it, so a line record
// met on the way comes first.
TEST(Lexer, LinesAndFileNamesAroundAnInclude) {
  TPassOneInput in;
  in.source = "a include(lib.vkt) b;\r\nc include(lib.vkt)\r\n";
  in.files["lib.vkt"] = "x\r\n\"s\"\r\n";
  in.readBack = true;
  TPassOneRun run = RunPassOne(in);
  ASSERT_FALSE(run.failed) << cp866::ToUtf8(run.message);
  EXPECT_EQ(Records(run),
            "eol 1|name a|file lib.vkt|eol 1|eol 2|name x|str s|eol 3|file prog.vkt|name b|sym ;|"
            "eol 2|name c|file lib.vkt|eol 1|eol 2|name x|str s|eol 3|file prog.vkt|eol 3");
  // One name number for x in both reads, a string number for each string.
  EXPECT_EQ(Frontend().NameCount, 4u);
  EXPECT_EQ(Frontend().NameTable[1], "x");
  ASSERT_EQ(Frontend().StringCount, 2u);
  EXPECT_EQ(StringLabel(0), "@Str0");
  EXPECT_EQ(StringLabel(1), "@Str1");
  EXPECT_EQ(Frontend().StringTable[1].Text, "s");
  // In pass 2, b follows the include on its line and carries the last line
  // number of the included file, as no line record follows the return.
  struct Want {
    int type, line;
    const char* file;
  } want[] = {{ttName, 1, "prog.vkt"}, {ttName, 2, "lib.vkt"},  {ttString, 2, "lib.vkt"},
              {ttName, 3, "prog.vkt"}, {ttSymbol, 3, "prog.vkt"}, {ttName, 2, "prog.vkt"},
              {ttName, 2, "lib.vkt"},  {ttString, 2, "lib.vkt"},  {ttEnd, 3, "prog.vkt"}};
  ASSERT_EQ(run.tokens.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(run.tokens[i].type, want[i].type) << i;
    EXPECT_EQ(run.tokens[i].line, want[i].line) << i;
    EXPECT_EQ(run.tokens[i].file, want[i].file) << i;
  }
}

TEST(Lexer, LabelAndVariableShareANumber) {
  TPassOneRun run = RunPassOne("x: x = 1; goto x;");
  ASSERT_FALSE(run.failed);
  EXPECT_EQ(Frontend().NameCount, 1u);
  EXPECT_EQ(Frontend().StringCount, 0u);
  EXPECT_TRUE(Frontend().StringTable.empty());
  EXPECT_EQ(Tokens(run), "label x|sym :|name x|op 10|int 1|sym ;|kw 15|name x|sym ;");
}

// Line records: one at the start of every file and one for every line feed
// read, also the last byte of a file; the summary counts from 2.
TEST(Lexer, LineCounting) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "x;\r\n";
  TPassOneRun run = RunPassOne(ten);
  EXPECT_EQ(run.lineCount, 12);
  EXPECT_EQ(run.records.back(), (TRecord{ttEndOfLine, 11, ""}));

  TPassOneInput empty;
  empty.readBack = true;
  run = RunPassOne(empty);
  EXPECT_EQ(Records(run), "eol 1");
  EXPECT_EQ(run.tokenFile, std::string("\x0c\x01\x00", 3));
  ASSERT_EQ(run.tokens.size(), 1u);
  EXPECT_EQ(run.tokens[0].type, ttEnd);
  empty.debug = true;
  EXPECT_EQ(Records(RunPassOne(empty)), "eol 1|debug ");

  // Line feeds without carriage returns count the same, also right after
  // the ")" of an include.
  TPassOneInput lf;
  lf.source = "a\ninclude(i.vkt)\nb\n\n$";
  lf.files["i.vkt"] = "y\n";
  run = RunPassOne(lf);
  EXPECT_EQ(run.message, At(5, std::string(kMsgIllegalChar) + "$'."));
  EXPECT_EQ(Records(run), "eol 1|eol 2|name a|file i.vkt|eol 1|eol 2|name y|file prog.vkt|eol 3|eol 4|eol 5|name b");
}

TEST(Lexer, TokenFileBytes) {
  TPassOneInput in;
  in.source = "a;\r\n_asm  db 1";
  in.debug = true;
  TPassOneRun run = RunPassOne(in);
  const char expect[] =
      "\x0c\x01\x00"
      "\x0e  a;\0"
      "\x04\x00\x00"
      "\x03;\x00"
      "\x0c\x02\x00"
      "\x0e  _asm  db 1\0"
      "\x10  db 1 \0";
  EXPECT_EQ(run.tokenFile, std::string(expect, sizeof expect - 1));
}

TEST(Lexer, DebugLinesSkipHeaderFiles) {
  TPassOneInput in;
  in.source = "a\r\ninclude(x.h)\r\ninclude(y.vkt)\r\n\tb  c\r\n";
  in.files["x.h"] = "h1\r\nh2";
  in.files["y.vkt"] = "v1";
  in.debug = true;
  TPassOneRun run = RunPassOne(in);
  ASSERT_FALSE(run.failed) << cp866::ToUtf8(run.message);
  EXPECT_EQ(Records(run),
            "eol 1|debug a|eol 2|debug include(x.h)|name a|file x.h|eol 1|eol 2|name h1|name h2|"
            "file prog.vkt|eol 3|debug include(y.vkt)|file y.vkt|eol 1|debug v1|name v1|"
            "file prog.vkt|eol 4|debug b  c|name b|eol 5|debug |name c");
  // A line feed alone ends the copy of a line.
  in.source = "a\nb\n";
  in.files.clear();
  EXPECT_EQ(Records(RunPassOne(in)), "eol 1|debug a|eol 2|debug b|name a|eol 3|debug |name b");
}

TEST(Lexer, IncludeDepth) {
  // prog includes i1, which includes i2, ... : eleven levels are allowed.
  for (int levels : {11, 12}) {
    TPassOneInput in;
    in.source = "include(i1.vkt)";
    for (int i = 1; i <= levels; ++i) {
      std::string next = "z";
      if (i < levels) next = std::string("include(i").append(std::to_string(i + 1)).append(".vkt)");
      in.files[std::string("i").append(std::to_string(i)).append(".vkt")] = "\r\n" + next;
    }
    TPassOneRun run = RunPassOne(in);
    if (levels == 11) {
      EXPECT_FALSE(run.failed) << cp866::ToUtf8(run.message);
      EXPECT_EQ(Tokens(run), "name z");
    } else {
      EXPECT_EQ(run.message, At(2, kMsgIncludeTooDeep, "i11.vkt"));
    }
  }
}

TEST(Lexer, IncludeFiles) {
  struct Row {
    std::string mainName;
    std::map<std::string, std::string> files;
    std::string message;  // empty: pass 1 succeeds
    std::string tokens;
  } rows[] = {
      // Names are relative to the main file's directory; a backslash
      // separates directories.
      {"src/prog.vkt",
       {{"src/prog.vkt", "include(inc\\a.vkt) include(b)"},
        {"src/inc/a.vkt", "include(inc/c.vkt) a"},
        {"src/inc/c.vkt", "c"},
        {"src/b", "b"}},
       "",
       "name c|name a|name b"},
      // A file closed before may be read again.
      {"prog.vkt", {{"prog.vkt", "include(a.vkt) include(a.vkt)"}, {"a.vkt", "a"}}, "", "name a|name a"},
      // A file whose include is still being read may not be included.
      {"prog.vkt",
       {{"prog.vkt", "include(a.vkt)"}, {"a.vkt", "\r\ninclude(prog.vkt)"}},
       At(2, std::string(kMsgRecursiveInclude) + "prog.vkt.", "a.vkt"),
       ""},
      {"prog.vkt",
       {{"prog.vkt", "include(a.vkt)"}, {"a.vkt", "include(b.vkt)"}, {"b.vkt", "include(./a.vkt)"}},
       At(1, std::string(kMsgRecursiveInclude) + "./a.vkt.", "b.vkt"),
       ""},
      {"prog.vkt",
       {{"prog.vkt", "include(a.vkt)"}, {"a.vkt", "include(a.vkt)"}},
       At(1, std::string(kMsgRecursiveInclude) + "a.vkt.", "a.vkt"),
       ""},
      // A file that cannot be opened: the English word, the path of the
      // including file, no period.
      {"src/prog.vkt",
       {{"src/prog.vkt", "\r\ninclude(a.vkt)"}, {"src/a.vkt", "\r\n\r\ninclude(no.vkt)"}},
       std::string(kMsgIncludeFailedWord) + "src/a.vkt 3" + kMsgIncludeFailed + "no.vkt",
       ""},
      {"src/prog.vkt",
       {{"src/prog.vkt", "\r\ninclude(no.vkt)"}},
       std::string(kMsgIncludeFailedWord) + "src/prog.vkt 2" + kMsgIncludeFailed + "no.vkt",
       ""},
      // An error in an included file names that file; after the return the
      // outer file and its own line count again.
      {"prog.vkt",
       {{"prog.vkt", "include(a.vkt)"}, {"a.vkt", "\r\n\r\n$"}},
       At(3, std::string(kMsgIllegalChar) + "$'.", "a.vkt"),
       ""},
      {"prog.vkt",
       {{"prog.vkt", "\r\ninclude(a.vkt) $"}, {"a.vkt", "\r\n\r\n"}},
       At(2, std::string(kMsgIllegalChar) + "$'."),
       ""},
      // A directory is no source file.
      {"prog.vkt",
       {{"prog.vkt", "include(dir)"}, {"dir/x", ""}},
       std::string(kMsgIncludeFailedWord) + "prog.vkt 1" + kMsgIncludeFailed + "dir",
       ""},
  };
  for (const Row& r : rows) {
    TPassOneInput in;
    in.mainName = r.mainName;
    in.files = r.files;
    in.source = in.files[r.mainName];
    TPassOneRun run = RunPassOne(in);
    EXPECT_EQ(cp866::ToUtf8(run.message), cp866::ToUtf8(r.message)) << in.source;
    EXPECT_EQ(run.failed, !r.message.empty()) << in.source;
    if (r.message.empty()) {
      EXPECT_EQ(Tokens(run), r.tokens) << in.source;
    }
  }
}

TEST(Lexer, TablesStopAt65536Entries) {
  for (int extra : {0, 1}) {
    std::string names, strings;
    for (int i = 0; i < 65536 + extra; ++i) {
      names.append("n").append(std::to_string(i)).append(" ");
      strings += "\"\" ";
    }
    TPassOneRun run = RunPassOne(names);
    TPassOneRun strs = RunPassOne(strings);
    if (extra == 0) {
      EXPECT_FALSE(run.failed);
      EXPECT_FALSE(strs.failed);
      EXPECT_EQ(Frontend().StringCount, 65536u);
      EXPECT_EQ(StringLabel(65535), "@Str65535");
    } else {
      EXPECT_EQ(run.message, At(1, kMsgTooManyNames));
      EXPECT_EQ(strs.message, At(1, kMsgTooManyStrings));
    }
  }
}

// What GetToken writes into the assembler file while it reads the tokens.
TEST(Lexer, PassTwoEmitsDebugAndAssemblerLines) {
  TPassOneInput in;
  in.source = "a\r\n\r\n\r\n\r\n\r\n\r\n\tx = 1;\r\n_asm\tdb 1,\t2\r\nasm {\r\n mov ax,x\r\n};";
  in.readBack = true;
  in.debug = true;
  TPassOneRun run = RunPassOne(in);
  ASSERT_FALSE(run.failed);
  std::vector<std::string> debug = {
      "; #1> a", "?debug\tL 1", "; #2> ", "?debug\tL 2", "; #3> ", "?debug\tL 3",
      "; #4> ", "?debug\tL 4", "; #5> ", "?debug\tL 5", "; #6> ", "?debug\tL 6",
      "; #7> x = 1;", "?debug\tL 7", "; #8> _asmdb 1,2", "?debug\tL 8",
      // An _asm line is written once its line feed has been read, after the
      // records of the next line.
      "; #9> asm {", "?debug\tL 9", "db 1,2", "", "; #10>  mov ax,x", "?debug\tL 10", " mov ax,x",
      "; #11> };", "?debug\tL 11", ""};
  EXPECT_EQ(run.asmLines, debug);

  in.noTD = true;
  run = RunPassOne(in);
  std::vector<std::string> noTD;
  for (const std::string& l : debug)
    if (l.rfind("?debug", 0) != 0) noTD.push_back(l);
  EXPECT_EQ(run.asmLines, noTD);

  // Without -d the debug records are neither written nor emitted.
  in.debug = false;
  run = RunPassOne(in);
  EXPECT_EQ(run.asmLines, (std::vector<std::string>{"db 1,2", "", " mov ax,x", ""}));
}

}  // namespace
